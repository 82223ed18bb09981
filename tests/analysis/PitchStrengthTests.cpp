#include "analysis/pitch/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vardel::PitchTracker;

TEST (PitchStrengthTests, HarmonicNumbersAreOneTwoAndThePrimes)
{
    struct Case
    {
        int n;
        std::vector<int> expected;
    };

    for (const auto& c : { Case { -3, { 1, 2 } }, Case { 1, { 1, 2 } }, Case { 2, { 1, 2 } }, Case { 3, { 1, 2, 3 } },
                           Case { 12, { 1, 2, 3, 5, 7, 11 } }, Case { 30, { 1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29 } } })
        EXPECT_EQ (PitchTracker::harmonicNumbers (c.n), c.expected) << c.n;

    EXPECT_EQ (PitchTracker::harmonicNumbers (500).size(), 96u); // 1 and the 95 primes below 500
}

TEST (PitchStrengthTests, TailNormsRunUpFromTheLastRow)
{
    Eigen::MatrixXf loudness (3, 2);
    loudness << 3, 0,
                4, -1,
                12, 2;

    const Eigen::MatrixXf norms = PitchTracker::tailNorms (loudness);
    ASSERT_EQ (norms.rows(), 3);
    ASSERT_EQ (norms.cols(), 2);
    EXPECT_FLOAT_EQ (norms (0, 0), 13.0f);
    EXPECT_FLOAT_EQ (norms (1, 0), std::sqrt (160.0f));
    EXPECT_FLOAT_EQ (norms (2, 0), 12.0f);
    EXPECT_FLOAT_EQ (norms (0, 1), std::sqrt (5.0f));
    EXPECT_FLOAT_EQ (norms (2, 1), 2.0f);
}

TEST (PitchStrengthTests, CandidatesStartAboveAQuarterOfThemselves)
{
    Eigen::VectorXf frequencies (3);
    frequencies << 10, 20, 30;

    struct Case
    {
        std::vector<float> candidates;
        std::vector<Eigen::Index> rows;
    };

    for (const auto& c : { Case { { 60, 80 }, { 1, 2 } },   // strictly above a quarter: 20 Hz is not above 80 / 4
                           Case { { 30, 40, 200 }, { 0, 1, 1 } }, // nothing above 50 Hz: the row stays
                           Case { { 100, 200 }, { 2, 2 } } })
    {
        const Eigen::VectorXf candidates = Eigen::Map<const Eigen::VectorXf> (c.candidates.data(), (Eigen::Index) c.candidates.size());
        EXPECT_EQ (PitchTracker::candidateStartRows (frequencies, candidates), c.rows);
    }
}

TEST (PitchStrengthTests, StrengthsOfAHarmonicSpectrum)
{
    // Loudness on a fine grid with lobes at the harmonics of 100 Hz, in two frames (the second silent).
    const Eigen::VectorXf frequencies = Eigen::VectorXf::LinSpaced (400, 10.0f, 2000.0f);
    Eigen::MatrixXf loudness = Eigen::MatrixXf::Zero (400, 2);
    for (Eigen::Index i = 0; i < 400; ++i)
    {
        const float cycles = frequencies[i] / 100.0f;
        const float distance = std::abs (cycles - std::round (cycles));
        loudness (i, 0) = distance < 0.1f ? 1.0f / std::sqrt (std::round (cycles)) : 0.0f;
    }

    Eigen::VectorXf candidates (5);
    candidates << 50, 70, 100, 141, 200;
    const Eigen::MatrixXf strengths = PitchTracker::pitchStrengthAllCandidates (frequencies, loudness, candidates);
    ASSERT_EQ (strengths.rows(), 5);
    ASSERT_EQ (strengths.cols(), 2);

    Eigen::Index best;
    strengths.col (0).maxCoeff (&best);
    EXPECT_EQ (best, 2);
    EXPECT_GT (strengths (2, 0), 0.5f);
    for (Eigen::Index j = 0; j < 5; ++j)
        EXPECT_EQ (strengths (j, 1), 0.0f) << j; // a frame without loudness

    // A candidate with fewer than 1.75 of its periods below the last frequency has no harmonics.
    Eigen::VectorXf short_ (3);
    short_ << 100, 125, 150;
    const Eigen::VectorXf none = PitchTracker::pitchStrengthOneCandidate (short_, Eigen::MatrixXf::Ones (3, 2), 100.0f);
    ASSERT_EQ (none.size(), 2);
    EXPECT_TRUE (std::isnan (none[0]));
    EXPECT_TRUE (std::isnan (none[1]));
    EXPECT_FALSE (std::isnan (PitchTracker::pitchStrengthOneCandidate (short_, Eigen::MatrixXf::Ones (3, 1), 85.0f)[0]));
}

