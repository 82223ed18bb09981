/*
 * Checks a distance-driven low-pass filter through its coefficients, its settled output and its
 * stored history. Coefficients and gain come from setDistance, while the history in the four
 * sections belongs to the signal: a distance change keeps it and reset clears it without touching
 * the settings. The single-sample path serves as the reference for the block path, so both have to
 * give identical values and end in identical states.
 */
#include "engines/dsp/DistanceFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using vardel::DistanceFilter;

namespace
{
/** Steady-state level (dB) at half the sample rate: an alternating +1/-1 input, after settling. */
float nyquistGainDb (DistanceFilter& filter, int channel)
{
    float last = 0.0f;

    // The run is long enough for whatever history an earlier call left in the filter to die away,
    // so the filter needs no reset first.
    for (int n = 0; n < 4000; ++n)
        last = filter.processSample ((n % 2 == 0) ? 1.0f : -1.0f, channel);

    // The input has magnitude 1, so the output's magnitude is the gain itself; abs is needed
    // because the last input is -1.
    return 20.0f * std::log10 (std::abs (last));
}

struct DistanceCase
{
    // b1 is expected in sections 0 and 1, b2 in sections 2 and 3.
    float distance, gain, b1, b2;
    float nyquistDbWithoutGain; // NaN when the case does not check it
};
}

TEST (DistanceFilter, TableOfDistances)
{
    const auto unchecked = std::numeric_limits<float>::quiet_NaN();
    // The gain stays at 1 up to distance 10 and is 10 / distance beyond, so 12.5 gives 0.8. The b
    // values at 10 lie on the straight line between the rows for 1 and 12.5: 0.04 + 0.09 * 9 /
    // 11.5 = 0.11043.
    const DistanceCase cases[] = {
        { 1.0f, 1.0f, 0.04f, 0.15f, -2.6f },
        { 10.0f, 1.0f, 0.11043f, 0.20478f, unchecked },
        { 12.5f, 0.8f, 0.13f, 0.22f, unchecked },
        { 70.0f, 10.0f / 70.0f, 0.76f, 0.52f, -41.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        DistanceFilter filter;
        filter.setDistance (c.distance);

        EXPECT_NEAR (filter.getGain(), c.gain, 1.0e-5f);
        EXPECT_NEAR (filter.getSection (0).b, c.b1, 1.0e-4f);
        EXPECT_NEAR (filter.getSection (1).b, c.b1, 1.0e-4f);
        EXPECT_NEAR (filter.getSection (2).b, c.b2, 1.0e-4f);
        EXPECT_NEAR (filter.getSection (3).b, c.b2, 1.0e-4f);
        EXPECT_FLOAT_EQ (filter.getSection (0).a, 0.43f);
        EXPECT_FLOAT_EQ (filter.getSection (2).a, 0.6f);

        if (! std::isnan (c.nyquistDbWithoutGain))
        {
            // The measured level includes the distance gain, so it is taken off to leave the
            // damping alone. At 70 the gain is -16.9 dB, so a measured -58.6 dB leaves -41.7 dB.
            const auto gainDb = 20.0f * std::log10 (c.gain);
            EXPECT_NEAR (nyquistGainDb (filter, 0) - gainDb, c.nyquistDbWithoutGain, 0.1f);
            EXPECT_NEAR (nyquistGainDb (filter, 1) - gainDb, c.nyquistDbWithoutGain, 0.1f);
        }
    }
}

TEST (DistanceFilter, StartsWithNoDampingAndUnityGain)
{
    DistanceFilter filter;
    EXPECT_EQ (filter.getGain(), 1.0f);

    // Distance 1 already gives section 0 a b of 0.04, so zero tells an unset filter from one set
    // to the near end.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (filter.getSection (s).b, 0.0f);
}

TEST (DistanceFilter, ConstantInputSettlesToInputTimesGain)
{
    for (const auto distance : { 1.0f, 5.0f, 10.0f, 33.3f, 70.0f })
    {
        SCOPED_TRACE (distance);
        DistanceFilter filter;
        filter.setDistance (distance);
        float y = 0.0f;

        // The start-up transient has to decay before the output is compared; at distance 70, b is
        // 0.76 and it decays more slowly than at 1. An input of 0.5 should then settle at 0.5 / 7
        // = 0.0714.
        for (int n = 0; n < 2000; ++n)
            y = filter.processSample (0.5f, 1);

        EXPECT_NEAR (y, 0.5f * filter.getGain(), 1.0e-5f);
    }
}

TEST (DistanceFilter, ChannelsAreIndependentAndResetKeepsSettings)
{
    DistanceFilter filter;
    filter.setDistance (35.5f);

    // Feeding just channel 0 shows which sections it owns: 0 and 2 gain history, while 1 and 3,
    // which serve channel 1, have to stay at zero.
    for (int n = 0; n < 100; ++n)
        filter.processSample (0.3f, 0);

    EXPECT_NE (filter.getSection (0).previousOutput, 0.0f);
    EXPECT_NE (filter.getSection (2).previousOutput, 0.0f);

    for (const int s : { 1, 3 })
    {
        EXPECT_EQ (filter.getSection (s).previousInput, 0.0f);
        EXPECT_EQ (filter.getSection (s).previousOutput, 0.0f);
    }

    // Channel 1 answers an impulse exactly as a fresh filter does.
    DistanceFilter fresh;
    fresh.setDistance (35.5f);

    for (int n = 0; n < 8; ++n)
    {
        const auto x = n == 0 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ (filter.processSample (x, 1), fresh.processSample (x, 1));
    }

    // Kept from before the reset, which has to clear the history and leave the coefficients and
    // gain alone.
    const auto gain = filter.getGain();
    const auto b = filter.getSection (0).b;
    filter.reset();

    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ (filter.getSection (s).previousInput, 0.0f);
        EXPECT_EQ (filter.getSection (s).previousOutput, 0.0f);
    }

    EXPECT_EQ (filter.getGain(), gain);
    EXPECT_EQ (filter.getSection (0).b, b);
}

