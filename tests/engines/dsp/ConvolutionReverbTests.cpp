/*
 * Checks a convolution reverb engine against a plain time-domain convolution, and checks how it
 * takes, refuses and swaps impulse response files. The tests write small WAV files into a
 * temporary folder, load them through a wrapper that blocks until the engine reports success or
 * failure, then push signals through in blocks and collect the wet output. Where exact samples
 * matter, the expected response is read back from the same file, so resampling and levelling are
 * part of both sides of the comparison. The order is prepare, load, then run, with a reset before
 * a later run that has to start from silence.
 */
#include "engines/dsp/ConvolutionReverbEngine.h"

#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

using vardel::ConvolutionReverbEngine;
using vardel::readImpulseResponse;

namespace
{
/** A decaying stereo noise response, its right channel quieter. */
float responseSample (int channel, int frame, int length, unsigned seed = 9)
{
    // The generator lives across calls, so each call takes the next number of one sequence and the
    // seed matters only the first time. Two files written with the same arguments hold different
    // noise; a test that needs the samples reads them back from the file.
    static std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    return unit (random) * std::exp (-4.0f * (float) frame / (float) length) * (channel == 0 ? 0.8f : 0.4f);
}

const auto neverStop = [] { return false; };

/** An engine with its load outcomes counted. */
struct Reverb
{
    explicit Reverb (double rate = 48000.0, int blockSize = 512)
    {
        // Both callbacks are in place before the first path is set, so no outcome goes uncounted.
        // The counters are atomic because load polls them while a callback may run on another
        // thread.
        engine.onLoadInstalled = [this] { ++installed; };
        engine.onLoadFailed = [this] (const juce::String&, const juce::String& reason)
        {
            // The reason is stored before the counter goes up, so once load sees the new count the
            // matching text is already in errors.
            const std::lock_guard lock (mutex);
            errors.add (reason);
            ++failed;
        };
        engine.prepare (rate, blockSize);
    }

    /** Sets the path and waits for the load to install or fail. */
    bool load (const juce::String& path)
    {
        // Taken before the path is set, so that a load finishing at once still counts as a change.
        const auto before = installed.load() + failed.load();
        engine.setImpulseResponsePath (path);

        // Gives up after 1000 sleeps of 5 ms, about 5 seconds. No message loop runs meanwhile, so
        // the outcome has to arrive without one.
        for (int i = 0; i < 1000 && installed.load() + failed.load() == before; ++i)
            juce::Thread::sleep (5);

        // True means that an outcome arrived, good or bad: a refused file also gives true, and the
        // caller tells them apart by the two counters.
        return installed.load() + failed.load() > before;
    }

    /** Runs a stereo signal through in blocks; returns both output channels. */
    std::array<std::vector<float>, 2> run (const std::vector<float>& left, const std::vector<float>& right, int blockSize)
    {
        std::array<std::vector<float>, 2> out { std::vector<float> (left.size()), std::vector<float> (left.size()) };

        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const auto count = (int) std::min ((size_t) blockSize, left.size() - start);
            const float* inputs[] { left.data() + start, right.data() + start };
            engine.process (inputs, count, 2);

            // No output buffer is passed to process; the block's wet samples are fetched with
            // mixSample, so they have to be read here, before the next block goes in.
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 2; ++c)
                    out[(size_t) c][start + (size_t) i] = engine.mixSample (i, c);
        }

        return out;
    }

    ConvolutionReverbEngine engine;
    std::atomic<int> installed { 0 }, failed { 0 };
    std::mutex mutex;
    juce::StringArray errors;
};

std::vector<double> directConvolution (const std::vector<float>& x, const float* h, size_t hLength)
{
    // The output stops at the input's length: with 12000 input samples, the part of a 20000-sample
    // response after its first 12000 has no effect on the comparison.
    std::vector<double> y (x.size(), 0.0);

    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < hLength && k <= n; ++k)
            y[n] += (double) x[n - k] * h[k];

    return y;
}

double errorDb (const std::vector<float>& actual, const std::vector<double>& reference)
{
    double error = 0.0, signal = 0.0;

    for (size_t i = 0; i < actual.size(); ++i)
    {
        error += (actual[i] - reference[i]) * (actual[i] - reference[i]);
        signal += reference[i] * reference[i];
    }

    // The small constant keeps the logarithm finite for an exact match, which gives -300 dB. The
    // reference must not be all zeros, as its energy is the divisor. A limit of -80 dB allows an
    // error energy of one part in 100 million.
    return 10.0 * std::log10 (error / signal + 1.0e-30);
}

