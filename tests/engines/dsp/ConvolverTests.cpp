/*
 * Compares block-based convolvers with a plain time-domain convolution, and different ways of
 * scheduling the same tail work with each other. A helper pushes a signal through in calls of a
 * chosen size and returns an output as long as the input, so results line up sample by sample.
 * Against the plain convolution the error must stay below -80 dB; between two schedules the
 * samples must be equal. Small subclasses override the hooks that start and await the background
 * tail, to run a step whole or to report it late.
 */
#include "engines/dsp/Convolver.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using vardel::Convolver;
using vardel::PartitionedConvolver;
using vardel::TwoStageConvolver;

namespace
{
/** A decaying noise response, like a room's. */
std::vector<float> response (int length)
{
    auto samples = vardel::test::uniformNoise (length, 3);

    for (int i = 0; i < length; ++i)
        samples[(size_t) i] *= std::exp (-3.0f * (float) i / (float) length);

    return samples;
}

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);

    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) x[n - k] * h[k];

    return y;
}

/** Error energy relative to the reference's, in dB, over [begin, end). */
double errorDb (const std::vector<float>& actual, const std::vector<double>& reference, size_t begin = 0, size_t end = 0)
{
    // An end of 0 stands for the whole signal, so a range that is really empty cannot be asked
    // for.
    end = end == 0 ? actual.size() : end;
    double error = 0.0, signal = 0.0;

    for (auto i = begin; i < end; ++i)
    {
        error += (actual[i] - reference[i]) * (actual[i] - reference[i]);
        signal += reference[i] * reference[i];
    }

    return 10.0 * std::log10 (error / signal + 1.0e-30);
}

template <typename Convolution>
std::vector<float> runInCalls (Convolution& convolution, const std::vector<float>& input, int callSize)
{
    std::vector<float> output (input.size());

    for (size_t start = 0; start < input.size(); start += (size_t) callSize)
    {
        const auto count = (int) std::min ((size_t) callSize, input.size() - start);
        // Each call must deliver as many samples as it takes, with no added latency, because the
        // output is compared with the reference at the same index. The last call may be shorter
        // than callSize.
        convolution.process (input.data() + start, output.data() + start, count);
    }

    return output;
}

// 1 and 1000 do not line up with the block sizes used below, so calls end in the middle of blocks,
// while 4096 covers several blocks in one call.
const int callSizes[] { 1, 32, 64, 512, 1000, 4096 };
}

TEST (Convolver, PartitionedConvolutionMatchesTheDirectOneForAnyCallSize)
{
    const auto input = vardel::test::uniformNoise (20000, 1);
    const auto h = response (3000);
    const auto reference = directConvolution (input, h);

    for (const int blockSize : { 32, 100, 512 })
    {
        for (const int callSize : callSizes)
        {
            SCOPED_TRACE (juce::String (blockSize) + " / " + juce::String (callSize));
            PartitionedConvolver convolver;
            convolver.init (blockSize, h.data(), (int) h.size());
            EXPECT_LT (errorDb (runInCalls (convolver, input, callSize), reference), -80.0);
        }
    }
}

TEST (Convolver, OneSampleBlocksMatchTheDirectConvolution)
{
    const auto input = vardel::test::uniformNoise (3000, 6);
    const auto h = response (64);
    const auto reference = directConvolution (input, h);
    PartitionedConvolver convolver;
    convolver.init (1, h.data(), (int) h.size());
    EXPECT_EQ (convolver.getBlockSize(), 1);
    EXPECT_LT (errorDb (runInCalls (convolver, input, 7), reference), -80.0);
}

TEST (Convolver, TwoStagesMatchTheDirectConvolution)
{
    const auto input = vardel::test::uniformNoise (24000, 2);
    const auto h = response (5000); // head, second stage and a background tail of several blocks
    const auto reference = directConvolution (input, h);

    for (const int callSize : callSizes)
    {
        SCOPED_TRACE (callSize);
        TwoStageConvolver inline_;
        inline_.init (32, 512, h.data(), (int) h.size());
        EXPECT_EQ (inline_.getTailBlockSize(), 512);
        EXPECT_LT (errorDb (runInCalls (inline_, input, callSize), reference), -80.0);

        // A tail block over 16 head blocks: the first two stages are two-stage themselves.
        TwoStageConvolver nested;
        // 1024 / 32 is 32 head blocks to a tail block; the 512 above gives exactly 16 and so stays
        // on the simple layout.
        nested.init (32, 1024, h.data(), (int) h.size());
        EXPECT_LT (errorDb (runInCalls (nested, input, callSize), reference), -80.0);
    }
}

namespace
{
/** Runs each tail step whole, at once, when it starts. */
struct WholeStepConvolver : TwoStageConvolver
{
    // The step is finished before this returns, so the wait below has nothing left to do. Its true
    // means that the result is ready; false would count the step as late.
    void startBackgroundProcessing() override { doBackgroundProcessing(); }
    bool waitForBackgroundProcessing() override { return true; }
};
}

