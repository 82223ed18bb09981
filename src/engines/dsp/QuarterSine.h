#pragma once

#include <algorithm>

namespace vardel
{
    /** sin (x * pi / 2) for x in 0..1 (clamped), by its series to the 11th power: within 6e-8 of
        the library's sine at a fraction of its cost, for the grains' windows and pan laws. */
    namespace quartersine
    {
        inline constexpr float series[] { 1.5707963268f, -0.6459640975f, 0.0796926262f, -0.0046817541f,
                                          0.0001604411f, -0.0000035988f };
        inline constexpr int order = 5;
    }

    inline float quarterSine (float x) noexcept
    {
        x = std::clamp (x, 0.0f, 1.0f);
        const auto x2 = x * x;
        auto p = quartersine::series[quartersine::order];

        for (int k = quartersine::order - 1; k >= 0; --k)
            p = p * x2 + quartersine::series[k];

        return x * p;
    }
}
