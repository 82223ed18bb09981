/*
 * Turns samples into frames of band values on a hearing-based frequency scale. prepare derives the
 * hop, window, transform and band centres from the rate and empties the weight matrices. process
 * ear-weights the signal, pads its front by the window's delay, takes one power spectrum per hop
 * and sums it through the weights. These are built by the first process that has a full frame and
 * then kept, so centres or an FFT size changed by hand afterwards would not reach them until
 * prepare, which itself recomputes both.
 */
#include "analysis/spectral/ErbAnalyser.h"

#include "analysis/spectral/AnalysisSettings.h"
#include "analysis/spectral/MagnitudeSpectrum.h"
#include "analysis/spectral/SpectrogramPainter.h"

#include <cmath>
#include <stdexcept>

namespace vardel
{
namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float erbRateScale = 228.83292f; // 1000 / 4.37

    // At 1000 Hz this is 24.7 * 5.37, about 132.6 Hz.
    float erbOf (float frequency)
    {
        return 24.7f * (4.37f * frequency / 1000.0f + 1.0f);
    }
}

ErbAnalyser::ErbAnalyser()
{
    // Centres for the full range, until prepare replaces them with ones that fit the rate.
    centreFrequencies = spaceCentreFrequencies (minFrequency, maxFrequency, numBands);
}

std::vector<float> ErbAnalyser::spaceCentreFrequencies (float lowest, float highest, int count)
{
    std::vector<float> centres ((size_t) std::max (count, 0));
    // span is negative, so t = 0 gives the highest centre and the list is filled from its end,
    // leaving it ascending. The steps are equal in log (f + erbRateScale): three centres from 30
    // to 16000 Hz put the middle one near 1821 Hz. A count of 1 gives the highest.
    const float span = std::log (lowest + erbRateScale) - std::log (highest + erbRateScale);

    for (int t = 0; t < count; ++t)
    {
        const float exponent = count > 1 ? span * (float) t / (float) (count - 1) : 0.0f;
        centres[(size_t) (count - 1 - t)] = (highest + erbRateScale) * std::exp (exponent) - erbRateScale;
    }

    return centres;
}

std::vector<float> ErbAnalyser::erbBandwidths (const std::vector<float>& frequencies)
{
    std::vector<float> bandwidths;
    bandwidths.reserve (frequencies.size());
    for (const float f : frequencies)
        bandwidths.push_back (erbOf (f));
    return bandwidths;
}

std::vector<float> ErbAnalyser::createGammatoneWindow (int size, float beta)
{
    std::vector<float> values ((size_t) std::max (size, 0));
    const float n = (float) size;

    for (int i = 0; i < size; ++i)
    {
        const float x = (float) i / n;
        // The envelope is written back to front, so the window rises slowly, peaks towards its end
        // and finishes on 0. The beta factor in front cancels when the values are divided by the
        // largest.
        values[(size_t) (size - 1 - i)] = x * x * x * (beta * beta * beta * beta) * std::exp (-2.0f * pi * beta * (float) i / n);
    }

    const float largest = values.empty() ? 0.0f : *std::max_element (values.begin(), values.end());
    if (largest > 0.0f)
        for (auto& v : values)
            v /= largest;

    return values;
}

void ErbAnalyser::prepare (float sampleRateToUse)
{
    requireValidSampleRate (sampleRateToUse, "ErbAnalyser");

    // At 48 kHz this is 278.4, so 278 samples; rates below about 86 Hz round to 0. The test comes
    // before the first assignment, so a refused rate leaves the earlier setup whole.
    const int hop = (int) std::round (sampleRateToUse * hopSeconds);
    if (hop < 1)
        throw std::invalid_argument ("ErbAnalyser: sampleRate too low for a hop of at least one sample");

    sampleRate = sampleRateToUse;
    hopSize = hop;
    earFilter.prepare (sampleRate);

    const float nyquist = sampleRate * 0.5f;
    // Keeps half an ERB between the top centre and half the sample rate: at 22.05 kHz it is 11025
    // - 607, about 10418 Hz, while at 44.1 kHz maxFrequency is the lower limit.
    const float upperEdge = std::min (maxFrequency, nyquist - erbOf (nyquist) * 0.5f);
    centreFrequencies = spaceCentreFrequencies (minFrequency, upperEdge, numBands);

    const float windowLength = sampleRate * windowSeconds;
    // The power of two at or above twice the window length: 944.6 samples at 48 kHz give 2048.
    // Passing fftSize / windowLength as beta cancels the rounding up, so the decay per sample
    // follows windowLength alone.
    fftSize = 2.0f * windowLength > 0.0f ? (int) std::exp2 (std::ceil (std::log2 (2.0f * windowLength))) : 1;
    window = createGammatoneWindow (fftSize, (float) fftSize / windowLength);
    fft = std::make_unique<juce::dsp::FFT> ((int) std::round (std::log2 ((float) fftSize)));

    // Empty weights make the next process rebuild them for the new rate.
    bandWeights.clear();
    floatBandWeights.clear();
}

int ErbAnalyser::windowDelay() const
{
    constexpr float epsilon = 1.1920929e-7f;
    float weighted = 0.0f, energy = 0.0f;

    for (size_t i = 0; i < window.size(); ++i)
    {
        const float w2 = window[i] * window[i];
        weighted += (float) (i + 1) * w2;
        energy += w2;
    }

    // The quotient is the centroid of the squared window counted from 1, and taking off 1 makes it
    // an index: values 0, 1, 1 give 5 / 2 - 1 = 1.5, so 2. With no energy the epsilons leave 1 - 1
    // = 0.
    return (int) std::ceil ((weighted + epsilon) / (energy + epsilon) - 1.0f);
}

