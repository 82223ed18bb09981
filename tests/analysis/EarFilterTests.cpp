/*
 * Checks a filter that prepare designs for one sample rate and process then runs over a signal.
 * The tests read the design's intermediate results straight from the object: the power response of
 * the recursive section, the gain curve, the FIR target and the 51 taps. Later tests send signals
 * through process and hold the whole chain against the curve. prepare has to come before these
 * members are read, since the curve's last point and the response frequencies depend on the rate.
 */
#include "analysis/spectral/EarFilter.h"
#include "reference/EarFilterReference.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using vardel::EarFilter;

namespace
{
float sectionPower (const EarFilter& filter, double frequency)
{
    // Squared because sectionResponse holds power, not amplitude: the 0.045 expected at 100 Hz is
    // an amplitude of 0.21, about -13.5 dB.
    const auto magnitude = filter.section.coefficients->getMagnitudeForFrequency (frequency, filter.sampleRate);
    return (float) (magnitude * magnitude);
}

/** The curve's gain at f in dB, linear in amplitude between its points as the design reads it. */
double curveDecibels (const EarFilter& filter, double f)
{
    const auto& xs = filter.curveFrequencies;
    const auto& ys = filter.curveGains;
    size_t i = 1;
    // Stops at the segment with xs[i - 1] <= f < xs[i], so a point's own frequency belongs to the
    // segment above it. The first condition keeps i on a valid index: an f beyond the curve
    // extends the last segment instead of reading past the end.
    while (i + 1 < xs.size() && xs[i] <= f)
        ++i;
    const double t = (f - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return 20.0 * std::log10 (ys[i - 1] + t * (ys[i] - ys[i - 1]));
}
}

TEST (EarFilterTests, SectionPowerResponse)
{
    EarFilter filter;
    filter.prepare (44100.0f);

    struct Case
    {
        double frequency;
        float power, tolerance;
    };
    for (const auto& c : { Case { 100.0, 0.045f, 0.003f }, Case { 680.0, 1.30f, 0.01f }, Case { 1000.0, 1.41f, 0.01f },
                           Case { 12000.0, 1.0f, 0.02f }, Case { 20000.0, 1.0f, 0.01f }, Case { 0.0, 0.0f, 1.0e-6f } })
        EXPECT_NEAR (sectionPower (filter, c.frequency), c.power, c.tolerance) << c.frequency << " Hz";

    // The design's table holds the same response at its own frequencies.
    ASSERT_EQ (filter.sectionResponse.size(), 512u);
    for (size_t k = 0; k < 512; k += 51)
        EXPECT_NEAR (filter.sectionResponse[k], sectionPower (filter, filter.responseFrequencies[k]), 1.0e-5f) << k;

    // For a conjugate pole pair the last denominator coefficient is the squared radius, here
    // 0.865.
    EXPECT_NEAR (filter.denominator[2], 0.93f * 0.93f, 0.01f); // pole radius about 0.93
}

TEST (EarFilterTests, CurveReachesHalfTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        size_t points;
    };

    // Half of 44100 and 48000 adds a 24th point at 22050 and 24000 Hz. With halves of 16000 and
    // 20000 Hz the curve stays at 23 points.
    for (const auto& c : { Case { 44100.0f, 24 }, Case { 48000.0f, 24 }, Case { 32000.0f, 23 }, Case { 40000.0f, 23 } })
    {
        EarFilter filter;
        filter.prepare (c.sampleRate);
        ASSERT_EQ (filter.curveFrequencies.size(), c.points) << c.sampleRate;
        EXPECT_EQ (filter.curveGains.size(), c.points);
        // The curve starts at float epsilon, about -138 dB, rather than at zero, so its logarithm
        // stays finite.
        EXPECT_FLOAT_EQ (filter.curveGains[0], 1.1920929e-7f);
        EXPECT_NEAR (20.0f * std::log10 (filter.curveGains[1]), -28.8f, 1.0e-4f);
        if (c.points == 24)
        {
            EXPECT_EQ (filter.curveFrequencies.back(), c.sampleRate * 0.5f);
            EXPECT_NEAR (20.0f * std::log10 (filter.curveGains.back()), -12.2f, 1.0e-4f);
        }
    }

    // Preparing again for another rate replaces the added point.
    EarFilter filter;
    filter.prepare (48000.0f);
    filter.prepare (44100.0f);
    // A point left over from 48000 Hz would show here as a 25th entry or as 24000 Hz at the end.
    ASSERT_EQ (filter.curveFrequencies.size(), 24u);
    EXPECT_EQ (filter.curveFrequencies.back(), 22050.0f);
}

