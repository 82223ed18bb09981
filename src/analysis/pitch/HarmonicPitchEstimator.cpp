/*
 * Finds, for each analysis frame, the frequency and power of a pitch's partials by summing
 * spectral power at their predicted places. A PitchTracker first gives a pitch per time step; gaps
 * are filled with the median and the curve is read at the frame times. Each frame's spectrum is
 * then scored over a grid of fundamentals and inharmonicity coefficients, and the bins of the
 * winning pair are read out. Segments without enough pitch strength leave before the search with
 * zeros. The table, bins and sums are shared by all frames, so each frame overwrites them
 * completely before reading them.
 */
#include "analysis/pitch/HarmonicPitchEstimator.h"

#include "analysis/pitch/CurveInterpolation.h"
#include "analysis/pitch/PitchTracker.h"
#include "analysis/spectral/AnalysisSettings.h"
#include "analysis/spectral/StftAnalyser.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace vardel
{
namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** The first largest value of values[0 .. count) (a NaN first value stays) and its index. */
    std::pair<float, int> firstLargest (const float* values, int count)
    {
        // Index -1 marks an empty range, so it must not be used as a subscript unchecked.
        if (count <= 0)
            return { 0.0f, -1 };

        // The strict comparison keeps the earliest of equal values and passes over a later NaN,
        // since comparing with NaN is false.
        int index = 0;
        for (int i = 1; i < count; ++i)
            if (values[i] > values[index])
                index = i;

        return { values[index], index };
    }

    /** The FFT bin nearest to a frequency (given in bins), halves rounded up, clamped into
        0 .. lastBin. Adding the half in double is exact for every float, so this rounds as
        std::round does without its library call (the search makes a few million a second). */
    int binOf (float frequencyInBins, int lastBin)
    {
        // Without branches, so that a loop of them vectorises: a negative or NaN frequency
        // gives a shifted value below a half (or NaN), which the first choice makes 0.
        double shifted = (double) frequencyInBins + 0.5;
        // For example 2.5 becomes 3.0 and gives bin 3, while -4 becomes -3.5, fails the test and
        // gives bin 0.
        shifted = shifted >= 0.5 ? shifted : 0.0;
        shifted = shifted < (double) lastBin ? shifted : (double) lastBin;
        return (int) shifted;
    }
}

float HarmonicPitchEstimator::nanToNegativeInfinity (float value) noexcept
{
    return std::isnan (value) ? -infinity : value;
}

// Works in place. An even count averages the middle two, so 1, 3 and NaN become 1, 3 and 2.
void HarmonicPitchEstimator::replaceNanWithMedian (Eigen::VectorXf& values)
{
    std::vector<float> known;
    for (const float v : values)
        if (! std::isnan (v))
            known.push_back (v);

    // NaN has been left out above because it would break the ordering that std::sort requires.
    std::sort (known.begin(), known.end());

    const size_t m = known.size();
    float median = 0.0f;
    if (m % 2 == 1)
        median = known[m / 2];
    else if (m > 0)
        median = (known[m / 2 - 1] + known[m / 2]) * 0.5f;

    for (auto& v : values)
        if (std::isnan (v))
            v = median;
}

// A NaN value fails both comparisons and is therefore never listed.
std::vector<Eigen::Index> HarmonicPitchEstimator::findIndicesInRange (const Eigen::VectorXf& values, float low, float high)
{
    std::vector<Eigen::Index> indices;
    for (Eigen::Index i = 0; i < values.size(); ++i)
        if (low <= values[i] && values[i] <= high)
            indices.push_back (i);
    return indices;
}

