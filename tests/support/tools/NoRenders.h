/*
 * Meets the render-source interface with fixed answers: an offline render calls its completion
 * with false before it returns and leaves the other callback unused. The broadcaster and the zero
 * duration are members, so callers must not keep the broadcaster's reference beyond this object's
 * life.
 */
#pragma once

#include "recorder/RecorderRenderSource.h"

namespace vardel::test
{
    /** A render source for the tools' recorder areas: never prepared, every render fails at once. */
    class NoRenders : public RecorderRenderSource
    {
    public:
        bool isPreparedToPlay() const override { return false; }
        bool isOfflineRendering() const override { return false; }
        void performOfflineRendering (double, std::function<void (bool)> onComplete, std::function<void (float)>) override { onComplete (false); }
        void stopOfflineRendering() override {}
        juce::ChangeBroadcaster& getRenderStateBroadcaster() override { return broadcaster; }
        juce::Value getRenderDuration() override { return juce::Value (duration); }
        bool isStandaloneProgram() const override { return true; }

    private:
        juce::ChangeBroadcaster broadcaster;
        juce::Value duration { juce::var (0) };
    };
}
