#pragma once

#include "analysis/Grain.h"
#include "analysis/SampleEngine.h"
#include "analysis/TripleBuffer.h"

#include <algorithm>
#include <array>

namespace vardel
{
    /** What the grain views show of a sounding grain: its window gain and its place on the
        grain map. */
    struct LiveGrain
    {
        float level = 0.0f;
        std::array<float, 3> position {};

        bool operator== (const LiveGrain&) const = default;
    };

    /** The grains in use of an engine's pool, as one voice block left them. */
    struct LiveGrainFrame
    {
        std::array<LiveGrain, SampleEngine::numGrains> grains {};
        int count = 0;
    };

    /** Carries the sounding grains of an engine from the audio thread to the views: the
        voices publish after each block, the views take the latest frame without ever
        reading a slot of the pool. */
    class LiveGrainPublisher
    {
    public:
        /** Audio thread (one voice after another): copies the pool's grains in use, in slot
            order. The scan stops at the engine's count of grains in use: the pool's low slots
            are taken first, so a few sounding grains cost a few slots. Allocation-free. */
        void publish (const SampleEngine& engine) noexcept
        {
            auto& frame = frames.beginWrite();
            const auto inUse = std::clamp (engine.activeGrainCount, 0, SampleEngine::numGrains);
            int count = 0;

            for (auto it = engine.grains.begin(); it != engine.grains.end() && count < inUse; ++it)
                if (it->inUse)
                    frame.grains[(size_t) count++] = { it->envelope, { it->features[0], it->features[1], it->features[2] } };

            frame.count = count;
            frames.publish();
        }

        /** Message thread: the latest frame published; valid until the next call. */
        const LiveGrainFrame& latest() noexcept
        {
            frames.update();
            return frames.read();
        }

    private:
        TripleBuffer<LiveGrainFrame> frames;
    };
}
