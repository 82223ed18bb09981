/*
 * Rates a logarithmic grid of pitch candidates against the spectrum at several window lengths and
 * refines the best one at each time step. The constructor fixes the candidates, the power-of-two
 * windows, each candidate's position among them and the frequency axis. For each window, track
 * selects the candidates near it, has rateWindow rate them and adds the weighted ratings into one
 * matrix, which refinePitch turns into pitch and strength. Window and candidate numbers passed
 * between the methods count from 1, so each array access subtracts one. NaN means "not rated"
 * until refinePitch resolves it.
 */
#include "analysis/pitch/PitchTracker.h"

#include "analysis/pitch/CurveInterpolation.h"
#include "analysis/spectral/AnalysisSettings.h"
#include "analysis/spectral/StftAnalyser.h"

#include <juce_core/juce_core.h>

#include <Eigen/QR>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace vardel
{
namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // erbsToHz is the inverse and repeats these constants, so both must change together. 1000 Hz
    // gives 6.44 * (log2(1229) - 7.84), about 15.6.
    float hzToErbs (float hz)
    {
        return 6.44f * (std::log2 (229.0f + hz) - 7.84f);
    }

    void requirePositive (float value, const char* name)
    {
        // The finiteness test is needed as well, because NaN passes the comparison with zero.
        if (! std::isfinite (value) || value <= 0.0f)
            throw std::invalid_argument (std::string ("PitchTracker: ") + name + " must be finite and positive");
    }
}

Eigen::VectorXf erbsToHz (const Eigen::VectorXf& erbs)
{
    Eigen::VectorXf hz (erbs.size());
    for (Eigen::Index i = 0; i < erbs.size(); ++i)
        hz[i] = std::exp2 (erbs[i] / 6.44f + 7.84f) - 229.0f;
    return hz;
}

PitchTracker::PitchTracker (float sampleRateToUse, float hopSecondsToUse, float candidateStepOctavesToUse, float erbStepToUse,
                            float windowOverlapToUse, float strengthThresholdToUse)
    : sampleRate (sampleRateToUse),
      hopSeconds (hopSecondsToUse),
      candidateStepOctaves (candidateStepOctavesToUse),
      erbStep (erbStepToUse),
      windowOverlap (windowOverlapToUse),
      strengthThreshold (strengthThresholdToUse)
{
    // The checks come first because the values are divisors or logarithm arguments below.
    requireValidSampleRate (sampleRate, "PitchTracker");
    requirePositive (hopSeconds, "hopSeconds");
    requirePositive (candidateStepOctaves, "candidateStepOctaves");
    requirePositive (erbStep, "erbStep");
    if (! std::isfinite (windowOverlap) || windowOverlap >= 1.0f)
        throw std::invalid_argument ("PitchTracker: windowOverlap must be finite and below 1");

    // Truncation keeps the grid from passing 500 Hz. Candidates ascend by a constant ratio, and
    // the selection code relies on that order.
    const int numCandidates = (int) ((std::log2 (500.0f) - std::log2 (minPitch)) / candidateStepOctaves) + 1;
    Eigen::VectorXf log2Candidates (numCandidates);
    candidates.resize (numCandidates);
    for (int i = 0; i < numCandidates; ++i)
    {
        log2Candidates[i] = std::log2 (minPitch) + (float) i * candidateStepOctaves;
        candidates[i] = std::exp2 (log2Candidates[i]);
    }

    // The exponent of the power of two nearest, in octaves, to eight periods of the pitch. At 48
    // kHz, 100 Hz needs 3840 samples, log2 is 11.9, and the window is 4096.
    const int largest = (int) std::round (std::log2 (sampleRate * 8.0f / minPitch));
    const int smallest = (int) std::round (std::log2 (sampleRate * 8.0f / maxPitch));
    if (smallest < 1)
        throw std::invalid_argument ("PitchTracker: sampleRate too low for windows of at least two samples");

    // Longest first: window 1 serves the lowest pitches and each next one is half as long.
    windowSizes.resize (largest - smallest + 1);
    for (int w = 0; w < windowSizes.size(); ++w)
        windowSizes[w] = std::exp2 ((float) (largest - w));

    // A candidate whose eight periods fill window 1 has position 1, and each octave up adds 1.
    // With 8192 samples at 48 kHz that is 46.875 Hz, so 93.75 Hz has position 2.
    const float optimalPitch = sampleRate * 8.0f / windowSizes[0];
    windowPositions = log2Candidates.array() - std::log2 (optimalPitch) + 1.0f;

    // The axis starts at a quarter of the lowest candidate because harmonicKernel is zero below
    // that.
    const float lo = hzToErbs (0.25f * candidates[0]);
    const float hi = hzToErbs (0.5f * sampleRate);
    // LinSpaced hits both ends, so the actual spacing can be slightly wider than erbStep.
    const int count = (int) ((hi - lo) / erbStep) + 1;
    erbFrequencies = erbsToHz (Eigen::VectorXf::LinSpaced (count, lo, hi));
}

