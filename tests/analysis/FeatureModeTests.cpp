/*
 * Checks the numbers that the feature modes produce for segments of audio. Each mode turns a list
 * of sample vectors into one feature vector per segment; later steps replace non-finite values,
 * reduce the dimensions by PCA, or scale four slots into the segment records and sort them. The
 * signals are chosen so that the answers can be worked out by hand, and silent, short and empty
 * segments beside them fix the fallback values. The last test compares two forms of the STFT
 * frequency axis.
 */
#include "analysis/features/FeatureModes.h"
#include "analysis/spectral/StftAnalyser.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace vardel;

namespace
{
// The start value holds the record's original position, so that a test can still tell after
// sorting which vector a record belongs to.
SegmentList recordsFor (size_t count)
{
    SegmentList records (count);
    for (size_t i = 0; i < count; ++i)
        records[i].start = (int) i;
    return records;
}
}

TEST (FeatureModeTests, NormalisationRangesAndOrder)
{
    auto records = recordsFor (3);
    // Slots 0 and 1 are scaled to 0.08 .. 0.92, slot 2 to 1 .. 0 in reverse and slot 3 to 0 .. 1.
    // In slot 0 the value 2 lies halfway between 1 and 3, which gives 0.08 + 0.84 * 0.5 = 0.5.
    normaliseFeatures ({ { 1, 10, 5, 0 }, { 3, 20, 7, 1 }, { 2, 15, 6, 0.5f } }, records);

    // Ordered by the reversed third slot, largest first: the record whose third value was smallest.
    ASSERT_EQ (records[0].start, 0);
    ASSERT_EQ (records[1].start, 2);
    ASSERT_EQ (records[2].start, 1);

    const std::array<float, 4> expected[] = { { 0.08f, 0.08f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.92f, 0.92f, 0.0f, 1.0f } };
    for (size_t i = 0; i < 3; ++i)
        for (size_t slot = 0; slot < 4; ++slot)
            EXPECT_NEAR (records[i].features[slot], expected[i][slot], 1e-6f) << i << ", " << slot;
}

TEST (FeatureModeTests, EqualSlotsBecomeOneHalf)
{
    // With a single vector each slot's minimum equals its maximum. A range of 0 cannot be divided
    // by, so the middle value stands in.
    auto one = recordsFor (1);
    normaliseFeatures ({ { 7, -3, 2, 9 } }, one);
    EXPECT_EQ (one[0].features, (std::array<float, 4> { 0.5f, 0.5f, 0.5f, 0.5f }));

    // -60 dB and the next float above it are one level; JUCE 7's relative test would rescale them.
    const float above = std::nextafter (-60.0f, 0.0f);
    EXPECT_TRUE (approximatelyEqualFeature (-60.0f, above));
    EXPECT_FALSE (juce::approximatelyEqual (-60.0f, above));
    EXPECT_FALSE (approximatelyEqualFeature (-60.0f, -59.99f));
    EXPECT_TRUE (approximatelyEqualFeature (0.0f, std::numeric_limits<float>::denorm_min()));

    // Slots 1 and 3 span a single float step, about 3.8e-6. Taken as a real range, it would push
    // the two records to opposite ends of the scale.
    auto two = recordsFor (2);
    normaliseFeatures ({ { 1, -60.0f, 1, -60.0f }, { 2, above, 1, above } }, two);
    for (const auto& r : two)
    {
        EXPECT_EQ (r.features[1], 0.5f);
        EXPECT_EQ (r.features[3], 0.5f);
    }
}

TEST (FeatureModeTests, NormalisationChecksItsInput)
{
    auto records = recordsFor (1);
    // Two vectors do not fit one record, and in the next check a vector of three values lacks the
    // fourth slot.
    EXPECT_THROW (normaliseFeatures ({ { 1, 2, 3, 4 }, { 1, 2, 3, 4 } }, records), std::out_of_range);
    EXPECT_THROW (normaliseFeatures ({ { 1, 2, 3 } }, records), std::out_of_range);
}