TEST (DistanceFilter, DistanceChangeCarriesStateOver)
{
    DistanceFilter filter;
    filter.setDistance (1.0f);

    for (int n = 0; n < 50; ++n)
        filter.processSample (0.4f, 0);

    // Losing this history on a distance change would make the output jump in the middle of a
    // signal.
    const auto before = filter.getSection (2).previousOutput;
    filter.setDistance (60.0f);
    EXPECT_EQ (filter.getSection (2).previousOutput, before);

    // Out-of-range distances are held at the ends of the range.
    filter.setDistance (200.0f);
    EXPECT_NEAR (filter.getSection (0).b, 0.76f, 1.0e-6f);
    filter.setDistance (0.0f);
    EXPECT_NEAR (filter.getSection (0).b, 0.04f, 1.0e-6f);
}

TEST (DistanceFilter, BlockProcessingGivesTheSampleBySampleValues)
{
    // Runs of several lengths, with distance changes between them: the states carry over from
    // run to run as they do from sample to sample.
    vardel::DistanceFilter blockwise, samplewise;
    // The fixed seed gives the same input on each run of the test, so a failure can be repeated.
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    // The lengths include an empty run, which must change nothing, and 64, which fills the buffers
    // exactly.
    constexpr int runs[] { 0, 1, 3, 10, 64 };
    constexpr float distances[] { 1.0f, 12.0f, 33.3f, 70.0f, 5.0f };

    for (int k = 0; k < 5; ++k)
    {
        blockwise.setDistance (distances[k]);
        samplewise.setDistance (distances[k]);
        float left[64], right[64], expectedLeft[64], expectedRight[64];

        for (int i = 0; i < runs[k]; ++i)
        {
            left[i] = signal (random);
            right[i] = signal (random);
            // The expected values are taken first because process overwrites left and right in
            // place.
            expectedLeft[i] = samplewise.processSample (left[i], 0);
            expectedRight[i] = samplewise.processSample (right[i], 1);
        }

        blockwise.process (left, right, runs[k]);

        for (int i = 0; i < runs[k]; ++i)
        {
            // The comparison is exact, so the block path has to do the same float arithmetic in
            // the same order, not merely come close.
            EXPECT_EQ (left[i], expectedLeft[i]) << k << " " << i;
            EXPECT_EQ (right[i], expectedRight[i]) << k << " " << i;
        }
    }

    for (int section = 0; section < 4; ++section)
    {
        EXPECT_EQ (blockwise.getSection (section).previousInput, samplewise.getSection (section).previousInput);
        EXPECT_EQ (blockwise.getSection (section).previousOutput, samplewise.getSection (section).previousOutput);
    }
}