TEST (Convolver, AnInlineTailStepSpreadOverHeadBlocksGivesTheWholeStepsSamplesExactly)
{
    const auto input = vardel::test::uniformNoise (40000, 4);
    const auto h = response (9000);

    for (const auto& [headSize, tailSize] : { std::pair { 32, 512 }, { 32, 1024 }, { 64, 128 }, { 64, 8192 } })
    {
        for (const int callSize : callSizes)
        {
            SCOPED_TRACE (juce::String (headSize) + " / " + juce::String (tailSize) + " / " + juce::String (callSize));
            TwoStageConvolver spread;
            WholeStepConvolver whole;
            spread.init (headSize, tailSize, h.data(), (int) h.size());
            whole.init (headSize, tailSize, h.data(), (int) h.size());

            auto expected = runInCalls (whole, input, callSize);
            auto actual = runInCalls (spread, input, callSize);
            // Compared for equality, not in dB: spreading a step may change when the work is done,
            // but not the arithmetic or its order.
            ASSERT_EQ (actual, expected);

            // A reset in the middle of a step: both start again from silence.
            spread.process (input.data(), actual.data(), 700);
            // Both convolvers need the same history before the reset. With a tail of 512, 700
            // samples end 188 samples into the second tail block; the output vectors serve only as
            // scratch space here.
            whole.process (input.data(), expected.data(), 700);
            spread.reset();
            whole.reset();
            EXPECT_EQ (runInCalls (spread, input, callSize), runInCalls (whole, input, callSize));
        }
    }
}

TEST (ConvolverConcurrency, ATailOnItsOwnThreadMatchesTheDirectConvolution)
{
    const auto input = vardel::test::uniformNoise (24000, 2);
    const auto h = response (5000);
    const auto reference = directConvolution (input, h);

    for (const int callSize : callSizes)
    {
        SCOPED_TRACE (callSize);
        Convolver threaded (5000.0);
        threaded.init (32, 512, h.data(), (int) h.size());
        EXPECT_LT (errorDb (runInCalls (threaded, input, callSize), reference), -80.0);
        // A late step would be left out of the output, so the count must stay at zero for the
        // match to cover the whole response.
        EXPECT_EQ (threaded.getLateTailSteps(), 0);
    }
}

TEST (ConvolverConcurrency, ATailStepInPiecesOnItsOwnThreadGivesTheWholeStepsSamplesExactly)
{
    // Tail blocks long enough for the thread to pause between pieces, with six background
    // partitions: the five older ones in three pieces.
    constexpr int head = 64, tail = Convolver::pausingTailSize;
    // The response spans eight tail blocks: the first two belong to the head and second stages,
    // which leaves six for the background. The last of them is first heard after seven blocks, so
    // twelve blocks of input bring all of them into the output.
    const auto input = vardel::test::uniformNoise (12 * tail, 6);
    const auto h = response (8 * tail);

    Convolver threaded (5000.0);
    WholeStepConvolver whole;
    threaded.init (head, tail, h.data(), (int) h.size());
    whole.init (head, tail, h.data(), (int) h.size());

    EXPECT_EQ (runInCalls (threaded, input, head), runInCalls (whole, input, head));
    EXPECT_EQ (threaded.getLateTailSteps(), 0);
}

TEST (Convolver, ShortAndEmptyResponsesAndBlockSizes)
{
    const auto input = vardel::test::uniformNoise (4096, 4);

    {
        TwoStageConvolver empty;
        // A null response of length 0 is allowed and must give silence, not leave the output
        // unwritten.
        empty.init (64, 8192, nullptr, 0);
        const auto output = runInCalls (empty, input, 64);
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return s == 0.0f; }));
    }

    {
        // One-sample response: the input comes back, scaled.
        const std::vector<float> h { 0.5f };
        TwoStageConvolver single;
        // The head size of 1000 is rounded up to 1024, while the tail keeps its 8192. Calls of 77
        // samples fit neither.
        single.init (1000, 8192, h.data(), 1);
        EXPECT_EQ (single.getHeadBlockSize(), 1024);
        EXPECT_EQ (single.getTailBlockSize(), 8192);
        const auto output = runInCalls (single, input, 77);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (output[i], 0.5f * input[i], 1.0e-6f) << i;
    }

    TwoStageConvolver large;
    // The tail has to be larger than the head, so a request for equal sizes doubles it.
    large.init (8192, 8192, nullptr, 0);
    EXPECT_EQ (large.getTailBlockSize(), 16384);
}

namespace
{
/** Runs tail steps inline but reports the chosen one as late. */
class LateOnce : public TwoStageConvolver
{
public:
    int waits = 0, lateAt = 2;

protected:
    // Only the answer is changed: the second wait returns false although the step ran inline as
    // usual, which makes the late case repeatable without a thread or a real delay.
    bool waitForBackgroundProcessing() override { return ++waits != lateAt; }
};
}

TEST (Convolver, ALateTailStepIsCountedLeftOutAndTheConvolutionRecovers)
{
    constexpr int head = 64, tail = 512;
    const auto input = vardel::test::uniformNoise (40 * tail, 5);
    const auto h = response (3 * tail); // the background stage holds exactly one tail block
    const auto reference = directConvolution (input, h);

    LateOnce convolver;
    convolver.init (head, tail, h.data(), (int) h.size());
    const auto output = runInCalls (convolver, input, 128);

    EXPECT_EQ (convolver.getLateTailSteps(), 1);
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return std::isfinite (s); }));

    // The waits come at the ends of tail blocks 1, 2, ...: the late one leaves out the far tail of
    // input blocks 1 and 2, heard in blocks 3 to 5; from block 6 on all is as it should be.
    EXPECT_GT (errorDb (output, reference, 3 * tail, 6 * tail), -40.0);
    // With a tail of 512 the damage lies in samples 1536 to 3071, where the error has to be
    // clearly present, as proof that the late part was left out. Before and after that range the
    // usual -80 dB limit holds, so one late step leaves nothing behind.
    EXPECT_LT (errorDb (output, reference, 6 * tail, output.size()), -80.0);
    EXPECT_LT (errorDb (output, reference, 0, 3 * tail), -80.0);
}
