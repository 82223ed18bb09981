// The rating of pitch candidates by a prime-harmonic kernel, for one analysis window.

#include "analysis/pitch/PitchTracker.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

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

namespace
{
    /** Every candidate's kernel over the rows from the first candidate's start row, zero above
        its own start, for one frequency axis and candidate list. */
    struct CandidateKernels
    {
        Eigen::VectorXf frequencies, candidates;
        std::vector<Eigen::Index> startRows;
        Eigen::MatrixXf kernels;
        std::vector<bool> unrated;
    };

    bool sameValues (const Eigen::VectorXf& a, const Eigen::VectorXf& b)
    {
        return a.size() == b.size() && a == b;
    }

    /** Null when the calling thread was asked to exit while the kernels were made. */
    std::shared_ptr<const CandidateKernels> makeKernels (const Eigen::VectorXf& frequencies, const Eigen::VectorXf& candidates)
    {
        auto made = std::make_shared<CandidateKernels>();
        made->frequencies = frequencies;
        made->candidates = candidates;
        made->startRows = PitchTracker::candidateStartRows (frequencies, candidates);

        const auto numRows = frequencies.size();
        const auto first = made->startRows.front();
        made->kernels = Eigen::MatrixXf::Zero (candidates.size(), numRows - first);
        made->unrated.assign ((size_t) candidates.size(), false);

        for (Eigen::Index j = 0; j < candidates.size(); ++j)
        {
            if (juce::Thread::currentThreadShouldExit())
                return nullptr;

            const auto start = made->startRows[(size_t) j];
            const Eigen::VectorXf kernel = PitchTracker::harmonicKernel (frequencies.tail (numRows - start), candidates[j]);
            if (kernel.size() == 0)
                made->unrated[(size_t) j] = true;
            else
                made->kernels.row (j).tail (numRows - start) = kernel.transpose();
        }

        return made;
    }

    /** The kernels of the axis and candidates, made once: a tracker's windows rate the same
        candidates over the same frequencies in every signal, and the kernels' cosines cost
        more than the rating of a short signal. The last few sets are kept. */
    std::shared_ptr<const CandidateKernels> kernelsFor (const Eigen::VectorXf& frequencies, const Eigen::VectorXf& candidates)
    {
        static std::mutex lock;
        static std::deque<std::shared_ptr<const CandidateKernels>> kept;
        constexpr size_t maximumKept = 16;

        {
            const std::lock_guard<std::mutex> guard (lock);
            for (const auto& entry : kept)
                if (sameValues (entry->frequencies, frequencies) && sameValues (entry->candidates, candidates))
                    return entry;
        }

        auto made = makeKernels (frequencies, candidates);
        if (made == nullptr)
            return nullptr;

        const std::lock_guard<std::mutex> guard (lock);
        kept.push_back (made);
        if (kept.size() > maximumKept)
            kept.pop_front();
        return made;
    }
}

Eigen::MatrixXf PitchTracker::pitchStrengthAllCandidates (const Eigen::VectorXf& frequencies, const Eigen::MatrixXf& loudness,
                                                          const Eigen::VectorXf& candidateList)
{
    const auto numRows = loudness.rows();
    const auto numFrames = loudness.cols();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    if (numRows == 0 || frequencies.size() != numRows || candidateList.size() == 0)
        return Eigen::MatrixXf::Constant (candidateList.size(), numFrames, nan);

    const auto made = kernelsFor (frequencies, candidateList);
    if (made == nullptr)
        return Eigen::MatrixXf::Zero (candidateList.size(), numFrames);

    const auto& startRows = made->startRows;
    const auto first = startRows.front();
    const Eigen::MatrixXf norms = tailNorms (loudness);

    // One product rates every frame; each rating is then divided by the norm of its
    // candidate's rows. In blocks of frames, so that a long signal's product still stops soon
    // when asked to.
    constexpr Eigen::Index framesPerBlock = 128;
    Eigen::MatrixXf strengths (candidateList.size(), numFrames);
    for (Eigen::Index c = 0; c < numFrames; c += framesPerBlock)
    {
        if (juce::Thread::currentThreadShouldExit())
            return Eigen::MatrixXf::Zero (candidateList.size(), numFrames);

        const auto count = std::min (framesPerBlock, numFrames - c);
        strengths.middleCols (c, count).noalias() = made->kernels * loudness.bottomRows (numRows - first).middleCols (c, count);
    }
    for (Eigen::Index c = 0; c < numFrames; ++c)
    {
        for (Eigen::Index j = 0; j < candidateList.size(); ++j)
        {
            const float norm = norms (startRows[(size_t) j], c);
            strengths (j, c) = made->unrated[(size_t) j] ? nan : strengths (j, c) / (norm == 0.0f ? std::numeric_limits<float>::infinity() : norm);
        }
    }

    return strengths;
}

Eigen::VectorXf PitchTracker::pitchStrengthOneCandidate (const Eigen::VectorXf& frequencies, const Eigen::MatrixXf& normalisedLoudness,
                                                         float candidate)
{
    const Eigen::VectorXf kernel = harmonicKernel (frequencies, candidate);
    if (kernel.size() == 0)
        return Eigen::VectorXf::Constant (normalisedLoudness.cols(), std::numeric_limits<float>::quiet_NaN());

    return (kernel.transpose() * normalisedLoudness).transpose();
}

Eigen::VectorXf PitchTracker::harmonicKernel (const Eigen::VectorXf& frequencies, float candidate)
{
    const float ratio = frequencies.size() > 0 ? frequencies[frequencies.size() - 1] / candidate : std::numeric_limits<float>::quiet_NaN();
    const double harmonics = std::floor ((double) ratio - 0.75);
    if (! std::isfinite (harmonics) || harmonics == 0.0)
        return {};

    const int n = (int) std::clamp (harmonics, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());

    const Eigen::VectorXf q = frequencies / candidate;
    Eigen::VectorXf lobes (q.size());
    for (Eigen::Index i = 0; i < q.size(); ++i)
        lobes[i] = std::cos (6.2831855f * q[i]);

    const auto numbers = harmonicNumbers (n);
    const int top = numbers.back();
    std::vector<char> isHarmonic ((size_t) top + 2, 0);
    for (const int h : numbers)
        isHarmonic[(size_t) h] = 1;

    // A harmonic's main lobe takes the bins within a quarter of it, its side lobes add half of
    // the bins within three quarters: only the two whole numbers around q can reach a bin.
    Eigen::VectorXf kernel = Eigen::VectorXf::Zero (q.size());
    for (Eigen::Index i = 0; i < q.size(); ++i)
    {
        const float below = std::floor (q[i]);
        if (! (below >= 0.0f && below <= (float) top))
            continue;

        for (int h = (int) below; h <= (int) below + 1; ++h)
        {
            if (! isHarmonic[(size_t) h])
                continue;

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
    return kernel / std::sqrt (positiveEnergy);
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
    if (n < 3)
        return numbers;

    // A sieve of Eratosthenes over the odd numbers up to n.
    std::vector<char> composite ((size_t) n + 1, 0);
    for (int i = 3; i <= n; i += 2)
    {
        if (composite[(size_t) i])
            continue;

        numbers.push_back (i);
        for (long long m = (long long) i * i; m <= n; m += 2 * i)
            composite[(size_t) m] = 1;
    }

    return numbers;
}
}
