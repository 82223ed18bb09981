#pragma once

#include "engines/dsp/PhaseVocoder.h"
#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** One voice of the phase vocoder module. "GeneralParam" is read by the mode in force when
        it arrives: a mode change alone does not re-apply it. */
    class VwidgetProcessor_PhaseVocoder : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_PhaseVocoder (Vwidget& owner);
        ~VwidgetProcessor_PhaseVocoder() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        /** Channels beyond the vocoder's two are left as they are. */
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        /** Active while the output ring still holds sound, so a voice's tail is heard out. */
        bool isActive() override;
        /** Clears the vocoder: the next note starts from silence. */
        void reset() override;

        const PhaseVocoder& getVocoder() const noexcept { return vocoder; }

    private:
        void applyGeneralParam (float value) noexcept;

        PhaseVocoder vocoder;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_PhaseVocoder)
    };
}
