/*
 * Reduces a sound to a short vector that reflects the shape of its spectrum more than its level.
 * The constructor prepares the window and the filterbank once, and computeEmbedding() applies them
 * to each frame. The buffer carries no sample rate, so the caller has to bring the audio to 48000
 * Hz first.
 */
#include "ml/audio/AudioFeatureExtractor.h"

#include <cmath>

namespace vardel::ml
{
namespace
{
    constexpr double rate = 48000.0;

    // Linear below 1000 Hz and logarithmic from there; both parts give 15 at 1000 Hz, and 6400 Hz
    // gives 15 + 27 = 42. melToHz() is the inverse and must keep the same constants.
    double hzToMel (double hz)
    {
        return hz < 1000.0 ? hz / (200.0 / 3.0) : 15.0 + std::log (hz / 1000.0) / (std::log (6.4) / 27.0);
    }

    double melToHz (double mel)
    {
        return mel < 15.0 ? mel * (200.0 / 3.0) : 1000.0 * std::exp ((std::log (6.4) / 27.0) * (mel - 15.0));
    }

    template <typename Values>
    void normalise (Values& values)
    {
        // The small start value keeps the divisor above zero, so an all-zero vector stays zero.
        float sum = 0.00001f;
        for (const auto v : values)
            sum += v * v;
        const auto length = std::sqrt (sum);
        for (auto& v : values)
            v /= length;
    }
}

AudioFeatureExtractor::AudioFeatureExtractor()
{
    for (int i = 0; i <= frameSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) frameSize);

    filterbank = createMelFilterbank (frameSize, 20.0f, 8000.0f);
}

AudioFeatureExtractor::Filterbank AudioFeatureExtractor::createMelFilterbank (int size, float lowHz, float highHz)
{
    const auto bins = size / 2 + 1;
    Filterbank bank ((size_t) bandCount);

    const auto lowMel = hzToMel (lowHz);
    const auto step = (hzToMel (highHz) - lowMel) / (double) (bandCount + 1);
    std::array<double, bandCount + 2> edges {};
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i] = melToHz (lowMel + step * (double) i);

    for (size_t m = 0; m < (size_t) bandCount; ++m)
    {
        auto& row = bank[m];
        row.fill (0.0f);
        // A triangle of this height over its base has area 1, so wide upper bands do not outweigh
        // narrow lower ones.
        const auto area = 2.0 / (edges[m + 2] - edges[m]);

        for (int k = 0; k < std::min (bins, binCount); ++k)
        {
            const auto f = (double) k * rate / (double) size;
            const auto rising = (f - edges[m]) / (edges[m + 1] - edges[m]);
            const auto falling = (edges[m + 2] - f) / (edges[m + 2] - edges[m + 1]);
            // Outside the band one of the slopes is negative, which the clamp turns into 0.
            row[(size_t) k] = (float) (std::max (0.0, std::min (rising, falling)) * area);
        }
    }
    return bank;
}

std::vector<float> AudioFeatureExtractor::computeEmbedding (const juce::AudioBuffer<float>& buffer) const
{
    std::array<float, bandCount> sum {};
    int frames = 0;

    const auto n = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;
    const auto* x = n > 0 ? buffer.getReadPointer (0) : nullptr;
    std::vector<float> work ((size_t) frameSize * 2);

    // The last frames may be short and are padded with zeros: 144000 samples give 141 frames, the
    // last with 640 samples.
    for (int start = 0; start < n; start += hop)
    {
        // The transform works in place and leaves its magnitudes here, so the buffer is cleared
        // for each frame.
        std::fill (work.begin(), work.end(), 0.0f);
        const auto count = std::min (frameSize, n - start);
        for (int j = 0; j < count; ++j)
            work[(size_t) j] = x[start + j] * window[(size_t) j];

        fft.performFrequencyOnlyForwardTransform (work.data(), true);

        for (size_t m = 0; m < (size_t) bandCount; ++m)
        {
            float e = 0.0f;
            const auto& row = filterbank[m];
            for (size_t k = 0; k < (size_t) binCount; ++k)
                e += row[k] * work[k];
            sum[m] += e;
        }
        ++frames;
    }

    for (auto& v : sum)
        v /= (float) (frames > 0 ? frames : 1);
    normalise (sum);

    std::vector<float> y ((size_t) embeddingSize, 0.0f);
    for (size_t j = 0; j < (size_t) embeddingSize; ++j)
        for (size_t m = 0; m < (size_t) bandCount; ++m)
            y[j] += projection[j][m] * sum[m];
    normalise (y);
    return y;
}
}