PitchTracker::Result PitchTracker::track (const std::vector<float>& signal)
{
    const auto length = (float) signal.size();
    const int numSteps = (int) ((length / sampleRate) / hopSeconds + 1.0f);
    // The steps are stretched to end on the signal's end: 1 s with a hop of 0.3 s gives four steps
    // at 0, 0.333, 0.667 and 1. rateWindow reads times, so it must be set before the loop.
    times = Eigen::VectorXf::LinSpaced (numSteps, 0.0f, length / sampleRate);

    Eigen::MatrixXf strengths = Eigen::MatrixXf::Zero (candidates.size(), numSteps);

    for (int i = 1; i <= (int) windowSizes.size(); ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return { Eigen::VectorXf::Constant (numSteps, nan), Eigen::VectorXf::Constant (numSteps, nan) };

        // selected holds candidate numbers, whereas partial holds positions within selected.
        const auto [selected, partial] = selectCandidates (i);
        const Eigen::MatrixXf rated = rateWindow (i, signal, selected);

        Eigen::VectorXf weights = Eigen::VectorXf::Ones ((Eigen::Index) selected.size());
        // The weights of two neighbouring windows add up to 1: a candidate at position 2.3 gets
        // 0.7 from window 2 and 0.3 from window 3.
        for (const int r : partial)
            weights[r - 1] = 1.0f - std::abs (windowPositions[selected[(size_t) r - 1] - 1] - (float) i);

        // A NaN rating from either window makes the sum NaN, and refinePitch then passes over that
        // candidate at that step.
        for (Eigen::Index t = 0; t < numSteps; ++t)
            for (size_t r = 0; r < selected.size(); ++r)
                strengths (selected[r] - 1, t) += weights[(Eigen::Index) r] * rated ((Eigen::Index) r, t);
    }

    return refinePitch (std::move (strengths));
}