// Takes one of two paths. With at least two queries inside the table, the ends are held here and
// the rest goes through interpolateLinearColumns; otherwise each query is worked out from its
// nearest row.
Eigen::VectorXf HarmonicPitchEstimator::interpolate (const Eigen::MatrixXf& table, const Eigen::VectorXf& queries)
{
    const auto n = table.rows();
    if (n == 0 || table.cols() < 2)
        return Eigen::VectorXf::Zero (queries.size());

    const Eigen::VectorXf x = table.col (0), y = table.col (1);
    const float first = x[0], last = x[n - 1];
    const auto inside = findIndicesInRange (queries, first, last);

    if (inside.size() >= 2)
    {
        // On this path a NaN query falls in none of the ranges below and stays NaN.
        Eigen::VectorXf values = Eigen::VectorXf::Constant (queries.size(), nan);
        for (const auto i : findIndicesInRange (queries, -infinity, first))
            values[i] = y[0];
        for (const auto i : findIndicesInRange (queries, last, infinity))
            values[i] = y[n - 1];

        // Queries equal to an end abscissa already have their value, and interpolateLinear would
        // give NaN at the last knot, so only strictly inner ones are passed on.
        std::vector<Eigen::Index> between;
        for (const auto i : inside)
            if (queries[i] > first && queries[i] < last)
                between.push_back (i);

        Eigen::VectorXf betweenQueries ((Eigen::Index) between.size());
        for (size_t k = 0; k < between.size(); ++k)
            betweenQueries[(Eigen::Index) k] = queries[between[k]];

        const Eigen::MatrixXf interpolated = interpolateLinearColumns (y, x, betweenQueries);
        for (size_t k = 0; k < between.size(); ++k)
            values[between[k]] = interpolated ((Eigen::Index) k, 0);

        return values;
    }

    Eigen::VectorXf values = Eigen::VectorXf::Zero (queries.size());
    for (Eigen::Index q = 0; q < queries.size(); ++q)
    {
        const float o = queries[q];

        // Finds the nearest row, the earlier one on a tie. For rows (0, 10) and (1, 20), query
        // 0.25 picks row 0 and gives 10 + 10 * 0.25 = 12.5.
        Eigen::Index w = 0;
        for (Eigen::Index r = 1; r < n; ++r)
            if (std::abs (x[r] - o) < std::abs (x[w] - o))
                w = r;

        if (o == x[w] || n == 1 || (o > x[w] && w == n - 1) || (o < x[w] && w == 0))
            values[q] = y[w];
        else if (o > x[w])
            values[q] = y[w] + (y[w + 1] - y[w]) / (x[w + 1] - x[w]) * (o - x[w]);
        else if (o < x[w])
            values[q] = y[w - 1] + (y[w] - y[w - 1]) / (x[w] - x[w - 1]) * (o - x[w - 1]);
        else
            throw std::runtime_error ("Not a valid case");
    }

    return values;
}

std::pair<Eigen::VectorXf, Eigen::VectorXi> HarmonicPitchEstimator::rowMaxWithIndex (const Eigen::MatrixXf& values)
{
    Eigen::VectorXf maxima (values.rows());
    Eigen::VectorXi columns (values.rows());

    for (Eigen::Index r = 0; r < values.rows(); ++r)
    {
        // A row of a column-major matrix is not contiguous, so it is copied for firstLargest to
        // walk by pointer.
        const Eigen::VectorXf row = values.row (r).transpose();
        std::tie (maxima[r], columns[r]) = firstLargest (row.data(), (int) row.size());
    }

    return { maxima, columns };
}