TEST (FeatureModeTests, NonFiniteValuesTakeTheSlotsSmallestFiniteValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Slot by slot, 2 is the smallest finite value of (nan, 2, 3) and 1 that of (4, -inf, 1). The
    // third slot has no finite value and falls back to 0.
    FeatureVectors features { { nan, 4, inf }, { 2, -inf, nan }, { 3, 1, nan } };
    replaceNonFiniteFeatures (features);
    EXPECT_EQ (features, (FeatureVectors { { 2, 4, 0 }, { 2, 1, 0 }, { 3, 1, 0 } }));
}

TEST (FeatureModeTests, CentroidAndLevel)
{
    std::vector<float> impulse (100, 0.0f);
    // A single 1 puts the centroid at its own index. The mean square is 1 / 100, so the RMS is 0.1
    // and the level 20 * log10 (0.1) = -20 dB.
    impulse[37] = 1.0f;
    const auto features = extractCentroidLevelFeatures ({ std::vector<float> (64, 0.0f), impulse, {} });
    ASSERT_EQ (features.size(), 3u);
    EXPECT_EQ (features[0], (std::vector<float> { 0.0f, -60.0f, 1.0f, -60.0f }));
    EXPECT_FLOAT_EQ (features[1][0], 37.0f);
    EXPECT_FLOAT_EQ (features[1][1], -20.0f);
    EXPECT_EQ (features[2], (std::vector<float> { 0.0f, -60.0f, 1.0f, -60.0f }));
}