TEST (EarFilterTests, FirTargetAndDesignGrid)
{
    EarFilter filter;
    filter.prepare (44100.0f);

    ASSERT_EQ (filter.firTarget.size(), 512u);
    // The lowest three entries, at 0, 43.1 and 86.1 Hz for this rate, are exactly 1; entry 3, at
    // 129.2 Hz, is the first that must differ.
    EXPECT_EQ (filter.firTarget[0], 1.0f);
    EXPECT_EQ (filter.firTarget[1], 1.0f);
    EXPECT_EQ (filter.firTarget[2], 1.0f);
    EXPECT_NE (filter.firTarget[3], 1.0f);
    EXPECT_FLOAT_EQ (filter.responseFrequencies[2], 2.0f * 22050.0f / 512.0f);

    // The response frequencies step by 1/512 of half the rate, the design grid by 1/511 so that
    // its last entry is exactly 1. The same index therefore means a slightly different frequency
    // in each.
    ASSERT_EQ (filter.designGrid.size(), 512u);
    EXPECT_EQ (filter.designGrid.front(), 0.0f);
    EXPECT_EQ (filter.designGrid.back(), 1.0f);
    EXPECT_FLOAT_EQ (filter.designGrid[1], 1.0f / 511.0f);
}

TEST (EarFilterTests, TapsMatchTheReferenceDesign)
{
    for (const auto& reference : vardel::test::earFilterReferenceTaps)
    {
        SCOPED_TRACE (reference.sampleRate);
        EarFilter filter;
        filter.prepare (reference.sampleRate);

        ASSERT_EQ (filter.firTaps.size(), 51u);
        for (size_t i = 0; i < 51; ++i)
        {
            EXPECT_NEAR (filter.firTaps[i], reference.taps[i], 2.0e-3f) << "tap " << i;
            // Symmetry about tap 25 gives the FIR linear phase, a constant delay of 25 samples. It
            // is held to a much tighter tolerance than the match with the reference.
            EXPECT_NEAR (filter.firTaps[i], filter.firTaps[50 - i], 1.0e-6f) << "tap " << i;
        }
    }
}

TEST (EarFilterTests, WholeChainFollowsTheCurve)
{
    for (const float rate : { 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (rate);
        EarFilter filter;
        filter.prepare (rate);

        std::vector<float> impulse (16384, 0.0f);
        impulse[0] = 1.0f;
        const auto response = filter.process (impulse);
        const std::vector<double> taps (response.begin(), response.end());

        for (double f = 100.0; f <= 16000.0; f *= std::pow (2.0, 1.0 / 12.0))
        {
            // The semitone steps rarely fall on a bin, so the curve is read at the bin's own
            // frequency: 100 Hz at 44100 rounds from 37.15 to bin 37, which is 99.6 Hz.
            const int bin = (int) std::lround (f / rate * 16384.0);
            const double gain = 20.0 * std::log10 (std::abs (vardel::test::dftBin (taps, 16384, bin)));
            const double binFrequency = bin * (double) rate / 16384.0;
            EXPECT_NEAR (gain, curveDecibels (filter, binFrequency), 2.5) << binFrequency << " Hz";
        }
    }
}

TEST (EarFilterTests, OutputIsCausalAndRepeatable)
{
    EarFilter filter;
    filter.prepare (48000.0f);

    auto input = vardel::test::sine (440.0, 48000.0, 2000);
    const auto first = filter.process (input);
    // Exact equality with the first run shows that no filter state carries over from one process
    // call to the next.
    const auto again = filter.process (input);
    ASSERT_EQ (first.size(), input.size());
    EXPECT_EQ (first, again);

    // Changing sample 60 leaves every output before it alone.
    input[60] += 1.0f;
    const auto changed = filter.process (input);
    for (size_t i = 0; i < 60; ++i)
        ASSERT_EQ (changed[i], first[i]) << i;
    // The change must show at sample 60 itself, so the chain adds no whole-sample delay before its
    // first response.
    EXPECT_NE (changed[60], first[60]);

    // The first outputs use only the input before them: a late impulse leaves them at zero.
    std::vector<float> late (100, 0.0f);
    late[50] = 1.0f;
    const auto delayed = filter.process (late);
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ (delayed[i], 0.0f) << i;
}

TEST (EarFilterTests, BadInputAndSettings)
{
    EarFilter filter;
    for (const float rate : { 0.0f, -44100.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        try
        {
            filter.prepare (rate);
            ADD_FAILURE() << rate;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find ("sampleRate"), std::string::npos);
        }
    }

    // The same object is prepared after the rejected rates, so a failed prepare must leave it
    // usable.
    filter.prepare (44100.0f);
    EXPECT_TRUE (filter.process ({}).empty());
    EXPECT_EQ (filter.process ({ 1.0f }).size(), 1u);
    EXPECT_EQ (filter.process (std::vector<float> (5, 0.5f)).size(), 5u);
    // The output before the NaN stays clean at zero, while the one after it is NaN because the
    // filter still remembers that sample.
    const auto withNaN = filter.process ({ 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f });
    ASSERT_EQ (withNaN.size(), 3u);
    EXPECT_EQ (withNaN[0], 0.0f);
    EXPECT_TRUE (std::isnan (withNaN[2]));
}
