/*
 * Tests the harmonic pitch estimator from its small numeric helpers up to whole signals. The
 * helpers are checked on NaN, infinite and empty input, since missing pitches travel through them
 * as NaN. The estimate is a matrix with one column per frame of 1103 samples' hop: 20 rows of
 * partial frequencies, the fundamental first, then 20 rows of values for the same partials, with
 * an optional series index per frame. Synthetic tones, stiff strings and glides have known
 * frequencies; speech is compared with a reference track, and the estimator's error is judged
 * against that of PitchTracker.
 */
#include "analysis/pitch/HarmonicPitchEstimator.h"
#include "analysis/pitch/PitchTracker.h"
#include "PitchReferences.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using vardel::HarmonicPitchEstimator;
using vardel::test::vectorOf;

namespace
{
constexpr float missing = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Builds the two-column form that interpolate takes: positions in column 0, values in column 1.
Eigen::MatrixXf table (std::initializer_list<std::pair<float, float>> rows)
{
    Eigen::MatrixXf t ((Eigen::Index) rows.size(), 2);
    Eigen::Index r = 0;
    for (const auto& [x, y] : rows)
    {
        t (r, 0) = x;
        t (r, 1) = y;
        ++r;
    }
    return t;
}

HarmonicPitchEstimator estimatorAt (float sampleRate)
{
    HarmonicPitchEstimator estimator;
    estimator.sampleRate = sampleRate;
    return estimator;
}
}

TEST (HarmonicPitchEstimatorTests, MedianReplacesMissingPitches)
{
    struct Case
    {
        Eigen::VectorXf values, expected;
    };

    // The median is taken over the values that are not NaN: (3, 1, 2) gives 2, and the even count
    // (4, 1, 3, 2) gives the mean of 2 and 3. Infinity counts as a value. Without a value to take
    // the median of, NaN becomes 0, and an empty vector stays empty.
    for (const auto& c : { Case { vectorOf ({ missing, 3, 1, missing, 2 }), vectorOf ({ 2, 3, 1, 2, 2 }) },
                           Case { vectorOf ({ missing, 4, 1, 3, 2 }), vectorOf ({ 2.5f, 4, 1, 3, 2 }) },
                           Case { vectorOf ({ missing, missing }), vectorOf ({ 0, 0 }) },
                           Case { vectorOf ({ missing, infinity, 1 }), vectorOf ({ 0.5f * (1 + infinity), infinity, 1 }) },
                           Case { Eigen::VectorXf(), Eigen::VectorXf() } })
    {
        // The replacement works in place, so it needs a copy of the constant case.
        Eigen::VectorXf values = c.values;
        HarmonicPitchEstimator::replaceNanWithMedian (values);
        ASSERT_EQ (values.size(), c.expected.size());
        for (Eigen::Index i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], c.expected[i]) << i;
    }

    // Comparisons with NaN are false, whereas negative infinity orders below each finite score;
    // ordinary values pass through unchanged.
    EXPECT_EQ (HarmonicPitchEstimator::nanToNegativeInfinity (missing), -infinity);
    EXPECT_EQ (HarmonicPitchEstimator::nanToNegativeInfinity (0.4f), 0.4f);
}

