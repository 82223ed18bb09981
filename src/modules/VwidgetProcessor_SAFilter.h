#pragma once

#include "engines/dsp/DistanceFilter.h"
#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** One voice of the SAFilter module: every sample of the first two channels through the
        distance model (a mono block uses the first channel's sections); further channels pass. */
    class VwidgetProcessor_SAFilter : public VwidgetProcessor
    {
    public:
        static constexpr int numChannels = 2;

        explicit VwidgetProcessor_SAFilter (Vwidget& owner);
        ~VwidgetProcessor_SAFilter() override;

        /** Clears the distance model's filter states; its gain and coefficients stay. */
        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        const DistanceFilter& getDistanceFilter() const noexcept { return distanceFilter; }
        bool isBypassed() const noexcept { return bypassed; }

    private:
        DistanceFilter distanceFilter;
        bool bypassed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_SAFilter)
    };
}
