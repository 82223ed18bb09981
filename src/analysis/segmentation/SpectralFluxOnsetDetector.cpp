#include "analysis/segmentation/SpectralFluxOnsetDetector.h"

#include "analysis/spectral/LogFilterbank.h"
#include "analysis/spectral/StftAnalyser.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vardel
{
namespace
{
    // Samples read between two looks at the exit request.
    constexpr size_t exitCheckInterval = 1 << 16;

    /** x extended by reflection without repeating the edge: pre values before, post after.
        A sequence too short to reflect that far is clamped at its ends. */
    std::vector<float> reflect (const std::vector<float>& x, int pre, int post)
    {
        const int n = (int) x.size();
        std::vector<float> extended;
        extended.reserve ((size_t) (n + pre + post));

        const auto at = [&] (int i) { return x[(size_t) std::clamp (i, 0, n - 1)]; };

        for (int i = pre; i >= 1; --i)
            extended.push_back (at (i));
        extended.insert (extended.end(), x.begin(), x.end());
        for (int i = 1; i <= post; ++i)
            extended.push_back (at (n - 1 - i));

        return extended;
    }
}

SpectralFluxOnsetDetector::SpectralFluxOnsetDetector (float sampleRateToUse)
    : sampleRate (sampleRateToUse)
{
}

void SpectralFluxOnsetDetector::setWindows (float preMaxSeconds, float postMaxSeconds, float preAvgSeconds,
                                            float postAvgSeconds, float combineSeconds)
{
    const auto frames = [this] (float seconds) { return (int) std::lround (seconds * sampleRate / (float) hopSize); };
    preMax = frames (preMaxSeconds);
    postMax = frames (postMaxSeconds);
    preAvg = frames (preAvgSeconds);
    postAvg = frames (postAvgSeconds);
    combineWidth = frames (combineSeconds);
}

std::vector<float> SpectralFluxOnsetDetector::maxFilterBands (std::vector<std::vector<float>> bandMatrix)
{
    bands = std::move (bandMatrix);
    numBands = (int) bands.size();
    numFrames = numBands > 0 ? (int) bands[0].size() : 0;

    std::vector<float> filtered ((size_t) numBands * (size_t) numFrames);

    // Reflected rows: band[-1] = band[1], band[numBands] = band[numBands - 2] (clamped when
    // there are fewer than two bands).
    const auto row = [this] (int b) -> const std::vector<float>&
    {
        if (b < 0)
            b = std::min (1, numBands - 1);
        else if (b >= numBands)
            b = std::max (0, numBands - 2);
        return bands[(size_t) b];
    };

    for (int b = 0; b < numBands; ++b)
    {
        const auto& lower = row (b - 1);
        const auto& centre = row (b);
        const auto& upper = row (b + 1);
        float* out = filtered.data() + (size_t) b * (size_t) numFrames;

        for (int f = 0; f < numFrames; ++f)
            out[f] = std::max ({ lower[(size_t) f], centre[(size_t) f], upper[(size_t) f] });
    }

    return filtered;
}

std::vector<float> SpectralFluxOnsetDetector::computeFlux (const std::vector<float>& filtered) const
{
    std::vector<float> flux ((size_t) numFrames, 0.0f);

    for (int f = lag; f < numFrames; ++f)
    {
        float sum = 0.0f;
        for (int b = 0; b < numBands; ++b)
        {
            const float d = bands[(size_t) b][(size_t) f] - filtered[(size_t) b * (size_t) numFrames + (size_t) (f - lag)];
            sum += (std::abs (d) + d) * 0.5f;
        }
        flux[(size_t) f] = sum;
    }

    return flux;
}

std::vector<float> SpectralFluxOnsetDetector::movingMaximum (std::vector<float> values) const
{
    if (values.empty())
        return values;

    const auto extended = reflect (values, preMax, postMax);
    const auto width = (size_t) (preMax + postMax + 1);

    for (size_t k = 0; k < values.size(); ++k)
        values[k] = *std::max_element (extended.begin() + (std::ptrdiff_t) k, extended.begin() + (std::ptrdiff_t) (k + width));

    return values;
}

float SpectralFluxOnsetDetector::medianAround (const std::vector<float>& values, int frame, std::vector<float>& window) const
{
    // Reflected at the ends as reflect() extends a sequence, read in place.
    const int n = (int) values.size();
    window.clear();
    for (int i = frame - preAvg; i <= frame + postAvg; ++i)
    {
        const int reflected = i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i);
        const float x = values[(size_t) std::clamp (reflected, 0, n - 1)];
        window.push_back (std::isnan (x) ? std::numeric_limits<float>::infinity() : x);
    }

    const auto middle = window.begin() + (std::ptrdiff_t) (window.size() / 2);
    std::nth_element (window.begin(), middle, window.end());
    return window.size() % 2 == 1 ? *middle : 0.5f * (*std::max_element (window.begin(), middle) + *middle);
}

