#pragma once

#include "engines/dsp/Saturator.h"
#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** One voice of the saturation module. Channels beyond the Saturator's two are left as
        they are. */
    class VwidgetProcessor_Saturation : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_Saturation (Vwidget& owner);
        ~VwidgetProcessor_Saturation() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        const Saturator& getSaturator() const noexcept { return saturator; }

    private:
        Saturator saturator;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Saturation)
    };
}
