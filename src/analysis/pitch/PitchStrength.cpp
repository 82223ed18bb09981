// The rating of pitch candidates by a prime-harmonic kernel, for one analysis window.

#include "analysis/pitch/PitchTracker.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace vardel
{
std::vector<Eigen::Index> PitchTracker::candidateStartRows (const Eigen::VectorXf& frequencies, const Eigen::VectorXf& candidateList)
{
    std::vector<Eigen::Index> rows ((size_t) candidateList.size());
    Eigen::Index k = 0;

    for (Eigen::Index j = 0; j < candidateList.size(); ++j)
    {
        for (Eigen::Index i = k; i < frequencies.size(); ++i)
        {
            if (frequencies[i] > 0.25f * candidateList[j])
            {
                k = i;
                break;
            }
        }

        rows[(size_t) j] = k;
    }

    return rows;
}

Eigen::MatrixXf PitchTracker::pitchStrengthAllCandidates (const Eigen::VectorXf& frequencies, const Eigen::MatrixXf& loudness,
                                                          const Eigen::VectorXf& candidateList)
{
    const auto numRows = loudness.rows();
    const auto numFrames = loudness.cols();

    if (numRows == 0 || frequencies.size() != numRows)
        return Eigen::MatrixXf::Constant (candidateList.size(), numFrames, std::numeric_limits<float>::quiet_NaN());

    Eigen::MatrixXf strengths = Eigen::MatrixXf::Zero (candidateList.size(), numFrames);
    const auto startRows = candidateStartRows (frequencies, candidateList);
    const Eigen::MatrixXf norms = tailNorms (loudness);

    // Candidates that start on the same row share their normalised loudness.
    Eigen::MatrixXf normalised;
    Eigen::Index normalisedFrom = -1;

    for (Eigen::Index j = 0; j < candidateList.size(); ++j)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        const auto start = startRows[(size_t) j];
        if (start != normalisedFrom)
        {
            normalised = loudness.bottomRows (numRows - start);
            for (Eigen::Index c = 0; c < numFrames; ++c)
            {
                const float norm = norms (start, c) == 0.0f ? std::numeric_limits<float>::infinity() : norms (start, c);
                normalised.col (c) /= norm;
            }
            normalisedFrom = start;
        }

        strengths.row (j) = pitchStrengthOneCandidate (frequencies.tail (numRows - start), normalised, candidateList[j]).transpose();
    }

    return strengths;
}

Eigen::VectorXf PitchTracker::pitchStrengthOneCandidate (const Eigen::VectorXf& frequencies, const Eigen::MatrixXf& normalisedLoudness,
                                                         float candidate)
{
    const auto numFrames = normalisedLoudness.cols();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const float ratio = frequencies.size() > 0 ? frequencies[frequencies.size() - 1] / candidate : nan;
    const double harmonics = std::floor ((double) ratio - 0.75);
    if (! std::isfinite (harmonics) || harmonics == 0.0)
        return Eigen::VectorXf::Constant (numFrames, nan);

    const int n = (int) std::clamp (harmonics, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());

    const Eigen::VectorXf q = frequencies / candidate;
    Eigen::VectorXf lobes (q.size());
    for (Eigen::Index i = 0; i < q.size(); ++i)
        lobes[i] = std::cos (6.2831855f * q[i]);

    Eigen::VectorXf kernel = Eigen::VectorXf::Zero (q.size());
    for (const int h : harmonicNumbers (n))
    {
        for (Eigen::Index i = 0; i < q.size(); ++i)
        {
            const float a = std::abs (q[i] - (float) h);
            if (a < 0.25f)
                kernel[i] = lobes[i];
            else if (a > 0.25f && a < 0.75f)
                kernel[i] += lobes[i] / 2.0f;
        }
    }

    float positiveEnergy = 0.0f;
    for (Eigen::Index i = 0; i < kernel.size(); ++i)
    {
        kernel[i] *= std::sqrt (1.0f / frequencies[i]);
        if (kernel[i] > 0.0f)
            positiveEnergy += kernel[i] * kernel[i];
    }
    kernel /= std::sqrt (positiveEnergy);

    Eigen::VectorXf strengths (numFrames);
    for (Eigen::Index c = 0; c < numFrames; ++c)
        strengths[c] = kernel.dot (normalisedLoudness.col (c));

    return strengths;
}

Eigen::MatrixXf PitchTracker::tailNorms (const Eigen::MatrixXf& loudness)
{
    Eigen::MatrixXf norms (loudness.rows(), loudness.cols());

    for (Eigen::Index c = 0; c < loudness.cols(); ++c)
    {
        float sum = 0.0f;
        for (Eigen::Index r = loudness.rows() - 1; r >= 0; --r)
        {
            sum += loudness (r, c) * loudness (r, c);
            norms (r, c) = sum;
        }
    }

    return norms.cwiseSqrt();
}

std::vector<int> PitchTracker::harmonicNumbers (int n)
{
    std::vector<int> numbers { 1, 2 };

    for (int i = 3; i <= n; ++i)
    {
        bool prime = true;
        for (int d = 2; d < i && prime; ++d)
            prime = i % d != 0;

        if (prime)
            numbers.push_back (i);
    }

    return numbers;
}
}
