#pragma once

#include <array>

namespace vardel
{
    /** Tells whether a value lies above or below the mean of the 30 values before it:
        ((value - mean) - 0.1) * 0.1, clamped to -1..1. The ring starts at 0. Allocation-free;
        each instance belongs to one thread. */
    class MovingAverageDeviation
    {
    public:
        static constexpr int ringSize = 30;

        int position = 0;
        std::array<float, ringSize> values {};

        float process (float value) noexcept;
    };
}
