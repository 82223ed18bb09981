#pragma once

#include <array>

namespace vardel
{
    /** One slot of an engine's grain pool. The oscillator that takes a slot sets the fields
        it uses and clears inUse when the grain ends. */
    struct Grain
    {
        /** 2 and 3 rising and falling vehicle grains; 4 and 5 sampler, granular and
            resynthesis grains (5 when bit 7 of the starting note number is set). */
        int type = 0;
        float height = 1.0f;
        int start = 0;
        float segmentLength = 0.0f;
        int length = 0;
        float progress = 0.0f;
        float envelope = 0.0f;
        /** Absolute in the joined buffer, but relative to start for vehicle grains. */
        double position = 0.0;
        int sampleIndex = 0;
        float rate = 1.0f;
        float rateFactor = 0.01f;
        float gain = 1.0f;
        float panOffset = 0.5f;
        float width = 0.5f;
        float fade = 0.0f;
        bool inUse = false;
        float inverseLength = 0.0f;
        int label = -1;
        float level = 0.0f;
        float pitchOctaves = 0.0f;
        std::array<float, 4> features {};
        bool active = false;
    };
}
