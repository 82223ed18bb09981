#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** One voice of the pan module: scales channel 0 by cos and channel 1 by sin of the
        normalised pan times pi/2. Mono blocks pass untouched; further channels are left alone. */
    class VwidgetProcessor_Pan : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_Pan (Vwidget& owner);
        ~VwidgetProcessor_Pan() override;

        void prepare (double, int) override {}
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        float getLeftGain() const noexcept { return leftGain; }
        float getRightGain() const noexcept { return rightGain; }

    private:
        void setPan (float value) noexcept;

        float leftGain = 0.0f, rightGain = 0.0f;
        juce::NormalisableRange<float> range;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Pan)
    };
}
