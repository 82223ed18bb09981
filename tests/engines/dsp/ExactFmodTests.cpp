#include "engines/dsp/ExactFmod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using vardel::exactFmod;

namespace
{
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    float floatOf (std::uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    // NaNs compare as NaNs; everything else by its bits, the sign of a zero included.
    ::testing::AssertionResult sameAsLibrary (float x, float y)
    {
        const auto expected = std::fmod (x, y), actual = exactFmod (x, y);

        if (std::isnan (expected) ? std::isnan (actual) : bitsOf (expected) == bitsOf (actual))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "fmod (" << std::hexfloat << x << ", " << y << ") is " << expected
                                             << ", exactFmod gave " << actual;
    }
}

TEST (ExactFmod, EdgeCasesGiveTheLibrarysResult)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto tiny = std::numeric_limits<float>::denorm_min();
    constexpr auto twoPi = 6.2831853f;
    const auto below = [] (float v) { return std::nextafter (v, -inf); };
    const auto above = [] (float v) { return std::nextafter (v, inf); };

    const std::vector<float> values { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, -3.0f, twoPi, -twoPi, 2.0f * twoPi,
                                      below (twoPi), above (twoPi), below (3.0f * twoPi), above (-5.0f * twoPi),
                                      below (1.0e6f * twoPi), 1.0e-30f, -1.0e-30f, tiny, -tiny, 3.0f * tiny,
                                      std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                      -std::numeric_limits<float>::max(), 1.0e20f, 16777216.0f, 16777217.0f,
                                      0x1p28f, below (0x1p28f), inf, -inf, nan };

    for (const auto x : values)
        for (const auto y : values)
            EXPECT_TRUE (sameAsLibrary (x, y));
}

TEST (ExactFmod, RandomFloatsAndNearMultiplesGiveTheLibrarysResult)
{
    std::mt19937 random (20261229);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    std::uniform_real_distribution<float> phase (-2000.0f, 2000.0f), divisor (0.01f, 100.0f);
    std::uniform_int_distribution<int> multiple (-5000, 5000), ulps (-3, 3);

    for (int i = 0; i < 300000; ++i)
    {
        // Any two floats: most quotients are huge or tiny.
        ASSERT_TRUE (sameAsLibrary (floatOf (anyBits (random)), floatOf (anyBits (random))));

        // What the phase wraps see: quotients of up to a few thousand.
        ASSERT_TRUE (sameAsLibrary (phase (random), 6.2831853f));
        ASSERT_TRUE (sameAsLibrary (phase (random), -6.2831853f));

        // A few ulps either side of a multiple, where a rounded quotient is one out.
        const auto y = divisor (random);
        auto x = (float) multiple (random) * y;

        for (int step = ulps (random); step != 0; step += step > 0 ? -1 : 1)
            x = std::nextafter (x, step > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());

        ASSERT_TRUE (sameAsLibrary (x, y));
        ASSERT_TRUE (sameAsLibrary (x, -y));
    }
}