TEST (HarmonicPitchEstimatorTests, InterpolationInTheCoarseTrack)
{
    struct Case
    {
        const char* name;
        Eigen::MatrixXf table;
        Eigen::VectorXf queries, expected;
    };

    // Queries outside the table take the nearest end value. The query 0.9 is closest to the point
    // at 1 but lies in the interval before it: 1 + 0.9 * 1 = 1.9. The steeper interval after that
    // point would give 2 - 0.1 * 2 = 1.8, so the two slopes differ on purpose to tell them apart.
    const Case cases[] = {
        { "held at both ends", table ({ { 0, 100 }, { 1, 200 } }), vectorOf ({ -1, 0, 0.25f, 1, 2 }), vectorOf ({ 100, 100, 125, 200, 200 }) },
        { "one point", table ({ { 0.5f, 80 } }), vectorOf ({ 0 }), vectorOf ({ 80 }) },
        { "one query inside", table ({ { 0, 1 }, { 1, 2 }, { 2, 3 } }), vectorOf ({ 1.5f }), vectorOf ({ 2.5f }) },
        { "one query below the nearest point", table ({ { 0, 1 }, { 1, 2 }, { 2, 4 } }), vectorOf ({ 0.9f, 5 }), vectorOf ({ 1.9f, 4 }) },
        { "NaN query, one point", table ({ { 0.5f, 80 } }), vectorOf ({ missing }), vectorOf ({ 80 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Eigen::VectorXf values = HarmonicPitchEstimator::interpolate (c.table, c.queries);
        ASSERT_EQ (values.size(), c.expected.size());
        for (Eigen::Index i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.expected[i], 1.0e-5f) << i;
    }

    // A NaN query has no interval among several points and must throw, although a table of one
    // point answers it with its only value. The message is compared too, hence the explicit catch.
    try
    {
        HarmonicPitchEstimator::interpolate (table ({ { 0, 1 }, { 1, 2 }, { 2, 3 } }), vectorOf ({ missing }));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Not a valid case");
    }
}

TEST (HarmonicPitchEstimatorTests, RangesAndRowMaxima)
{
    using Indices = std::vector<Eigen::Index>;
    const Eigen::VectorXf values = vectorOf ({ 3, missing, 1, 2, 2, -infinity });
    // Both limits are inclusive. NaN fails each comparison and is left out even between the
    // infinities, and reversed limits give an empty list.
    EXPECT_EQ (HarmonicPitchEstimator::findIndicesInRange (values, 1, 2), (Indices { 2, 3, 4 }));
    EXPECT_EQ (HarmonicPitchEstimator::findIndicesInRange (values, -infinity, infinity), (Indices { 0, 2, 3, 4, 5 }));
    EXPECT_TRUE (HarmonicPitchEstimator::findIndicesInRange (values, 5, 4).empty());

    Eigen::MatrixXf m (3, 4);
    m << 1, 5, 5, 2,
         0, 0, 0, 0,
         missing, 1, 7, 3;
    // Ties go to the first column: row 0 has 5 in columns 1 and 2 and reports 1. A NaN at the
    // start stays because no later value compares greater than it.
    const auto [maxima, columns] = HarmonicPitchEstimator::rowMaxWithIndex (m);
    EXPECT_EQ (maxima[0], 5.0f);
    EXPECT_EQ (columns[0], 1);
    EXPECT_EQ (columns[1], 0);
    EXPECT_TRUE (std::isnan (maxima[2])); // a NaN first value stays
    EXPECT_EQ (columns[2], 0);

    // Rows without columns report a maximum of 0 and the column -1, which cannot be mistaken for a
    // real index.
    const auto [noMaxima, noColumns] = HarmonicPitchEstimator::rowMaxWithIndex (Eigen::MatrixXf (2, 0));
    EXPECT_EQ (noMaxima, Eigen::VectorXf::Zero (2));
    EXPECT_EQ (noColumns, Eigen::VectorXi::Constant (2, -1));
}

TEST (HarmonicPitchEstimatorTests, UnpitchedAndShortSegmentsGiveZeros)
{
    const auto estimator = estimatorAt (44100.0f);

    struct Case
    {
        std::vector<float> samples;
        Eigen::Index frames;
    };
    std::vector<float> withNaN (3000, 0.0f);
    withNaN[1000] = missing;

    // The frame count is the length divided by the hop, rounded down, plus 1: 10000 / 1103 gives 9
    // + 1 = 10, 3000 gives 2 + 1 = 3, and an empty segment still has one frame. A single NaN
    // sample in silence must leave the result at zero.
    for (const auto& c : { Case { std::vector<float> (10000, 0.0f), 10000 / 1103 + 1 }, Case { std::vector<float> (1000, 0.0f), 1 },
                           Case { {}, 1 }, Case { { 0.5f }, 1 }, Case { std::vector<float> (5, 0.5f), 1 }, Case { withNaN, 3 } })
    {
        SCOPED_TRACE (c.samples.size());
        Eigen::VectorXi series;
        const Eigen::MatrixXf result = estimator.estimate (c.samples, &series);
        ASSERT_EQ (result.rows(), 40);
        ASSERT_EQ (result.cols(), c.frames);
        EXPECT_EQ (result.cwiseAbs().maxCoeff(), 0.0f);
        EXPECT_EQ (series, Eigen::VectorXi::Zero (c.frames));
    }

    // A pitched segment of a single frame takes the interpolation path of few queries.
    const Eigen::MatrixXf single = estimator.estimate (vardel::test::partials (220.0, 20, 0.0, 44100.0, 1000));
    ASSERT_EQ (single.cols(), 1);

    // A sample rate of 0 is rejected as an error, unlike a segment that is merely too short, which
    // gives zeros.
    EXPECT_THROW (estimatorAt (0.0f).estimate ({ 1.0f }), std::invalid_argument);
}

TEST (HarmonicPitchEstimatorTests, HarmonicToneGivesWholeMultiples)
{
    constexpr float rate = 44100.0f;
    const auto estimator = estimatorAt (rate);
    // Results lie on a grid of 44100 / 32768, about 1.35 Hz, which is also the tolerance for each
    // partial.
    const float binWidth = rate / 32768.0f;

    Eigen::VectorXi series;
    const Eigen::MatrixXf result = estimator.estimate (vardel::test::partials (220.0, 20, 0.0, rate, (int) rate), &series);
    ASSERT_EQ (result.rows(), 40);
    ASSERT_EQ (result.cols(), 44100 / 1103 + 1);

    // Five frames are skipped at each end, where a frame may reach beyond the signal. That leaves
    // frames 5 to 34 of 40.
    for (Eigen::Index j = 5; j < result.cols() - 5; ++j)
    {
        EXPECT_EQ (series[j], 0) << "frame " << j;
        for (int h = 1; h <= 20; ++h)
        {
            // Partial h is in row h - 1, and its companion value 20 rows further down.
            const float frequency = result (h - 1, j);
            ASSERT_NEAR (frequency, 220.0f * (float) h, binWidth) << "frame " << j << ", partial " << h;
            EXPECT_NEAR (frequency / binWidth, std::round (frequency / binWidth), 1.0e-3f); // a bin's centre
            EXPECT_GT (result (20 + h - 1, j), 0.0f);
        }
    }
}

TEST (HarmonicPitchEstimatorTests, StiffStringGivesItsInharmonicity)
{
    constexpr float rate = 44100.0f;
    constexpr double stiffness = 5.0e-4;
    const auto estimator = estimatorAt (rate);
    const float binWidth = rate / 32768.0f;

    Eigen::VectorXi series;
    const Eigen::MatrixXf result = estimator.estimate (vardel::test::partials (220.0, 20, stiffness, rate, (int) rate), &series);

    for (Eigen::Index j = 5; j < result.cols() - 5; ++j)
    {
        EXPECT_EQ (series[j], 10) << "frame " << j;
        for (int h = 1; h <= 20; ++h)
        {
            // Partials of a stiff string are stretched by sqrt (1 + B * h * h). For h = 20 the
            // factor is sqrt (1.2), about 1.095, which moves 4400 Hz to about 4820 Hz, hundreds of
            // bins from the whole multiple.
            const auto stretched = (float) (h * 220.0 * std::sqrt (1.0 + stiffness * h * h));
            ASSERT_NEAR (result (h - 1, j), stretched, binWidth) << "frame " << j << ", partial " << h;
        }
    }
}

TEST (HarmonicPitchEstimatorTests, GlidesAreReadAtEachFrameCentre)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;
    const auto estimator = estimatorAt ((float) rate);

    // Two octaves a second: the pitch moves 6 to 25 Hz between a frame's start and its centre,
    // more than the search around the coarse pitch reaches.
    for (const auto& [from, to] : { std::pair { 110.0, 440.0 }, std::pair { 440.0, 110.0 }, std::pair { 80.0, 320.0 } })
    {
        SCOPED_TRACE (juce::String (from) + " to " + juce::String (to) + " Hz");
        // The init-captures copy from and to, because a C++17 lambda cannot capture structured
        // bindings directly.
        const auto glide = [from = from, to = to] (double i) { return vardel::test::glideFrequency (from, to, length, i); };
        const Eigen::MatrixXf result = estimator.estimate (vardel::test::sawtoothFollowing (glide, rate, length));

        // Inner frames only: the edges are padded with silence.
        double worst = 0.0;
        for (Eigen::Index j = 2; j < result.cols() - 4; ++j)
        {
            // Frame j is centred at j * 1103 + 2205 samples. At two octaves a second, 2205 samples
            // are about 110 cents, so a pitch read at the frame's start would miss the 50 cent
            // limit.
            const double truth = glide ((double) j * 1103.0 + 2205.0);
            // A frame reported as 0 Hz makes the logarithm infinite, so an unpitched frame fails
            // the test too.
            worst = std::max (worst, std::abs (1200.0 * std::log2 (result (0, j) / truth)));
        }
        EXPECT_LT (worst, 50.0);
        std::cout << "[ glide ] " << from << " to " << to << " Hz: worst " << worst << " cents" << std::endl;
    }
}

TEST (HarmonicPitchEstimatorTests, SpeechFundamentalAgreesWithSwipe)
{
    using namespace vardel::test;
    if (! canMakeSpokenReferences())
        GTEST_SKIP() << "needs sptk and espeak-ng (Debian packages)";

    for (const auto& spoken : spokenReferences())
    {
        SCOPED_TRACE (spoken.voice);
        const auto rate = spoken.audio.sampleRate;
        // The tracker steps by the estimator's hop, 1103 samples expressed in seconds.
        vardel::PitchTracker tracker ((float) rate, 1103.0f / (float) rate, 0.0208f, 0.1f, 0.2f, -3.4028235e38f);
        const auto [pitch, strength] = tracker.track (spoken.audio.samples);
        const auto tracked = agreementOfTrack (tracker.times, pitch, strength, spoken.reference);

        // Each frame at its centre, voiced where the tracker's nearest step is.
        const Eigen::MatrixXf result = estimatorAt ((float) rate).estimate (spoken.audio.samples);
        Eigen::VectorXf centres (result.cols()), frameStrength (result.cols());
        // With fewer than two times there is no spacing to measure; 1 keeps the division below
        // defined.
        const double spacing = tracker.times.size() > 1 ? tracker.times[1] - tracker.times[0] : 1.0;
        for (Eigen::Index j = 0; j < result.cols(); ++j)
        {
            centres[j] = (float) (((double) j * 1103.0 + 2205.0) / rate);
            // The last frame centres can lie past the tracker's final step, so the index is held
            // at the last strength.
            const auto step = std::min ((Eigen::Index) std::lround (centres[j] / spacing), strength.size() - 1);
            frameStrength[j] = strength[step];
        }
        const Eigen::VectorXf f0 = result.row (0).transpose();
        const auto estimated = agreementOfTrack (centres, f0, frameStrength, spoken.reference);

        // Requires enough compared frames for a percentage to mean something; without it, a track
        // with hardly any voiced frames could pass.
        EXPECT_GT (estimated.compared, 40);
        // The limit is relative, five percentage points above the tracker's own error on the same
        // recording, so that a difficult voice weighs on both.
        EXPECT_LE (estimated.grossPercent(), tracked.grossPercent() + 5.0);
        std::cout << "[ speech ] " << spoken.voice << ": estimator " << estimated.grossPercent() << " % of " << estimated.compared
                  << " frames over 50 cents from SWIPE', tracker " << tracked.grossPercent() << " %" << std::endl;
    }
}