double rmsOf (const vardel::FloatBuffer& b)
{
    double sum = 0.0;

    for (size_t i = 0; i < b.size(); ++i)
        sum += (double) b[i] * b[i];

    return std::sqrt (sum / (double) b.size());
}
}

class ConvolutionReverbTest : public ::testing::Test
{
protected:
    juce::File folder = vardel::test::makeTemporaryFolder ("reverb");
    ~ConvolutionReverbTest() override { folder.deleteRecursively(); }

    juce::File responseFile (const juce::String& name, int channels, int length, double rate = 48000.0)
    {
        return vardel::test::writeWav (folder.getChildFile (name), rate, channels, length,
                                       [length] (int c, int f) { return responseSample (c, f, length); });
    }
};

TEST_F (ConvolutionReverbTest, TheWetSignalIsTheSumOfBothInputsConvolvedWithEachChannelOfTheResponse)
{
    const auto left = vardel::test::uniformNoise (12000, 1, 0.5f), right = vardel::test::uniformNoise (12000, 2, 0.5f);
    std::vector<float> sum (left.size());

    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = left[i] + right[i];

    // Blocks of one sample convolve a shorter response (every sample is a partition of the head).
    for (const auto& [channels, length, blockSizes] : { std::tuple { 1, 20000, std::vector<int> { 32, 64, 512, 1000, 4096 } },
                                                       std::tuple { 2, 20000, std::vector<int> { 32, 64, 512, 1000, 4096 } },
                                                       std::tuple { 2, 300, std::vector<int> { 1 } } })
    {
        const auto file = responseFile ("ir" + juce::String (channels) + "-" + juce::String (length) + ".wav", channels, length);
        const auto expected = readImpulseResponse (file, 48000.0, neverStop);
        ASSERT_TRUE (expected.error.isEmpty()) << expected.error;
        EXPECT_NEAR (rmsOf (*expected.channels[0]), 0.001, 1.0e-6);

        // Both channels are read even for the mono file, for which the reader has to supply the
        // second one too.
        const auto& h0 = *expected.channels[0];
        const auto& h1 = *expected.channels[1];
        const auto reference0 = directConvolution (sum, h0.data(), h0.size());
        const auto reference1 = directConvolution (sum, h1.data(), h1.size());

        for (const int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (channels) + " channels, blocks of " + juce::String (blockSize));
            Reverb reverb (48000.0, blockSize);
            ASSERT_TRUE (reverb.load (file.getFullPathName()));
            EXPECT_EQ (reverb.installed.load(), 1);

            const auto out = reverb.run (left, right, blockSize);
            EXPECT_LT (errorDb (out[0], reference0), -80.0);
            EXPECT_LT (errorDb (out[1], reference1), -80.0);
            // A tail step that came late would be missing from the output, so zero shows that the
            // full convolution was compared.
            EXPECT_EQ (reverb.engine.getLateTailSteps(), 0);
        }
    }
}

TEST_F (ConvolutionReverbTest, BlockSizesChooseTheHeadAndTailSizes)
{
    // The head is the block size raised to a power of two, 1000 to 1024, with 0 taken as 1. The
    // tail stays at 8192 until the head reaches that size and is then twice the head, 16384.
    for (const auto& [block, head, tail] : { std::tuple { 512, 512, 8192 }, std::tuple { 4096, 4096, 8192 }, std::tuple { 8192, 8192, 16384 },
                                             std::tuple { 1, 1, 8192 }, std::tuple { 0, 1, 8192 }, std::tuple { 1000, 1024, 8192 } })
    {
        ConvolutionReverbEngine engine;
        engine.prepare (48000.0, block);
        EXPECT_EQ (engine.getConvolutionBlockSize(), head) << block;
        EXPECT_EQ (engine.getTailBlockSize(), tail) << block;
    }
}

