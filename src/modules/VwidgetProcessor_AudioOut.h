#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** Scales every channel by the volume's gain, faded out by the smoothed mute. */
    class VwidgetProcessor_AudioOut : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_AudioOut (Vwidget& owner);
        ~VwidgetProcessor_AudioOut() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        float getGain() const noexcept { return gain; }

    private:
        float gain = 0.0f;
        VAttachment* mute = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_AudioOut)
    };
}