Eigen::MatrixXf HarmonicPitchEstimator::estimate (const std::vector<float>& samples, Eigen::VectorXi* inharmonicityIndices) const
{
    requireValidSampleRate (sampleRate, "HarmonicPitchEstimator");

    const int length = (int) samples.size();
    const int numFrames = length / hopSize + 1;
    const int numPartials = numHarmonics;
    // Only bins 0 to fftSize / 2 - 1 are used; partials above them are clamped to the last one by
    // binOf.
    const int numBins = fftSize / 2;
    const int lastBin = numBins - 1;

    Eigen::MatrixXf result = Eigen::MatrixXf::Zero (2 * numPartials, numFrames);
    Eigen::VectorXi chosenInharmonicity = Eigen::VectorXi::Zero (numFrames);
    // Each return goes through here, so the caller's index vector is filled on early exits too,
    // with zeros for frames not reached.
    const auto finish = [&]
    {
        if (inharmonicityIndices != nullptr)
            *inharmonicityIndices = chosenInharmonicity;
        return result;
    };

    StftAnalyser analyser (frameSize, fftSize, hopSize, 3, 0, (int) sampleRate);

    float windowSum = 0.0f;
    for (const float w : analyser.windowColumn)
        windowSum += w;
    const float windowPower = windowSum * windowSum;

    // The frames below are the columns processMatrix gives for this many samples; the coarse
    // pitch is read at each frame's centre.
    analyser.lastInputLength = length;
    const Eigen::VectorXf frameTimes = analyser.getFrameTimes();
    const Eigen::VectorXf frequencies = analyser.getFrequencies (1).head (numBins);

    // The steps are 0.1 Hz and 0.00005. Index 0 of the coefficients must stay exactly zero, as it
    // is the purely harmonic series the others are compared with.
    const Eigen::VectorXf offsets = Eigen::VectorXf::LinSpaced (numCandidates, -5.0f, 5.0f);
    const Eigen::VectorXf inharmonicities = Eigen::VectorXf::LinSpaced (numInharmonicities, 0.0f, 0.001f);

    PitchTracker tracker (sampleRate, (float) hopSize / sampleRate, trackerCandidateStepOctaves, trackerErbStep,
                          trackerWindowOverlap, trackerStrengthThreshold);
    auto [pitch, strength] = tracker.track (samples);
    if (juce::Thread::currentThreadShouldExit())
        return finish();

    // Read only after track, which sets the times for this signal.
    const Eigen::VectorXf trackTimes = tracker.times;
    replaceNanWithMedian (pitch);
    // An unrated step must lose against every real strength, and a NaN would make the maximum
    // below unreliable.
    strength = strength.unaryExpr ([] (float v) { return nanToNegativeInfinity (v); });

    if (! (strength.maxCoeff() > voicingThreshold))
        return finish();

    Eigen::MatrixXf table (trackTimes.size(), 2);
    table << trackTimes, pitch;
    const Eigen::VectorXf coarsePitch = interpolate (table, frameTimes);

    // Partial h of series b lies at h * sqrt(1 + h^2 B_b) times the fundamental.
    const Eigen::VectorXf harmonics = Eigen::VectorXf::LinSpaced (numPartials, 1.0f, (float) numPartials);
    // One column per series, so the search can walk a series' factors contiguously. Partial 20
    // with B = 0.001 lies at 20 * sqrt(1.4), about 23.66 times the fundamental.
    Eigen::MatrixXf partialFactors (numPartials, numInharmonicities);
    for (int b = 0; b < numInharmonicities; ++b)
        for (int h = 0; h < numPartials; ++h)
            partialFactors (h, b) = harmonics[h] * std::sqrt (1.0f + harmonics[h] * harmonics[h] * inharmonicities[b]);

    const float binsPerHz = 1.0f / analyser.getBinWidth();
    std::vector<float> power ((size_t) numBins);
    std::vector<int> bins ((size_t) numPartials);
    Eigen::MatrixXf sums (numCandidates, numInharmonicities);
    Eigen::VectorXf scores (numInharmonicities);

    for (int j = 0; j < numFrames; ++j)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        const float* magnitudes = analyser.transformColumn (samples.data(), length, j * hopSize);
        for (int k = 0; k < numBins; ++k)
            power[(size_t) k] = magnitudes[k] * magnitudes[k] / windowPower;

        // Must compute the bin exactly as the search loop does, so that the partials reported are
        // those whose power was summed.
        const auto binFor = [&] (int candidate, int partial, int series)
        {
            const float fundamental = coarsePitch[j] + offsets[candidate];
            return binOf (fundamental * partialFactors (partial, series) * binsPerHz, lastBin);
        };

        for (int b = 0; b < numInharmonicities; ++b)
        {
            const float* factors = partialFactors.col (b).data();
            for (int i = 0; i < numCandidates; ++i)
            {
                // The bins first, in a loop of their own that vectorises, then their sum.
                const float fundamental = coarsePitch[j] + offsets[i];
                for (int h = 0; h < numPartials; ++h)
                    bins[(size_t) h] = binOf (fundamental * factors[h] * binsPerHz, lastBin);

                // Partials clamped to the same end bin each add its power again.
                float sum = 0.0f;
                for (int h = 0; h < numPartials; ++h)
                    sum += power[(size_t) bins[(size_t) h]];
                sums (i, b) = sum;
            }

            // A series is judged by its best fundamental alone.
            scores[b] = firstLargest (sums.col (b).data(), numCandidates).first;
        }

        // Equal scores favour the smaller coefficient. If scores[0] is 1.00, a best of 1.008 falls
        // back to series 0 and 1.02 is kept. In a silent frame the ratio is NaN, but the index is
        // already 0.
        auto [best, series] = firstLargest (scores.data(), numInharmonicities);
        // A stretched series must gather more than 1 % more than the harmonic one.
        if ((best - scores[0]) / scores[0] <= 0.01f)
            series = 0;

        // The candidate is looked up again because the series may just have been reset to 0. On a
        // tie the lowest fundamental wins.
        const float* seriesSums = sums.col (series).data();
        const float largest = firstLargest (seriesSums, numCandidates).first;
        int candidate = 0;
        for (int i = 0; i < numCandidates; ++i)
        {
            if (seriesSums[i] == largest)
            {
                candidate = i;
                break;
            }
        }

        for (int h = 0; h < numPartials; ++h)
        {
            // The reported frequency is that of the bin, not the predicted position of the
            // partial.
            const int bin = binFor (candidate, h, series);
            result (h, j) = frequencies[bin];
            result (numPartials + h, j) = power[(size_t) bin];
        }
        chosenInharmonicity[j] = series;
    }

    return finish();
}
}
