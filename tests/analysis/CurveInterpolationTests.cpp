/*
 * Pins down two ways of reading a curve between its knots, a straight-line one and one that adds a
 * bump on rising segments, mainly in the edge cases where they differ. Tables of small curves give
 * the expected values, with NaN standing for no value. The column forms are then checked against
 * the vector forms, so the tables cover them indirectly.
 */
#include "analysis/pitch/CurveInterpolation.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vardel::test::vectorOf;

namespace
{
// Used both as a query and as an expected result.
constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// NaN equals nothing, itself included, and fails any tolerance check, so an expected NaN needs its
// own test. A size mismatch ends the helper before it indexes out of range.
void expectValues (const Eigen::VectorXf& actual, const Eigen::VectorXf& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (Eigen::Index i = 0; i < actual.size(); ++i)
    {
        if (std::isnan (expected[i]))
            EXPECT_TRUE (std::isnan (actual[i])) << "value " << i << " is " << actual[i];
        else
            EXPECT_NEAR (actual[i], expected[i], 1.0e-5f) << "value " << i;
    }
}
}

TEST (CurveInterpolationTests, SpectrumInterpolationCases)
{
    struct Case
    {
        const char* name;
        Eigen::VectorXf x, y, q, expected;
    };

    // With evenly spaced knots the rising-segment results fit y0 + dy * t + 2 * dy * t * (1 - t).
    // At t = 0.5 with dy = 1 that is 0.5 + 0.5 = 1, and its peak at t = 0.75 is 1.125, above the
    // upper knot. Flat and falling segments stay linear. A query past the last knot is put through
    // the first segment: t = 5, dy = 2 gives 1 + 10 - 80 = -69. With fewer than two knots the
    // result is a zero per query.
    const Case cases[] = {
        { "bump on rising segments only", vectorOf ({ 0, 1, 2, 3 }), vectorOf ({ 0, 1, 1, 0 }), vectorOf ({ 0.5f, 1.5f, 2.5f }), vectorOf ({ 1.0f, 1.0f, 0.5f }) },
        { "above the knots: first segment", vectorOf ({ 0, 1, 2 }), vectorOf ({ 1, 3, 4 }), vectorOf ({ 5 }), vectorOf ({ -69 }) },
        { "rising segment peaks at t = 0.75", vectorOf ({ 0, 1, 2 }), vectorOf ({ 0, 1, 2 }), vectorOf ({ 0.75f, 1.5f, 1.0f }), vectorOf ({ 1.125f, 2.0f, 1.0f }) },
        { "NaN query: first segment", vectorOf ({ 0, 1, 2 }), vectorOf ({ 0, 1, 1 }), vectorOf ({ missing }), vectorOf ({ missing }) },
        { "one knot", vectorOf ({ 1 }), vectorOf ({ 5 }), vectorOf ({ 0, 1, 2 }), vectorOf ({ 0, 0, 0 }) },
        { "no knots", Eigen::VectorXf(), Eigen::VectorXf(), vectorOf ({ 3 }), vectorOf ({ 0 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectValues (vardel::interpolateSpectrum (c.x, c.y, c.q), c.expected);
    }
}

TEST (CurveInterpolationTests, LinearInterpolationCases)
{
    struct Case
    {
        const char* name;
        Eigen::VectorXf x, y, q, expected;
    };

    // The range includes the first knot but not the last, so a single knot has no range at all and
    // even a query on it gives NaN. Of two equal knots the later one wins: the query at 1 reads 5,
    // not 1. Unequal sizes give zeros counted by knots, three here for one query. No knots gives
    // NaN, where the spectrum form gives 0.
    const Case cases[] = {
        { "inside the half-open range", vectorOf ({ 0, 1, 2 }), vectorOf ({ 10, 20, 40 }), vectorOf ({ -1, 0, 0.5f, 1, 1.5f, 2, 3 }),
          vectorOf ({ missing, 10, 15, 20, 30, missing, missing }) },
        { "single knot", vectorOf ({ 0.5f }), vectorOf ({ 80 }), vectorOf ({ 0.4f, 0.5f, 0.6f }), vectorOf ({ missing, missing, missing }) },
        { "NaN query", vectorOf ({ 0, 1 }), vectorOf ({ 1, 2 }), vectorOf ({ missing, 0.5f }), vectorOf ({ missing, 1.5f }) },
        { "equal knots", vectorOf ({ 0, 1, 1, 2 }), vectorOf ({ 0, 1, 5, 6 }), vectorOf ({ 0.5f, 1, 1.5f }), vectorOf ({ 0.5f, 5, 5.5f }) },
        { "sizes differ: zeros, one per knot", vectorOf ({ 0, 1, 2 }), vectorOf ({ 1, 2 }), vectorOf ({ 0.5f }), vectorOf ({ 0, 0, 0 }) },
        { "no knots", Eigen::VectorXf(), Eigen::VectorXf(), vectorOf ({ 1 }), vectorOf ({ missing }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectValues (vardel::interpolateLinear (c.x, c.y, c.q), c.expected);
    }
}

// The column forms take y before x, while the vector forms take x first. Each column of y is a
// curve over the same knots, and the result has one row per query. The queries include points
// below, on and above the ends of the knots.
TEST (CurveInterpolationTests, ColumnFormsResampleEveryColumnAlike)
{
    const Eigen::VectorXf x = vectorOf ({ 0, 1, 2, 3 });
    const Eigen::VectorXf q = vectorOf ({ -0.5f, 0.25f, 1.5f, 2.75f, 3, 4 });
    Eigen::MatrixXf y (4, 3);
    // Eigen fills this row by row, so the first curve is the first column: 0, 1, 3, 2.
    y << 0, 4, 1,
         1, 3, 1,
         3, 2, 0,
         2, 0, 5;

    const Eigen::MatrixXf linear = vardel::interpolateLinearColumns (y, x, q);
    const Eigen::MatrixXf spectrum = vardel::interpolateSpectrumColumns (y, x, q);
    ASSERT_EQ (linear.rows(), q.size());
    ASSERT_EQ (linear.cols(), 3);
    ASSERT_EQ (spectrum.rows(), q.size());
    ASSERT_EQ (spectrum.cols(), 3);

    for (Eigen::Index c = 0; c < 3; ++c)
    {
        SCOPED_TRACE (c);
        const Eigen::VectorXf column = y.col (c);
        expectValues (linear.col (c), vardel::interpolateLinear (x, column, q));
        expectValues (spectrum.col (c), vardel::interpolateSpectrum (x, column, q));
    }

    // Uneven knots: the bump uses the neighbouring spacings.
    const Eigen::VectorXf uneven = vectorOf ({ 0, 1, 3, 4 });
    const Eigen::VectorXf value = vardel::interpolateSpectrum (uneven, vectorOf ({ 0, 1, 2, 2 }), vectorOf ({ 2 }));
    // Segment 1 (h = 2, dy = 1, hp = 1, hn = 1), t = 0.5: 1.5 + 0.25 * ((2 - 0.5) + (2 - 0.5)).
    EXPECT_NEAR (value[0], 2.25f, 1.0e-6f);
}