Eigen::MatrixXf PitchTracker::rateWindow (int window, const std::vector<float>& signal, const std::vector<int>& selected)
{
    const float size = windowSizes[window - 1];
    // At the overlap's hop alone the long windows of low pitches rate frames 68 and 137 ms apart
    // (at 48 kHz), and a pitch change between two of them is read where their blend crosses.
    const float overlapHop = std::round ((1.0f - windowOverlap) * size);
    // The lower limit of one sample keeps the analyser advancing when the rounded hop would be
    // zero.
    const float hop = std::max (std::min (overlapHop, std::round (maxFrameHopSeconds * sampleRate)), 1.0f);
    const auto padding = (Eigen::Index) (size / 2.0f);

    // The padding in front puts frame k's centre on sample k * hop of the signal, so the frame
    // times are moved back by it; a hop of zeros behind lets a frame centre pass the last step.
    Eigen::VectorXf padded = Eigen::VectorXf::Zero (padding + (Eigen::Index) signal.size() + (Eigen::Index) hop);
    std::copy (signal.begin(), signal.end(), padded.data() + padding);

    // Each step of a long signal takes a while: a thread asked to exit stops between them.
    const auto stopped = [] { return juce::Thread::currentThreadShouldExit(); };
    const auto unrated = [this, &selected] { return Eigen::MatrixXf::Constant ((Eigen::Index) selected.size(), times.size(), nan); };

    StftAnalyser analyser ((int) size, (int) size, (int) hop, 0, 0, (int) sampleRate);
    Eigen::MatrixXf spectra = analyser.processMatrix (std::move (padded));
    const Eigen::VectorXf frequencies = analyser.getFrequencies (1);
    const Eigen::VectorXf frameTimes = analyser.getFrameTimes().array() - (float) padding / sampleRate;
    if (stopped())
        return unrated();

    const Eigen::VectorXf loudnessFrequencies = selectErbFrequencies (selected);
    Eigen::MatrixXf loudness = interpolateSpectrumColumns (std::move (spectra), frequencies, loudnessFrequencies);
    if (stopped())
        return unrated();
    // The square root follows the interpolation, whose extrapolated values can be negative; those
    // and NaN become 0.
    loudness = loudness.unaryExpr ([] (float v) { return v > 0.0f ? std::sqrt (v) : 0.0f; });

    Eigen::VectorXf windowCandidates ((Eigen::Index) selected.size());
    for (size_t r = 0; r < selected.size(); ++r)
        windowCandidates[(Eigen::Index) r] = candidates[selected[r] - 1];

    const Eigen::MatrixXf rated = pitchStrengthAllCandidates (loudnessFrequencies, loudness, windowCandidates);

    // A single rating cannot be interpolated over time, so it counts as unrated.
    if (rated.size() <= 1 || stopped())
        return unrated();

    // The interpolation runs down columns, so frames become rows and the result is turned back to
    // candidates by steps. Steps outside the frame times become NaN.
    return interpolateLinearColumns (rated.transpose(), frameTimes, times).transpose();
}

std::pair<std::vector<int>, std::vector<int>> PitchTracker::selectCandidates (int window) const
{
    const auto& d = windowPositions;
    const int numWindows = (int) windowSizes.size();
    const auto position = (float) window;
    std::vector<int> selected, partial;

    for (Eigen::Index c = 0; c < candidates.size(); ++c)
    {
        // Inner windows take candidates less than one octave away. The first also takes all those
        // below it and the last all those above, so that no candidate is left without a window.
        bool take;
        if (numWindows == 1)
            take = true;
        else if (window == numWindows)
            take = d[c] - position > -1.0f;
        else if (window == 1)
            take = d[c] - 1.0f < 1.0f;
        else
            take = std::abs (d[c] - position) < 1.0f;

        if (take)
            selected.push_back ((int) c + 1);
    }

    if (numWindows == 1)
        return { selected, partial };

    // Candidates beyond the first or last window's own position have no neighbour to share with
    // and keep full weight. Inner windows share all of theirs.
    for (size_t r = 0; r < selected.size(); ++r)
    {
        const float offset = d[selected[r] - 1] - position;
        if ((window == numWindows && offset < 0.0f) || (window == 1 && offset > 0.0f) || (window != 1 && window != numWindows))
            partial.push_back ((int) r + 1);
    }

    return { selected, partial };
}

Eigen::VectorXf PitchTracker::selectErbFrequencies (const std::vector<int>& selected) const
{
    if (selected.empty())
        return {};

    // The candidates ascend, so the first selected one is the lowest and its quarter bounds what
    // any of them needs.
    const float quarter = candidates[selected.front() - 1] / 4.0f;
    for (Eigen::Index i = 0; i < erbFrequencies.size(); ++i)
        if (erbFrequencies[i] > quarter)
            return erbFrequencies.tail (erbFrequencies.size() - i);

    return {};
}