void ErbAnalyser::buildBandWeights()
{
    const int numBins = fftSize / 2;
    const int bands = (int) centreFrequencies.size();
    const auto bandwidths = erbBandwidths (centreFrequencies);

    std::vector<float> gammatoneBandwidths ((size_t) bands);
    for (size_t j = 0; j < (size_t) bands; ++j)
    {
        const float b = bandwidths[j] / 0.982f;
        // A centre below 0 Hz would make the difference negative and the band NaN. At 30 Hz the
        // ERB is about 27.9 Hz and the result about 13.3 Hz.
        gammatoneBandwidths[j] = std::sqrt (b * b - minGammatoneBandwidth * minGammatoneBandwidth);
    }

    bandWeights.assign ((size_t) numBins, std::vector<double> ((size_t) bands, 0.0));
    std::vector<double> sums ((size_t) bands, 0.0);

    for (int m = 1; m <= numBins; ++m)
    {
        const double f = (double) ((float) m * sampleRate / (float) fftSize);
        auto& row = bandWeights[(size_t) m - 1];

        for (size_t j = 0; j < (size_t) bands; ++j)
        {
            const double offset = f - (double) centreFrequencies[j];
            const double b = (double) gammatoneBandwidths[j];
            const double denominator = offset * offset + b * b;
            const double squared = denominator * denominator;
            // The fourth power of the denominator: at an offset of b the weight is 1/16 of that at
            // the centre.
            row[j] = 1.0 / (squared * squared);
            sums[j] += row[j];
        }
    }

    double largest = 0.0;
    for (auto& row : bandWeights)
    {
        for (size_t j = 0; j < (size_t) bands; ++j)
        {
            // Needs the finished column sums, hence the second pass over the rows.
            row[j] *= 24.7 * (4.37 * (double) centreFrequencies[j] / 1000.0 + 1.0) / sums[j];
            largest = std::max (largest, row[j]);
        }
    }

    // One divisor for the whole matrix keeps the ratios between bands.
    for (auto& row : bandWeights)
        for (auto& w : row)
            w /= largest;

    floatBandWeights.resize ((size_t) numBins * (size_t) bands);
    for (size_t m = 0; m < (size_t) numBins; ++m)
        for (size_t j = 0; j < (size_t) bands; ++j)
            floatBandWeights[m * (size_t) bands + j] = (float) bandWeights[m][j];
}

void ErbAnalyser::computePowerSpectrum (const std::vector<float>& padded, size_t start, std::vector<float>& power) const
{
    const auto* frame = padded.data() + start;
    for (size_t i = 0; i < (size_t) fftSize; ++i)
        power[i] = frame[i] * window[i];

    transformToMagnitudes (*fft, power.data(), power.data());

    for (size_t m = 0; m <= (size_t) fftSize / 2; ++m)
        power[m] = power[m] * power[m];
}

std::vector<std::vector<float>> ErbAnalyser::process (const std::vector<float>& samples)
{
    if (fft == nullptr)
        throw std::logic_error ("ErbAnalyser: process before prepare");

    const auto weighted = earFilter.process (samples);
    const auto delay = (size_t) windowDelay();

    // With delay zeros in front, the first frame's energy centroid falls on the signal's first
    // sample.
    std::vector<float> padded (delay, 0.0f);
    padded.insert (padded.end(), weighted.begin(), weighted.end());

    std::vector<std::vector<float>> frames;
    const size_t size = (size_t) fftSize;
    if (padded.size() < size)
        return frames;

    // The size test above keeps this unsigned difference from wrapping. 3000 padded samples with a
    // 2048 window and a hop of 278 give 952 / 278 = 3, plus 1, so 4 frames; samples past the last
    // full frame are not used.
    const size_t numFrames = (padded.size() - size) / (size_t) hopSize + 1;
    frames.reserve (numFrames);
    spectrumSize = fftSize;

    if (bandWeights.empty())
        buildBandWeights();

    std::vector<float> power (2 * size);
    const size_t numBins = size / 2;
    const size_t bands = centreFrequencies.size();

    for (size_t k = 0; k < numFrames; ++k)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        computePowerSpectrum (padded, k * (size_t) hopSize, power);

        // Every band sums its bins in ascending order; the bands advance together.
        std::vector<float> values (bands, 0.0f);
        float* __restrict sums = values.data();
        // Bin 0 carries no weight, so bin m reads row m - 1, as buildBandWeights laid them out.
        for (size_t m = 1; m <= numBins; ++m)
        {
            const float* __restrict weights = floatBandWeights.data() + (m - 1) * bands;
            const float p = power[m];
            for (size_t j = 0; j < bands; ++j)
                sums[j] += weights[j] * p;
        }

        for (auto& v : values)
            v = std::pow (v, 0.25f);

        frames.push_back (std::move (values));
    }

    return frames;
}

void ErbAnalyser::drawSpectrogram (juce::Image& image, const std::vector<std::vector<float>>& frames) const
{
    // The span is each frame's own band count, so every row stays inside its frame.
    paintSpectrogram (image, frames, rowExponent, 0);
}
}