TEST (PitchStrengthTests, AllCandidatesRateAsEachAlone)
{
    // Candidates that start on different rows, each rated over its own rows' normalised
    // loudness; the third frame is loud only below 40 Hz, above the two highest candidates' rows.
    const Eigen::VectorXf frequencies = Eigen::VectorXf::LinSpaced (300, 20.0f, 3000.0f);
    Eigen::MatrixXf loudness (300, 3);
    for (Eigen::Index i = 0; i < 300; ++i)
    {
        loudness (i, 0) = 1.0f + std::cos (6.2831855f * frequencies[i] / 110.0f);
        loudness (i, 1) = 1.0f + std::cos (6.2831855f * frequencies[i] / 233.0f);
        loudness (i, 2) = frequencies[i] < 40.0f ? 1.0f : 0.0f;
    }

    Eigen::VectorXf candidates (4);
    candidates << 60, 110, 170, 233;
    const Eigen::MatrixXf strengths = PitchTracker::pitchStrengthAllCandidates (frequencies, loudness, candidates);
    const auto starts = PitchTracker::candidateStartRows (frequencies, candidates);
    const Eigen::MatrixXf norms = PitchTracker::tailNorms (loudness);
    ASSERT_EQ (strengths.rows(), 4);
    ASSERT_EQ (strengths.cols(), 3);
    ASSERT_LT (starts[0], starts[3]);

    for (Eigen::Index j = 0; j < candidates.size(); ++j)
    {
        const auto start = starts[(size_t) j];
        Eigen::MatrixXf normalised = loudness.bottomRows (300 - start);
        for (Eigen::Index c = 0; c < 3; ++c)
            normalised.col (c) /= norms (start, c) == 0.0f ? std::numeric_limits<float>::infinity() : norms (start, c);

        const Eigen::VectorXf alone = PitchTracker::pitchStrengthOneCandidate (frequencies.tail (300 - start), normalised, candidates[j]);
        for (Eigen::Index c = 0; c < 3; ++c)
            EXPECT_NEAR (strengths (j, c), alone[c], 1.0e-5f) << j << ", " << c;
    }

    // Each frame's own pitch rates best, and candidates whose rows are silent rate 0.
    EXPECT_GT (strengths (1, 0), strengths (0, 0));
    EXPECT_GT (strengths (3, 1), strengths (2, 1));
    EXPECT_EQ (strengths (2, 2), 0.0f);
    EXPECT_EQ (strengths (3, 2), 0.0f);

    // The kernels are made once and kept: after ratings over a prefix of the axis and over
    // fewer candidates, the same rating again equals the first.
    PitchTracker::pitchStrengthAllCandidates (frequencies.head (150), loudness.topRows (150), candidates);
    PitchTracker::pitchStrengthAllCandidates (frequencies, loudness, candidates.head (2));
    const Eigen::MatrixXf again = PitchTracker::pitchStrengthAllCandidates (frequencies, loudness, candidates);
    ASSERT_EQ (again.rows(), 4);
    EXPECT_TRUE (again.cwiseEqual (strengths).all());
}
