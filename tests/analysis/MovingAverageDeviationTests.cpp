/*
 * Checks a running detector that returns ((value - mean) - 0.1) * 0.1, held within -1 .. 1, with
 * the mean taken over the 30 preceding values.
 */
#include "analysis/MovingAverageDeviation.h"

#include <gtest/gtest.h>

TEST (MovingAverageDeviation, ComparesWithTheMeanOfTheThirtyValuesBefore)
{
    struct Case { std::vector<float> before; float value; float expected; };
    const Case cases[] = {
        { {}, 0.5f, 0.04f },                              // the ring starts at 0
        { {}, 100.0f, 1.0f },                             // clamped
        { std::vector<float> (30, 100.0f), 100.0f, -0.01f },
        { std::vector<float> (30, 100.0f), 50.0f, -1.0f },
        { std::vector<float> (29, 3.0f), 3.0f, ((3.0f - 2.9f) - 0.1f) * 0.1f },
        { std::vector<float> (31, 10.0f), 12.0f, 0.19f },  // the ring wraps
    };

    for (auto& c : cases)
    {
        // Each case needs a fresh object, as process also stores its value. After 29 threes one
        // slot is still 0, so the mean is 87 / 30 = 2.9.
        vardel::MovingAverageDeviation average;
        for (float v : c.before)
            average.process (v);
        EXPECT_NEAR (average.process (c.value), c.expected, 1.0e-6f) << c.before.size() << " values before " << c.value;
    }
}
