#pragma once

#include "engines/FloatBuffer.h"
#include "engines/dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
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
        int getNumPartitions() const noexcept { return (int) partitions.size(); }

        /** One whole block in pieces, so that its work can be spread over time: the same result
            as process() of the block. beginBlock transforms the input, addOlderBlocks adds up to
            count of the older blocks' share and says whether any is left, endBlock adds the rest
            and writes the block's output. Only between blocks, not after part of one. */
        void beginBlock (const float* input) noexcept;
        bool addOlderBlocks (int count) noexcept;
        void endBlock (float* output) noexcept;

    private:
        using Spectrum = std::vector<float>; // bins 0 .. blockSize: all real parts, then all imaginary parts

        void toPlanar (const fftwf_complex* spectrum, Spectrum& planar) const noexcept;
        void multiplyAdd (const Spectrum& a, const Spectrum& b, Spectrum& sum) const noexcept;
        void transformInputBlock() noexcept;
        void addOlderBlock (int partition) noexcept;
        /** Into the FFT's time data: the current segment's product added to the older share. */
        void inverseTransform() noexcept;
        void endOfBlock() noexcept;

        int blockSize = 0;
        std::unique_ptr<RealFft> fft;
        std::vector<Spectrum> partitions, inputSegments;
        Spectrum premultiplied, current;
        std::vector<float> inputBlock, overlap;
        int inputFill = 0, currentSegment = 0, nextOlderBlock = 0;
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
        /** Clears the input history: what comes next starts from silence. */
        void reset() noexcept;

        int getHeadBlockSize() const noexcept { return headSize; }
        int getTailBlockSize() const noexcept { return tailSize; }
        /** Tail steps that were not finished when their output was due (that stretch of the far
            tail is left out). */
        int getLateTailSteps() const noexcept { return lateTailSteps.load(); }

    protected:
        /** After the input of the next tail step has been copied. By default the step runs here,
            spread over the head blocks until its result is due. */
        virtual void startBackgroundProcessing() { inlineStepPhase = 0; }
        /** Before the result of the last started step is used: true once it is ready. */
        virtual bool waitForBackgroundProcessing() { finishInlineStep(); return true; }
        /** Convolves the tail step's input into its output. */
        void doBackgroundProcessing() noexcept;
        /** The same, in backgroundPieces pieces of the older blocks' share with pause() after the
            input's transform and between the pieces: a thread that shares a core with the audio
            thread then never takes it for a whole step. */
        template <typename Pause>
        void doBackgroundProcessingInPieces (Pause&& pause) noexcept
        {
            const auto perPiece = juce::jmax (1, (tail.getNumPartitions() + backgroundPieces - 2) / backgroundPieces);
            tail.beginBlock (backgroundInput.data());
            pause();

            while (tail.addOlderBlocks (perPiece))
                pause();

            tail.endBlock (tailOutput.data());
        }

        static constexpr int backgroundPieces = 4;
        bool hasBackgroundStage() const noexcept { return ! tail.isEmpty(); }

    private:
        void processHead (const float* input, float* output, int numSamples) noexcept;
        void processTail0 (const float* input, float* output, int numSamples) noexcept;
        void advanceInlineStep() noexcept;
        void finishInlineStep() noexcept;

        PartitionedConvolver head, tail0, tail;
        // With a small head block, the first two stages are themselves two-stage (their tails
        // inline), so that long stretches are not convolved in head-sized pieces.
        std::unique_ptr<TwoStageConvolver> nestedHead, nestedTail0;
        bool hasTail0 = false;
        int headSize = 0, tailSize = 0;
        std::vector<float> tailInput, tailOutput0, tailPrecalculated0, tailOutput, tailPrecalculated, backgroundInput;
        int tailInputFill = 0;
        // The piece of an inline tail step due at the next head block (-1: none).
        int inlineStepPhase = -1, olderBlocksPerPhase = 1;
        bool stepPending = false, discardPending = false, tailResetPending = false;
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

    /** A two-stage convolver whose tail steps run on a thread of its own, at normal priority.
        From tail blocks of pausingTailSize on, a step pauses for a millisecond between its
        pieces: such a block lasts over 10 ms even at 384 kHz, twice the pauses. The audio
        thread waits at most maxWaitMs for a step; a step later than that is counted and its
        stretch of the far tail left out. */
    class Convolver : public TwoStageConvolver
    {
    public:
        explicit Convolver (double maxWaitMilliseconds = 200.0);
        ~Convolver() override;

        static constexpr int pausingTailSize = 4096;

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

namespace vardel
{
    /** The convolver of one path. A loader thread builds each new convolver and hands it over
        without a lock; the audio thread crossfades from the old one over 20 ms and gives it back,
        and it is deleted off the audio thread. */
    class IRConvolver
    {
    public:
        IRConvolver();
        virtual ~IRConvolver();

        /** Not while processing: the crossfade's length and scratch space. */
        void prepare (double sampleRate, int maximumBlockSize);

        /** Loader thread: builds a convolver for the response and hands it to the audio thread. */
        void loadImpulseResponse (FloatBuffer::Ptr response, float headBlockSize, float tailBlockSize);

        /** Audio thread: writes the convolution into output (zeros before the first load). */
        void process (const float* input, float* output, int numSamples) noexcept;
        /** Audio thread: clears the history of the convolvers in use. */
        void reset() noexcept;

        /** True once a load has been handed over. */
        bool hasConvolver() const noexcept { return loaded.load(); }
        /** Any thread but the audio thread: deletes a convolver that the audio thread gave back. */
        void collectRetired();
        /** Any thread but the audio thread: collects what the audio thread gave back; true once
            the last load has been taken and its crossfade has ended. */
        bool settle();
        /** Late tail steps of the convolver in use. */
        int getLateTailSteps() const noexcept { return lateTailSteps.load(); }

    private:
        std::atomic<Convolver*> incoming { nullptr }, retired { nullptr };
        Convolver* current = nullptr;
        Convolver* fading = nullptr;
        std::atomic<bool> loaded { false }, fadeActive { false };
        std::atomic<int> lateTailSteps { 0 };

        int fadeLength = 960, fadePosition = 0;
        std::vector<float> fadeScratch = std::vector<float> (512);
        std::mutex loaderMutex;

        JUCE_DECLARE_NON_COPYABLE (IRConvolver)
    };
}