PitchTracker::Result PitchTracker::refinePitch (Eigen::MatrixXf strengths) const
{
    const auto numCandidates = strengths.rows();
    const auto numSteps = strengths.cols();
    Eigen::VectorXf pitch = Eigen::VectorXf::Constant (numSteps, nan);
    Eigen::VectorXf strength = Eigen::VectorXf::Constant (numSteps, nan);

    for (Eigen::Index t = 0; t < numSteps; ++t)
    {
        // NaN never wins, and of equal strengths the lower candidate is kept.
        Eigen::Index best = 0;
        float bestValue = nan;
        for (Eigen::Index r = 0; r < numCandidates; ++r)
        {
            const float value = strengths (r, t);
            if (! std::isnan (value) && (std::isnan (bestValue) || value > bestValue))
            {
                best = r;
                bestValue = value;
            }
        }

        // A step that no candidate rated has no strength, and must not pass a threshold.
        if (std::isnan (bestValue))
            bestValue = 0.0f;

        // The strength is recorded even below the threshold; only the pitch then stays NaN.
        strength[t] = bestValue;
        if (bestValue < strengthThreshold)
            continue;

        // A candidate at either end lacks a neighbour for the parabola, so it is used unrefined.
        if (best == 0 || best == numCandidates - 1)
        {
            pitch[t] = candidates[best];
            continue;
        }

        // The parabola is fitted over relative period, with the middle point at x = 0. For a step
        // of 0.0208 octaves the points are about 0.091, 0 and -0.090.
        const Eigen::Vector3f periods = candidates.segment (best - 1, 3).cwiseInverse();
        const Eigen::VectorXf x = (periods.array() / periods[1] - 1.0f) * 6.2831855f;
        const Eigen::VectorXf c = polyfit (x, strengths.block (best - 1, t, 3, 1), 2);

        const float lo = std::log2 (candidates[best - 1]);
        const float hi = std::log2 (candidates[best + 1]);
        // The grid step is 1/1200 octave, one cent. Neighbours 0.0416 octaves apart give 50
        // points.
        const int count = (int) ((hi - lo) / 0.00083333335f + 1.0f);
        const Eigen::VectorXf grid = Eigen::VectorXf::LinSpaced (count, lo, hi);

        Eigen::Index chosen = 0;
        float chosenValue = nan;
        for (Eigen::Index g = 0; g < count; ++g)
        {
            const float period = 1.0f / std::exp2 (grid[g]);
            const float xg = (period / periods[1] - 1.0f) * 2.0f * 3.1415927f;
            float value;
            if (xg * xg <= 1.0f)
            {
                value = (c[2] * xg + c[1]) * xg + c[0];
            }
            else
            {
                // The same polynomial in powers of 1 / x, which keeps the intermediate terms small
                // when x exceeds 1 in size.
                const float r = 1.0f / xg;
                value = ((c[0] * r + c[1]) * r + c[2]) * (xg * xg);
            }

            // The first point is taken unconditionally because nothing compares greater than the
            // initial NaN.
            if (g == 0 || value > chosenValue)
            {
                chosen = g;
                chosenValue = value;
            }
        }

        // A NaN neighbour makes the whole parabola NaN, which ends as strength 0.
        strength[t] = std::isnan (chosenValue) ? 0.0f : chosenValue;
        // The chosen index counts cents above the lower neighbour: 25 multiplies its frequency by
        // 2^(25 / 1200), about 1.0145.
        pitch[t] = std::exp2 (lo + (float) chosen / 12.0f / 100.0f);
    }

    return { pitch, strength };
}

// Coefficients come back lowest power first, as refinePitch reads them. Three distinct points with
// degree 2 are met up to rounding; more points give the least-squares fit.
Eigen::VectorXf PitchTracker::polyfit (const Eigen::VectorXf& x, const Eigen::VectorXf& y, int degree)
{
    Eigen::MatrixXf vandermonde (x.size(), degree + 1);
    for (Eigen::Index r = 0; r < x.size(); ++r)
    {
        float power = 1.0f;
        for (int d = 0; d <= degree; ++d)
        {
            vandermonde (r, d) = power;
            power *= x[r];
        }
    }

    return Eigen::HouseholderQR<Eigen::MatrixXf> (vandermonde).solve (y);
}
}
