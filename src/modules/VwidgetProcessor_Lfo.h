#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** One voice of the LFO: (sin (phase) + 1) / 2 per sample into modulator 0, written before
        the phase advances. The phase is never reset, by notes or voice resets alike. */
    class VwidgetProcessor_Lfo : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_Lfo (Vwidget& owner);
        ~VwidgetProcessor_Lfo() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        /** Only the block length is taken from the buffer. */
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        double getPhase() const noexcept { return phase; }
        float getFrequency() const noexcept { return frequency; }

    private:
        void setFrequency (float value) noexcept;

        juce::AudioBuffer<float> outputBuffer;
        double sampleRate = 0.0;
        float frequency = 0.0f;
        /** Radians in [0, 2 pi). Kept in double: single-precision sums drift the period by
            up to a few tenths of a percent at low rates. */
        double phase = 0.0;
        float phaseIncrement = 0.0f;
        Modulator* output = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Lfo)
    };
}
