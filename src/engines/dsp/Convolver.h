#pragma once

#include "engines/dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vardel
{
    /** Uniformly partitioned FFT convolution of one channel without latency: every call convolves
        what has arrived of the current block, so any number of samples may be passed. Allocates
        only in init. */
    class PartitionedConvolver
    {
    public:
        PartitionedConvolver() = default;
        ~PartitionedConvolver();

        /** blockSize is raised to a power of two; an empty response gives silence. */
        void init (int blockSize, const float* response, int responseLength);
        /** Adds nothing: writes the convolution of the input into the output. */
        void process (const float* input, float* output, int numSamples) noexcept;
        void reset() noexcept;
        int getBlockSize() const noexcept { return blockSize; }
        bool isEmpty() const noexcept { return partitions.empty(); }

    private:
        using Spectrum = std::vector<float>; // interleaved re, im of bins 0 .. blockSize

        void multiplyAdd (const Spectrum& a, const Spectrum& b, Spectrum& sum) const noexcept;

        int blockSize = 0;
        std::unique_ptr<RealFft> fft;
        std::vector<Spectrum> partitions, inputSegments;
        Spectrum premultiplied, current;
        std::vector<float> inputBlock, overlap;
        int inputFill = 0, currentSegment = 0;
    };

    /** Two-stage partitioned convolution without latency: the first tailBlockSize samples of the
        response in headBlockSize steps, the next tailBlockSize in headBlockSize steps one tail
        block later, and the rest in tailBlockSize steps on a delayed input that the hooks below
        hand to another thread; the tail step has one tail block of time. */
    class TwoStageConvolver
    {
    public:
        TwoStageConvolver() = default;
        virtual ~TwoStageConvolver();

        /** Block sizes are raised to powers of two (tail at least twice the head). */
        void init (int headBlockSize, int tailBlockSize, const float* response, int responseLength);
        /** Writes the convolution of numSamples into output. */
        void process (const float* input, float* output, int numSamples) noexcept;

        int getHeadBlockSize() const noexcept { return headSize; }
        int getTailBlockSize() const noexcept { return tailSize; }
        /** Tail steps that were not finished when their output was due (that stretch of the far
            tail is left out). */
        int getLateTailSteps() const noexcept { return lateTailSteps.load(); }

    protected:
        /** After the input of the next tail step has been copied. Runs the step here by default. */
        virtual void startBackgroundProcessing() { doBackgroundProcessing(); }
        /** Before the result of the last started step is used: true once it is ready. */
        virtual bool waitForBackgroundProcessing() { return true; }
        /** Convolves the tail step's input into its output. */
        void doBackgroundProcessing() noexcept;
        bool hasBackgroundStage() const noexcept { return ! tail.isEmpty(); }

    private:
        PartitionedConvolver head, tail0, tail;
        int headSize = 0, tailSize = 0;
        std::vector<float> tailInput, tailOutput0, tailPrecalculated0, tailOutput, tailPrecalculated, backgroundInput;
        int tailInputFill = 0;
        bool stepPending = false, discardPending = false;
        std::atomic<int> lateTailSteps { 0 };
    };

    class Convolver;

    /** Runs the tail steps of one convolver. */
    class ConvolverBackgroundThread : public juce::Thread
    {
    public:
        explicit ConvolverBackgroundThread (Convolver& owner);
        void run() override;

    private:
        Convolver& convolver;
    };

    /** A two-stage convolver whose tail steps run on a thread of its own (real-time where the
        system allows it). The audio thread waits at most maxWaitMs for a step; a step later than
        that is counted and its stretch of the far tail left out. */
    class Convolver : public TwoStageConvolver
    {
    public:
        explicit Convolver (double maxWaitMilliseconds = 200.0);
        ~Convolver() override;

    protected:
        void startBackgroundProcessing() override;
        bool waitForBackgroundProcessing() override;

    private:
        friend class ConvolverBackgroundThread;

        const int maxWaitMs;
        juce::WaitableEvent tailDone { true };
        std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    };
}
