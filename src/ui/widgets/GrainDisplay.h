#pragma once

#include "analysis/SampleEngine.h"
#include "ui/widgets/ZoomableComponent.h"

#include <array>

namespace vardel
{
    class ResourceLock;

    /** Follows up to 30 playing grains of an engine and draws them over its waveform: playhead
        lines for the sampler and granular engines, outlines for the vehicle engine. Reads the
        grain pool only while the sound's lock admits it. */
    class GrainDisplay : public ZoomableComponent
    {
    public:
        static constexpr int numTracked = 30;
        static constexpr const char* lockUserName = "GrainDisplay::update";

        GrainDisplay();
        ~GrainDisplay() override = default;

        /** Takes newly started grains into free slots and repaints, unless the lock is closed. */
        void update();

        void paint (juce::Graphics&) override;

        // Set and cleared by the waveform editor.
        ResourceLock* source = nullptr;
        SampleEngine* engine = nullptr;
        std::array<Grain, SampleEngine::numGrains>* grains = nullptr;
        int totalSamples = 0;
        int numChannels = 0;

        std::array<int, numTracked> trackedGrains;
        bool showDetails = false;
        juce::Colour lineColour { 0xff37c9db };

    private:
        void refreshTrackedGrains();
        bool isTracked (int index) const noexcept;
        void paintOutline (juce::Graphics&, const Grain&, int engineType);
        void paintPlayhead (juce::Graphics&, const Grain&, int engineType);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainDisplay)
    };
}