TEST_F (ConvolutionReverbTest, PredelayMovesTheWetSignalBySamplesOfTheRate)
{
    // A one-sample response: the wet signal is the input sum, scaled.
    const auto file = vardel::test::writeWav (folder.getChildFile ("click.wav"), 44100.0, 1, 1, [] (int, int) { return 0.5f; });

    for (const auto& [predelayMs, offset] : { std::pair { 0.0f, 0 }, std::pair { 500.0f, 22050 } })
    {
        Reverb reverb (44100.0, 256);
        ASSERT_TRUE (reverb.load (file.getFullPathName()));
        // 500 ms at 44100 Hz is 22050 samples, so the peak is due at 22150. That is 134 samples
        // into a block of 256, so a delay rounded to whole blocks would be noticed.
        reverb.engine.predelaySamples = predelayMs * 44100.0f / 1000.0f;

        std::vector<float> impulse (30000, 0.0f), silence (30000, 0.0f);
        impulse[100] = 1.0f;
        const auto out = reverb.run (impulse, silence, 256);
        const auto peak = std::max_element (out[0].begin(), out[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - out[0].begin(), 100 + offset) << predelayMs;
        EXPECT_GT (std::abs (*peak), 0.0f);
    }
}

TEST_F (ConvolutionReverbTest, AResponseAtAnotherRateIsResampledAndASilentLeftChannelDefersToTheRight)
{
    const auto file = responseFile ("ir44.wav", 2, 10000, 44100.0);
    const auto read = readImpulseResponse (file, 48000.0, neverStop);
    ASSERT_TRUE (read.error.isEmpty());
    // 10000 × 48000 / 44100 is 10884.35, so 10885 frames are expected: the length is rounded up.
    EXPECT_EQ (read.channels[0]->size(), (size_t) std::ceil (10000.0 * 48000.0 / 44100.0));
    EXPECT_EQ (read.channels[1]->size(), read.channels[0]->size());
    EXPECT_NEAR (rmsOf (*read.channels[0]), 0.001, 1.0e-6);

    // A silent left channel cannot set the gain, since dividing by its RMS of zero would give
    // infinities or NaN. The level then comes from the right channel, which therefore has the RMS
    // of 0.001 that the left one has elsewhere.
    const auto silentLeft = vardel::test::writeWav (folder.getChildFile ("right.wav"), 48000.0, 2, 4000,
                                                    [] (int c, int f) { return c == 0 ? 0.0f : responseSample (1, f, 4000); });
    const auto deferred = readImpulseResponse (silentLeft, 48000.0, neverStop);
    ASSERT_TRUE (deferred.error.isEmpty()) << deferred.error;
    EXPECT_NEAR (rmsOf (*deferred.channels[1]), 0.001, 1.0e-6);

    Reverb reverb;
    ASSERT_TRUE (reverb.load (silentLeft.getFullPathName()));
    const auto out = reverb.run (vardel::test::uniformNoise (8000, 3, 0.5f), vardel::test::uniformNoise (8000, 4, 0.5f), 512);
    EXPECT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float s) { return std::isfinite (s); }));
    EXPECT_TRUE (std::all_of (out[1].begin(), out[1].end(), [] (float s) { return std::isfinite (s); }));
}

TEST_F (ConvolutionReverbTest, ARefusedFileKeepsTheResponseThatSoundsAndSaysWhy)
{
    const auto good = responseFile ("good.wav", 2, 4800);
    const auto truncated = responseFile ("cut.wav", 2, 48000);
    {
        // Cutting the bytes in half leaves a header that still promises 48000 frames, with only
        // about half of them present.
        juce::MemoryBlock bytes;
        truncated.loadFileAsData (bytes);
        truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    }
    folder.getChildFile ("words.wav").replaceWithText ("not audio");
    folder.getChildFile ("Halls").createDirectory();

    struct Case { juce::File file; const char* reason; };
    // Each reason is a fragment that the engine's message must contain. The long file has 31000
    // frames at 1000 Hz, which makes 31 seconds, just over the limit, in a small file.
    const Case cases[] {
        { folder.getChildFile ("missing.wav"), "does not exist" },
        { folder.getChildFile ("Halls"), "folder" },
        { folder.getChildFile ("words.wav"), "cannot be read" },
        { truncated, "cut short" },
        { vardel::test::writeWav (folder.getChildFile ("three.wav"), 48000.0, 3, 100, [] (int, int) { return 0.1f; }), "3 channels" },
        { vardel::test::writeWav (folder.getChildFile ("long.wav"), 1000.0, 1, 31000, [] (int, int) { return 0.1f; }), "longer than 30" },
        { vardel::test::writeWav (folder.getChildFile ("silent.wav"), 48000.0, 2, 100, [] (int, int) { return 0.0f; }), "silent" },
    };

    Reverb reverb;
    ASSERT_TRUE (reverb.load (good.getFullPathName()));
    const auto input = vardel::test::uniformNoise (6000, 5, 0.5f);
    // The later runs must equal this one bit for bit, so they use the same input and block size
    // and are preceded by a reset.
    const auto before = reverb.run (input, input, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto failedBefore = reverb.failed.load();
        ASSERT_TRUE (reverb.load (c.file.getFullPathName()));
        EXPECT_EQ (reverb.failed.load(), failedBefore + 1);
        {
            const std::lock_guard lock (reverb.mutex);
            EXPECT_TRUE (reverb.errors[reverb.errors.size() - 1].contains (c.reason)) << reverb.errors[reverb.errors.size() - 1];
        }

        // Still the good response: its tail is there.
        reverb.engine.reset();
        const auto after = reverb.run (input, input, 512);
        EXPECT_EQ (after[0], before[0]);
    }

    EXPECT_EQ (reverb.installed.load(), 1);
}