TEST (FeatureModeTests, SpectralModesAverageTheirFrames)
{
    constexpr float rate = 48000.0f;
    std::vector<float> sine (4096);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin (2.0f * juce::MathConstants<float>::pi * 3000.0f * (float) i / rate);

    // The 4096 ones have a sum of squares of 4096; divided by 2048 that is 2, hence the root of 2
    // expected below. The 1000 zeros are shorter than 2048 samples, and the last segment has none.
    const FeatureVectors segments { std::vector<float> (4096, 1.0f), sine, std::vector<float> (1000, 0.0f), {} };
    const auto centroids = extractSpectralCentroidRmsFeatures (segments, rate);
    ASSERT_EQ (centroids.size(), 4u);
    // RMS over 2048 samples whatever the length.
    EXPECT_FLOAT_EQ (centroids[0][1], std::sqrt (2.0f));
    EXPECT_NEAR (centroids[1][0], 3000.0f, 150.0f);
    EXPECT_EQ (centroids[2], (std::vector<float> { 0.0f, 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ (centroids[3], (std::vector<float> { 0.0f, 0.0f, 1.0f, 1.0f }));

    const auto flatness = extractSpectralFlatnessRmsFeatures (segments, rate);
    EXPECT_LT (flatness[1][0], 0.1f);
    EXPECT_EQ (flatness[3][0], 0.0f);

    const auto erb = extractErbCentroidRmsFeatures (segments, rate);
    EXPECT_NEAR (erb[1][0], 3000.0f, 600.0f);
    EXPECT_EQ (erb[3], (std::vector<float> { 0.0f, 0.0f, 1.0f, 1.0f }));
    const auto erbFlatness = extractErbCentroidFlatnessFeatures (segments, rate);
    // Both ERB modes must agree on the centroid to the last bit, so the comparison has no
    // tolerance.
    EXPECT_EQ (erbFlatness[1][0], erb[1][0]);
    EXPECT_GT (erbFlatness[1][1], 0.0f);

    // The second argument has one entry per segment here; the call below with a fifth entry for
    // four segments must throw.
    const auto mfcc = extractMfccFeatures (segments, { 0, 1, 2, 3 }, rate);
    ASSERT_EQ (mfcc.size(), 4u);
    EXPECT_EQ (mfcc[1].size(), 13u);
    EXPECT_EQ (mfcc[3], std::vector<float> (13, 0.0f));
    EXPECT_THROW (extractMfccFeatures (segments, { 0, 1, 2, 3, 4 }, rate), std::out_of_range);
}

TEST (FeatureModeTests, HarmonicPitchFeaturesOfShortAndPitchedSegments)
{
    constexpr float rate = 48000.0f;
    std::vector<float> tone (24000);
    for (size_t i = 0; i < tone.size(); ++i)
        for (int h = 1; h <= 5; ++h)
            tone[i] += 0.2f / (float) h * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) h * (float) i / rate);

    const auto features = extractHarmonicPitchFeatures ({ {}, { 0.1f, -0.2f, 0.3f }, tone }, rate);
    ASSERT_EQ (features.size(), 3u);
    // Neither no samples nor three samples are enough for a pitch, and both give this same
    // fallback vector.
    EXPECT_EQ (features[0], (std::vector<float> { 0.0f, 0.0f, -100.0f, 0.0f }));
    EXPECT_EQ (features[1], (std::vector<float> { 0.0f, 0.0f, -100.0f, 0.0f }));
    EXPECT_NEAR (features[2][0], 220.0f, 3.0f);
    EXPECT_GT (features[2][1], 1.0f);
    EXPECT_LT (features[2][1], 3.0f);
    EXPECT_GT (features[2][2], -100.0f);
    EXPECT_GE (features[2][3], 0.0f);
    EXPECT_LE (features[2][3], 0.001f);
}

TEST (FeatureModeTests, PrincipalComponents)
{
    // Points on a line in three dimensions: the first component holds all of their spread.
    FeatureVectors features { { 0, 0, 0 }, { 1, 2, 3 }, { 2, 4, 6 }, { 4, 8, 12 } };
    std::unique_ptr<Pca> pca;
    reduceFeaturesWithPca (features, 2, pca);
    ASSERT_NE (pca, nullptr);
    EXPECT_TRUE (pca->computed);
    EXPECT_EQ (pca->numVectors, 4);
    ASSERT_EQ (features[0].size(), 2u);

    // The points are 0, 1, 2 and 4 times (1, 2, 3), whose length is the root of 14. The mean
    // multiple is 1.75, so the centred projections are -1.75, -0.75, 0.25 and 2.25 lengths.
    const float length = std::sqrt (14.0f);
    const float first[] = { -1.75f * length, -0.75f * length, 0.25f * length, 2.25f * length };
    // The direction of a principal axis is arbitrary, so the sign is read from the last point and
    // applied to the expected values.
    const float sign = features[3][0] > 0.0f ? 1.0f : -1.0f;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (features[i][0], sign * first[i], 1e-4f);
        EXPECT_NEAR (features[i][1], 0.0f, 1e-4f);
    }

    // Fewer vectors than components: the full V still gives four projections each.
    FeatureVectors two { std::vector<float> (13, 1.0f), std::vector<float> (13, 3.0f) };
    reduceFeaturesWithPca (two, 4, pca);
    ASSERT_EQ (two[1].size(), 4u);
    // The mean is 2 in each of the 13 dimensions, so both vectors lie 1 away from it in each, a
    // distance of the root of 13.
    EXPECT_NEAR (std::abs (two[0][0]), std::sqrt (13.0f), 1e-4f);

    // A lone vector equals its own mean, so nothing remains to project.
    FeatureVectors single { std::vector<float> (13, 5.0f) };
    reduceFeaturesWithPca (single, 4, pca);
    EXPECT_EQ (single[0], std::vector<float> (4, 0.0f));
}

TEST (FeatureModeTests, FrequencyListMatchesTheFrequencyAxis)
{
    // A transform of 2048 points has 2048 / 2 + 1 = 1025 bins, 48000 / 2048 = 23.4375 Hz apart,
    // the last at 24000 Hz. These values are exact in float, which allows the comparisons without
    // tolerance.
    StftAnalyser analyser (2048, 2048, 1024, 0, 0, 48000);
    const auto list = analyser.getFrequencyList (1);
    ASSERT_EQ (list.size(), 1025u);
    EXPECT_EQ (analyser.keptBins, 1025);
    EXPECT_EQ (list.back(), 24000.0f);

    const Eigen::VectorXf axis = analyser.getFrequencies (1);
    ASSERT_EQ ((size_t) axis.size(), list.size());
    for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ (list[k], axis[(Eigen::Index) k]);
}
