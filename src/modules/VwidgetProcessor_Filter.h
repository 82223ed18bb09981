#pragma once

#include "framework/VwidgetProcessor.h"
#include "modules/Filter.h"

namespace vardel
{
    /** One voice of the filter module: the ladder filter with an equal-power dry/wet mix. */
    class VwidgetProcessor_Filter : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_Filter (Vwidget& owner);
        ~VwidgetProcessor_Filter() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        /** Channels beyond the filter's two are left as they are. */
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        const Filter& getFilter() const noexcept { return filter; }
        float getDryGain() const noexcept { return dry; }
        float getWetGain() const noexcept { return wet; }
        bool isBypassed() const noexcept { return bypassed; }

    private:
        Filter filter;
        float dry = 1.0f, wet = 0.0f;
        bool bypassed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Filter)
    };
}