TEST_F (ConvolutionReverbTest, TheLastOfTwoQuickPathChangesPlaysAndASwapDoesNotStep)
{
    // One-sample responses of different levels make the swap easy to follow.
    const auto quiet = vardel::test::writeWav (folder.getChildFile ("a.wav"), 48000.0, 1, 1, [] (int, int) { return 0.2f; });
    // By the RMS of 0.001 that the other tests expect, a lone sample ends up at 0.001, and a
    // sample followed by a zero at about 0.0014, so the swap does change the level. The mono file
    // gives equal outputs, this one a right output at half the left, which tells at the end which
    // of them sounds.
    const auto loud = vardel::test::writeWav (folder.getChildFile ("b.wav"), 48000.0, 2, 2, [] (int c, int f) { return f == 0 ? (c == 0 ? 0.5f : 0.25f) : 0.0f; });

    Reverb reverb (48000.0, 64);
    ASSERT_TRUE (reverb.load (quiet.getFullPathName()));
    // Asks for the first file again and goes on without waiting, so this request may still be
    // under way when the next path arrives.
    reverb.engine.setImpulseResponsePath (quiet.getFullPathName());
    ASSERT_TRUE (reverb.load (loud.getFullPathName()));

    // A steady tone through the swap: the level moves over 20 ms, never by a step.
    std::vector<float> tone (48000);

    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * (float) std::sin (0.01 * (double) i);

    // The tone moves by at most 0.25 × 0.01 = 0.0025 per sample, and the engine adds two equal
    // inputs, which makes 0.005 before the gain. A jump in level at the swap would stand out above
    // that slope.
    const auto out = reverb.run (tone, tone, 64);
    float largestStep = 0.0f;

    for (size_t i = 1; i < out[0].size(); ++i)
        largestStep = std::max (largestStep, std::abs (out[0][i] - out[0][i - 1]));

    // The tone's own largest step at the level of the louder response.
    const auto ownStep = 2.0f * 0.25f * 0.01f * (float) reverb.engine.wetGain * 2.0f;
    EXPECT_LT (largestStep, ownStep);

    // Right is half of left with the stereo response in place.
    EXPECT_NEAR (out[1].back() / out[0].back(), 0.5f, 1.0e-3f);
}

TEST_F (ConvolutionReverbTest, ResetClearsTheTailAndThePredelay)
{
    const auto file = responseFile ("room.wav", 2, 24000);
    Reverb reverb;
    ASSERT_TRUE (reverb.load (file.getFullPathName()));
    reverb.engine.predelaySamples = 4800.0f;
    reverb.run (vardel::test::uniformNoise (20000, 6, 0.5f), vardel::test::uniformNoise (20000, 7, 0.5f), 512);

    reverb.engine.reset();
    // A tail left behind could sound for up to 24000 + 4800 = 28800 samples, so 60000 samples of
    // silence are long enough to bring it out. The comparison with zero is exact, so even a faint
    // remainder fails.
    const std::vector<float> silence (60000, 0.0f);
    const auto out = reverb.run (silence, silence, 512);
    EXPECT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float s) { return s == 0.0f; }));
    EXPECT_TRUE (std::all_of (out[1].begin(), out[1].end(), [] (float s) { return s == 0.0f; }));
}