std::vector<std::int32_t> SpectralFluxOnsetDetector::pickPeaks (std::vector<float> flux) const
{
    if (flux.empty())
        return { 0 };

    const auto [lowest, highest] = std::minmax_element (flux.begin(), flux.end());
    const float level = (*highest - *lowest) * 0.5f * threshold;
    const auto maxima = movingMaximum (flux);

    // A peak is the first frame of a local maximum of the flux that clears the median around it
    // by the level; a frame without a rise is never one, so silence gives none. The median follows
    // the flux between hits, where a mean would take in the neighbouring hits' own peaks and hide
    // a soft hit between loud ones. Only local maxima need it.
    std::vector<float> window;
    window.reserve ((size_t) (preAvg + postAvg + 1));
    const auto isPeak = [&] (int k)
    {
        const auto i = (size_t) k;
        return flux[i] > 0.0f && flux[i] == maxima[i] && (k == 0 || flux[i - 1] < flux[i])
               && maxima[i] >= medianAround (flux, k, window) + level;
    };

    // Each peak gives a boundary at its frame's centre, rounded to the hop, unless it lies within
    // combineWidth frames of the last peak taken (not of the last peak seen: a roll of hits must
    // not merge into one).
    const int centreInHops = (int) std::lround ((float) frameSize * 0.5f / (float) hopSize);
    std::vector<std::int32_t> boundaries { 0 };
    int lastTaken = 0;
    for (int k = 0; k < (int) flux.size(); ++k)
    {
        if (isPeak (k) && (boundaries.size() == 1 || k - lastTaken > combineWidth))
        {
            boundaries.push_back ((std::int32_t) ((k + centreInHops) * hopSize));
            lastTaken = k;
        }
    }

    return boundaries;
}

std::vector<std::int32_t> segmentBySpectralFlux (const std::vector<float>& signal, float sampleRate,
                                                 const std::array<float, 8>& coefficients)
{
    return segmentBySpectralFlux (signal.data(), signal.size(), sampleRate, coefficients);
}

std::vector<std::int32_t> segmentBySpectralFlux (const float* signal, size_t numSamples, float sampleRate,
                                                 const std::array<float, 8>& coefficients)
{
    const int length = (int) numSamples;
    constexpr int hop = 221;

    LogFilterbank filterbank (sampleRate);
    filterbank.init (30.0f, 17000.0f);

    StftAnalyser analyser (SpectralFluxOnsetDetector::frameSize, SpectralFluxOnsetDetector::frameSize, hop, 0, 0, (int) sampleRate);

    // Non-finite samples read as 0; a finite signal is read in place.
    std::vector<float> cleaned;
    const float* samples = signal;
    for (size_t first = 0; first < numSamples && samples == signal; first += exitCheckInterval)
    {
        if (juce::Thread::currentThreadShouldExit())
            return { 0 };

        const auto last = std::min (numSamples, first + exitCheckInterval);
        if (! std::all_of (signal + first, signal + last, [] (float s) { return std::isfinite (s); }))
        {
            cleaned.assign (signal, signal + numSamples);
            for (auto& s : cleaned)
                if (! std::isfinite (s))
                    s = 0.0f;
            samples = cleaned.data();
        }
    }

    // One frame at a time: a whole signal's spectra would not fit in memory for long sets.
    const int numFrames = (length + hop - 1) / hop;
    std::vector<std::vector<float>> bandMatrix ((size_t) filterbank.getNumBands(), std::vector<float> ((size_t) numFrames, 0.0f));

    for (int f = 0; f < numFrames; ++f)
    {
        if ((f & 63) == 0 && juce::Thread::currentThreadShouldExit())
            return { 0 };

        filterbank.processFrame (bandMatrix, analyser.transformColumn (samples, length, f * hop), f);
    }

    SpectralFluxOnsetDetector detector (sampleRate);
    const auto c = [&] (size_t i) { return coefficients[i]; };
    detector.setWindows (0.07f * c (0) + 0.03f, 0.07f * c (1) + 0.03f, 0.1f * c (2) + 0.1f,
                         0.105f * c (3) + 0.035f, 0.07f * c (4) + 0.03f);
    detector.threshold = 1.4f * c (7) + 0.1f;

    const auto filtered = detector.maxFilterBands (std::move (bandMatrix));
    auto boundaries = detector.pickPeaks (detector.computeFlux (filtered));

    // A boundary at a frame's centre can lie at or past the end of the signal.
    while (boundaries.size() > 1 && boundaries.back() >= length)
        boundaries.pop_back();

    return boundaries;
}
}
