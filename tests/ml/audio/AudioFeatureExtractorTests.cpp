/*
 * Compares the extractor with reference values kept as raw binary fixtures, then tries it on
 * buffers that have little or nothing in them. The first test checks the 40 by 1025 filterbank,
 * since the embedding of the stored signal is compared next and a wrong band would be hard to find
 * from there. It then reuses the same buffer, changing one channel at a time, so the order of its
 * steps matters. The second test expects 20 zeros wherever no energy gets through.
 */
#include "ml/audio/AudioFeatureExtractor.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::ml::AudioFeatureExtractor;

namespace
{
// The bytes are taken as they are, in the byte order of the machine. A file that can't be read
// fails the test but still returns, with an empty vector, so callers check the size before they
// index.
template <typename T>
std::vector<T> readRaw (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (VARDEL_ML_FIXTURES).getChildFile ("audio").getChildFile (name).loadFileAsData (block)) << name;
    std::vector<T> values (block.getSize() / sizeof (T));
    std::memcpy (values.data(), block.getData(), values.size() * sizeof (T));
    return values;
}

double lengthOf (const std::vector<float>& v)
{
    double sum = 0;
    for (const auto x : v)
        sum += (double) x * x;
    return std::sqrt (sum);
}
}

TEST (AudioFeatureExtractor, FilterbankAndEmbeddingMatchTheDoublePrecisionReference)
{
    const AudioFeatureExtractor extractor;

    const auto bank = readRaw<double> ("filterbank.f64");
    // The reference is one flat array, row after row, so band m and bin k sit at m * 1025 + k.
    ASSERT_EQ (bank.size(), 40u * 1025u);
    const auto& ours = extractor.getFilterbank();
    ASSERT_EQ (ours.size(), 40u);
    for (size_t m = 0; m < 40; ++m)
    {
        int nonZero = 0;
        for (size_t k = 0; k < 1025; ++k)
        {
            const auto want = bank[m * 1025 + k];
            // The tolerance is relative, with a tiny floor for bins where the reference is zero.
            ASSERT_NEAR (ours[m][k], want, 1e-5 * std::abs (want) + 1e-12) << m << " " << k;
            nonZero += ours[m][k] > 0 ? 1 : 0;
        }
        EXPECT_GE (nonZero, 6) << m;
    }

    const auto signal = readRaw<float> ("signal.f32");
    juce::AudioBuffer<float> buffer (2, (int) signal.size());
    buffer.copyFrom (0, 0, signal.data(), (int) signal.size());
    // A new AudioBuffer holds undefined samples, so the channel that isn't filled has to be
    // cleared.
    buffer.clear (1, 0, buffer.getNumSamples());
    const auto embedding = extractor.computeEmbedding (buffer);

    const auto want = readRaw<double> ("embedding.f64");
    ASSERT_EQ (embedding.size(), 20u);
    ASSERT_EQ (want.size(), 20u);
    for (size_t j = 0; j < 20; ++j)
        EXPECT_NEAR (embedding[j], want[j], 1e-5) << j;

    // The second channel plays no part; scaling hardly does.
    buffer.applyGain (1, 0, buffer.getNumSamples(), 0.0f);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (1, i, (float) std::sin (i * 0.3));
    // Equality is exact here: channel 1 now holds a sine instead of silence, and not even the
    // rounding may change.
    EXPECT_EQ (extractor.computeEmbedding (buffer), embedding);
    // Seven times louder must give nearly the same vector; only rounding-sized differences are
    // allowed for.
    buffer.applyGain (0, 0, buffer.getNumSamples(), 7.0f);
    const auto scaled = extractor.computeEmbedding (buffer);
    for (size_t j = 0; j < 20; ++j)
        EXPECT_NEAR (scaled[j], embedding[j], 1e-4);

    const auto length = lengthOf (embedding);
    // The vector is almost of unit length but stays strictly below it, so it must not be treated
    // as exactly normalised.
    EXPECT_LT (length, 1.0);
    EXPECT_GT (length, 0.999);
}

TEST (AudioFeatureExtractor, EmptySilentAndSingleSampleBuffers)
{
    const AudioFeatureExtractor extractor;

    // The first buffer has a channel without samples, the second has no channels at all.
    EXPECT_EQ (extractor.computeEmbedding (juce::AudioBuffer<float> (1, 0)), std::vector<float> (20, 0.0f));
    EXPECT_EQ (extractor.computeEmbedding (juce::AudioBuffer<float>()), std::vector<float> (20, 0.0f));

    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    EXPECT_EQ (extractor.computeEmbedding (silence), std::vector<float> (20, 0.0f));

    // One sample is one frame, where the window is zero.
    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 1.0f);
    EXPECT_EQ (extractor.computeEmbedding (one), std::vector<float> (20, 0.0f));

    juce::AudioBuffer<float> impulse (1, 2048);
    impulse.clear();
    // A single sample in the middle of the buffer is enough for a vector of nearly unit length,
    // unlike the lone sample above.
    impulse.setSample (0, 1024, 1.0f);
    EXPECT_GT (lengthOf (extractor.computeEmbedding (impulse)), 0.99);
}
