/*
 * Convolves a stream of samples with an impulse response, without added latency, in layers. One
 * class multiplies the spectra of equal blocks; the next gives the start of the response small
 * blocks and the far tail large ones, worked out ahead of need; a subclass moves that tail work to
 * a thread of its own. The outermost class swaps whole convolvers while audio runs, passing them
 * between loader and audio thread through two atomic pointers. Buffers are allocated in init and
 * only filled or swapped while processing, so init must not run alongside process.
 */
#include "engines/dsp/Convolver.h"

#include <algorithm>

namespace vardel
{
namespace
{
    // Values of 1 or less give 1, and a power of two is kept: 300 becomes 512, 512 stays 512.
    int powerOfTwoAtLeast (int value)
    {
        int result = 1;

        while (result < value)
            result <<= 1;

        return result;
    }
}

//==============================================================================
PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::init (int requestedBlockSize, const float* response, int responseLength)
{
    blockSize = powerOfTwoAtLeast (juce::jmax (1, requestedBlockSize));
    // Two blocks convolve to as many as 2 * blockSize - 1 samples; in a shorter FFT the end would
    // wrap round onto the start.
    const auto fftSize = 2 * blockSize;
    const auto spectrumFloats = (size_t) (2 * (blockSize + 1));
    // Rounded up, so that a short last piece gets its own partition: 1000 samples in blocks of 256
    // give (1000 + 255) / 256 = 4.
    const auto numPartitions = responseLength > 0 ? (responseLength + blockSize - 1) / blockSize : 0;

    fft = std::make_unique<RealFft> (fftSize);
    partitions.assign ((size_t) numPartitions, Spectrum (spectrumFloats, 0.0f));
    inputSegments.assign ((size_t) numPartitions, Spectrum (spectrumFloats, 0.0f));
    premultiplied.assign (spectrumFloats, 0.0f);
    current.assign (spectrumFloats, 0.0f);
    inputBlock.assign ((size_t) blockSize, 0.0f);
    overlap.assign ((size_t) blockSize, 0.0f);

    for (int p = 0; p < numPartitions; ++p)
    {
        auto* time = fft->timeData();
        // The FFT's one buffer still holds the previous partition. The second half must be zero,
        // and so must the rest of a short last piece: with 1000 samples in blocks of 256 it has
        // only 232.
        std::fill (time, time + fftSize, 0.0f);
        const auto count = juce::jmin (blockSize, responseLength - p * blockSize);
        std::copy (response + p * blockSize, response + p * blockSize + count, time);
        fft->forward();
        const auto* spectrum = fft->spectrumData();

        toPlanar (spectrum, partitions[(size_t) p]);
    }

    reset();
}

// Clears the history but keeps the response. premultiplied may stay as it is, because inputFill =
// 0 makes the next call start a block and rebuild it.
void PartitionedConvolver::reset() noexcept
{
    for (auto& segment : inputSegments)
        std::fill (segment.begin(), segment.end(), 0.0f);

    std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    inputFill = 0;
    currentSegment = 0;
    nextOlderBlock = 0;
}

void PartitionedConvolver::toPlanar (const fftwf_complex* spectrum, Spectrum& planar) const noexcept
{
    const auto bins = blockSize + 1;
    auto* re = planar.data();
    auto* im = planar.data() + bins;

    for (int k = 0; k < bins; ++k)
    {
        re[k] = spectrum[k][0];
        im[k] = spectrum[k][1];
    }
}

void PartitionedConvolver::multiplyAdd (const Spectrum& a, const Spectrum& b, Spectrum& sum) const noexcept
{
    // Real parts first, then imaginary parts: the loop vectorises.
    const auto bins = blockSize + 1;
    // __restrict promises that the sum overlaps neither factor, so sum must be a different
    // spectrum from a and b.
    const float* __restrict aRe = a.data();
    const float* __restrict aIm = a.data() + bins;
    const float* __restrict bRe = b.data();
    const float* __restrict bIm = b.data() + bins;
    float* __restrict sRe = sum.data();
    float* __restrict sIm = sum.data() + bins;

    for (int k = 0; k < bins; ++k)
    {
        sRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        sIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

void PartitionedConvolver::transformInputBlock() noexcept
{
    // The block as far as it has arrived, zero-padded: later samples cannot change earlier outputs.
    auto* time = fft->timeData();
    std::copy (inputBlock.begin(), inputBlock.end(), time);
    std::fill (time + blockSize, time + 2 * blockSize, 0.0f);
    fft->forward();
    toPlanar (fft->spectrumData(), inputSegments[(size_t) currentSegment]);
}

void PartitionedConvolver::addOlderBlock (int partition) noexcept
{
    const auto numPartitions = (int) partitions.size();
    // currentSegment moves backwards, so counting forwards from it goes back in time: with 4
    // partitions and currentSegment 3, partition 2 meets segment 5 % 4 = 1, the input of two
    // blocks ago.
    multiplyAdd (partitions[(size_t) partition], inputSegments[(size_t) ((currentSegment + partition) % numPartitions)], premultiplied);
}

void PartitionedConvolver::inverseTransform() noexcept
{
    // Works on a copy, because premultiplied must survive until the block ends: process() may come
    // here several times per block, and only partition 0's product changes as samples arrive.
    std::copy (premultiplied.begin(), premultiplied.end(), current.begin());
    multiplyAdd (partitions[0], inputSegments[(size_t) currentSegment], current);

    auto* inverseSpectrum = fft->spectrumData();

    for (int k = 0; k <= blockSize; ++k)
    {
        inverseSpectrum[k][0] = current[(size_t) k];
        inverseSpectrum[k][1] = current[(size_t) (blockSize + 1 + k)];
    }

    fft->inverse();
}

void PartitionedConvolver::endOfBlock() noexcept
{
    // Relies on the time data still holding the inverse transform of the complete block. Its
    // second half is what rings on into the next block.
    const auto* time = fft->timeData();
    const auto scale = 1.0f / (float) (2 * blockSize);

    for (int j = 0; j < blockSize; ++j)
        overlap[(size_t) j] = time[blockSize + j] * scale;

    // transformInputBlock() copies the whole block however little has arrived, so old samples left
    // here would be heard as new input.
    std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
    inputFill = 0;
    // The slot stepped into holds the oldest segment, which no partition needs any more, and the
    // next transform overwrites it. Needs at least one partition.
    currentSegment = currentSegment > 0 ? currentSegment - 1 : (int) partitions.size() - 1;
}

void PartitionedConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    if (partitions.empty())
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    const auto numPartitions = (int) partitions.size();
    // The forward and inverse transforms together multiply by the FFT size, which this undoes.
    const auto scale = 1.0f / (float) (2 * blockSize);
    int processed = 0;

    while (processed < numSamples)
    {
        const bool blockStarts = inputFill == 0;
        // Never crosses a block boundary: with blockSize 256 and 200 samples already in, a call
        // with 100 samples runs as chunks of 56 and 44.
        const auto chunk = juce::jmin (numSamples - processed, blockSize - inputFill);
        std::copy (input + processed, input + processed + chunk, inputBlock.begin() + inputFill);
        transformInputBlock();

        // The older blocks' share changes only when a block starts.
        if (blockStarts)
        {
            std::fill (premultiplied.begin(), premultiplied.end(), 0.0f);

            for (int i = 1; i < numPartitions; ++i)
                addOlderBlock (i);
        }

        inverseTransform();
        const auto* time = fft->timeData();

        for (int j = 0; j < chunk; ++j)
            output[processed + j] = time[inputFill + j] * scale + overlap[(size_t) (inputFill + j)];

        inputFill += chunk;
        processed += chunk;

        if (inputFill == blockSize)
            endOfBlock();
    }
}

void PartitionedConvolver::beginBlock (const float* input) noexcept
{
    jassert (inputFill == 0);

    if (partitions.empty())
        return;

    std::copy (input, input + blockSize, inputBlock.begin());
    transformInputBlock();
    std::fill (premultiplied.begin(), premultiplied.end(), 0.0f);
    // Starts at 1 because inverseTransform() adds partition 0. inputFill stays 0 until
    // endOfBlock(), so process() must not be called before endBlock().
    nextOlderBlock = 1;
}

bool PartitionedConvolver::addOlderBlocks (int count) noexcept
{
    const auto numPartitions = (int) partitions.size();

    for (; count > 0 && nextOlderBlock < numPartitions; --count)
        addOlderBlock (nextOlderBlock++);

    return nextOlderBlock < numPartitions;
}

void PartitionedConvolver::endBlock (float* output) noexcept
{
    if (partitions.empty())
    {
        std::fill (output, output + blockSize, 0.0f);
        return;
    }

    // At most size - 1 older blocks can be left, so this count finishes them even if
    // addOlderBlocks() was never called.
    addOlderBlocks ((int) partitions.size());
    inverseTransform();

    const auto* time = fft->timeData();
    const auto scale = 1.0f / (float) (2 * blockSize);

    for (int j = 0; j < blockSize; ++j)
        output[j] = time[j] * scale + overlap[(size_t) j];

    endOfBlock();
}

//==============================================================================
TwoStageConvolver::~TwoStageConvolver() = default;

void TwoStageConvolver::init (int headBlockSize, int tailBlockSize, const float* response, int responseLength)
{
    headSize = powerOfTwoAtLeast (juce::jmax (1, headBlockSize));
    // The tail has to span at least two head blocks, since an inline step needs one for its first
    // phase and one for its last.
    tailSize = powerOfTwoAtLeast (juce::jmax (tailBlockSize, 2 * headSize));
    responseLength = juce::jmax (0, responseLength);

    const auto headLength = juce::jmin (responseLength, tailSize);
    const auto tail0Length = juce::jlimit (0, tailSize, responseLength - tailSize);
    const auto* tail0Response = response + juce::jmin (responseLength, tailSize);
    hasTail0 = tail0Length > 0;

    // With a head of 64 and a tail of 2048, 1024 < 2048 holds and the nested tail is 512. The
    // nested init then finds 1024 < 512 false, so nesting stops after one level.
    if (16 * headSize < tailSize)
    {
        const auto nestedTailSize = 8 * headSize;
        nestedHead = std::make_unique<TwoStageConvolver>();
        nestedHead->init (headSize, nestedTailSize, response, headLength);
        nestedTail0 = std::make_unique<TwoStageConvolver>();
        nestedTail0->init (headSize, nestedTailSize, tail0Response, tail0Length);
        // Empties the plain stages, which an earlier init may have filled; processHead() and
        // processTail0() choose by the nested pointers.
        head.init (headSize, nullptr, 0);
        tail0.init (headSize, nullptr, 0);
    }
    else
    {
        nestedHead.reset();
        nestedTail0.reset();
        head.init (headSize, response, headLength);
        tail0.init (headSize, tail0Response, tail0Length);
    }

    // Skips two tail blocks: one passes while the input is collected, the other while the step
    // runs. tailSize is already a power of two, so the stage keeps it and its blocks match the
    // buffers below.
    tail.init (tailSize, response + juce::jmin (responseLength, 2 * tailSize), juce::jmax (0, responseLength - 2 * tailSize));

    const auto tailBuffer = [this] (bool needed) { return std::vector<float> (needed ? (size_t) tailSize : 0, 0.0f); };
    tailInput = tailBuffer (hasTail0);
    tailOutput0 = tailBuffer (hasTail0);
    tailPrecalculated0 = tailBuffer (hasTail0);
    tailOutput = tailBuffer (! tail.isEmpty());
    tailPrecalculated = tailBuffer (! tail.isEmpty());
    backgroundInput = tailBuffer (! tail.isEmpty());
    tailInputFill = 0;
    stepPending = discardPending = false;
    inlineStepPhase = -1;
    // The step's pieces: the input's transform, the older blocks' share, then the output, one
    // piece per head block.
    const auto slices = juce::jmax (1, tailSize / headSize - 2);
    // Rounded up, so that the middle phases cover all older blocks: a head of 128 and a tail of
    // 1024 leave 6 slices, and 20 partitions give (19 + 5) / 6 = 4 blocks per phase.
    olderBlocksPerPhase = juce::jmax (1, (tail.getNumPartitions() - 1 + slices - 1) / slices);
}

void TwoStageConvolver::processHead (const float* input, float* output, int numSamples) noexcept
{
    if (nestedHead != nullptr)
        nestedHead->process (input, output, numSamples);
    else
        head.process (input, output, numSamples);
}

void TwoStageConvolver::processTail0 (const float* input, float* output, int numSamples) noexcept
{
    if (nestedTail0 != nullptr)
        nestedTail0->process (input, output, numSamples);
    else
        tail0.process (input, output, numSamples);
}

void TwoStageConvolver::reset() noexcept
{
    head.reset();
    tail0.reset();

    for (auto* nested : { nestedHead.get(), nestedTail0.get() })
        if (nested != nullptr)
            nested->reset();

    for (auto* buffer : { &tailInput, &tailOutput0, &tailPrecalculated0, &tailPrecalculated, &backgroundInput })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    tailInputFill = 0;

    // A step still running keeps the tail stage busy: its result is dropped and the stage is
    // cleared before the next step.
    if (stepPending && ! waitForBackgroundProcessing())
    {
        discardPending = true;
        tailResetPending = true;
        return;
    }

    stepPending = false;
    discardPending = false;
    tailResetPending = false;
    tail.reset();
    std::fill (tailOutput.begin(), tailOutput.end(), 0.0f);
}

void TwoStageConvolver::doBackgroundProcessing() noexcept
{
    tail.process (backgroundInput.data(), tailOutput.data(), tailSize);
}

void TwoStageConvolver::advanceInlineStep() noexcept
{
    // One phase per head block in a tail block: for 1024 / 128 = 8, phase 0 transforms the input,
    // phases 1 to 6 add older blocks and phase 7 writes the output, just as it falls due.
    const auto lastPhase = tailSize / headSize - 1;

    if (inlineStepPhase == 0)
        tail.beginBlock (backgroundInput.data());
    else if (inlineStepPhase < lastPhase)
        tail.addOlderBlocks (olderBlocksPerPhase);
    else
    {
        tail.endBlock (tailOutput.data());
        inlineStepPhase = -1;
        return;
    }

    ++inlineStepPhase;
}

void TwoStageConvolver::finishInlineStep() noexcept
{
    while (inlineStepPhase >= 0)
        advanceInlineStep();
}

void TwoStageConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    // Writes the whole output before the loop below reads the input, so the two buffers must not
    // overlap.
    processHead (input, output, numSamples);

    // Empty when the response fits into the first tail block, which the head covers alone.
    if (tailInput.empty())
        return;

    int processed = 0;

    while (processed < numSamples)
    {
        // Stops at each head block boundary, where the later stages do their work: with a head of
        // 64 and 100 samples collected, the next chunk is at most 28.
        const auto chunk = juce::jmin (numSamples - processed, headSize - (tailInputFill % headSize));

        for (int j = 0; j < chunk; ++j)
            output[processed + j] += tailPrecalculated0[(size_t) (tailInputFill + j)];

        if (! tailPrecalculated.empty())
            for (int j = 0; j < chunk; ++j)
                output[processed + j] += tailPrecalculated[(size_t) (tailInputFill + j)];

        std::copy (input + processed, input + processed + chunk, tailInput.begin() + tailInputFill);
        tailInputFill += chunk;
        processed += chunk;

        // The second stage: one head block at a time, heard one tail block later.
        if (tailInputFill % headSize == 0)
        {
            if (inlineStepPhase >= 0)
                advanceInlineStep();

            const auto offset = tailInputFill - headSize;
            processTail0 (tailInput.data() + offset, tailOutput0.data() + offset, headSize);

            // Only after the last head block, when the old contents have been played in full. The
            // buffer swapped out needs no clearing, since the stage overwrites it.
            if (tailInputFill == tailSize)
                std::swap (tailPrecalculated0, tailOutput0);
        }

        // The rest: one tail block at a time, heard two tail blocks later.
        if (tailInputFill == tailSize && ! tailPrecalculated.empty())
        {
            bool canStart = true;

            if (stepPending)
            {
                if (! waitForBackgroundProcessing())
                {
                    // Too late: that stretch of the far tail is left out, and the step's result
                    // is discarded when it arrives.
                    ++lateTailSteps;
                    // Without this the previous stretch would be heard again. No new step starts
                    // either, as the running one still uses the tail stage and its buffers; if it
                    // is still late at the next boundary, it is counted again.
                    std::fill (tailPrecalculated.begin(), tailPrecalculated.end(), 0.0f);
                    discardPending = true;
                    canStart = false;
                }
                else
                {
                    stepPending = false;

                    // A discarded result belongs to a stretch already played as silence or to
                    // input from before a reset.
                    if (discardPending)
                        std::fill (tailPrecalculated.begin(), tailPrecalculated.end(), 0.0f);
                    else
                        std::swap (tailPrecalculated, tailOutput);

                    discardPending = false;
                }
            }

            if (canStart)
            {
                // Reached only when no step is running, so the clearing that reset() had to put
                // off can be done here.
                if (tailResetPending)
                {
                    tail.reset();
                    tailResetPending = false;
                }

                // Copied, because tailInput fills with new samples while the step reads its own
                // input. This must come before the start, which may wake another thread at once.
                std::copy (tailInput.begin(), tailInput.end(), backgroundInput.begin());
                stepPending = true;
                startBackgroundProcessing();
            }
        }

        if (tailInputFill == tailSize)
            tailInputFill = 0;
    }
}

//==============================================================================
ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& owner)
    : juce::Thread ("ConvolverBackgroundThread"), convolver (owner)
{
}

void ConvolverBackgroundThread::run()
{
    while (! threadShouldExit())
    {
        // Sleeps until notify(), which comes from a new step or from the destructor; the test that
        // follows tells them apart.
        wait (-1);

        if (threadShouldExit())
            return;

        if (convolver.getTailBlockSize() >= Convolver::pausingTailSize)
            convolver.doBackgroundProcessingInPieces ([] { juce::Thread::sleep (1); });
        else
            convolver.doBackgroundProcessing();

        convolver.tailDone.signal();
    }
}

Convolver::Convolver (double maxWaitMilliseconds)
    : maxWaitMs (juce::jmax (1, juce::roundToInt (maxWaitMilliseconds))),
      backgroundThread (std::make_unique<ConvolverBackgroundThread> (*this))
{
    // Signalled from the start, so a wait with no step started returns at once. The event is reset
    // by hand, so waiting does not use the signal up.
    tailDone.signal();

    // At normal priority: the tail has a whole tail block of time, and a thread above the audio
    // thread would take its core from it.
    backgroundThread->startThread();
}

Convolver::~Convolver()
{
    // The flag goes up before the wake-up, or the thread could find it unset and run a step. The
    // thread must end here, as it uses members that are destroyed after this body.
    backgroundThread->signalThreadShouldExit();
    backgroundThread->notify();
    backgroundThread->stopThread (1000);
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    // Reset before the wake-up: the other way round, a quick step could signal first and have its
    // signal wiped, and the audio thread would wait in vain.
    tailDone.reset();
    backgroundThread->notify();
}

bool Convolver::waitForBackgroundProcessing()
{
    return tailDone.wait (maxWaitMs);
}
}

//==============================================================================
namespace vardel
{
IRConvolver::IRConvolver() = default;

IRConvolver::~IRConvolver()
{
    delete incoming.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete fading;
    delete current;
}

void IRConvolver::prepare (double sampleRate, int maximumBlockSize)
{
    fadeLength = juce::jmax (1, juce::roundToInt (0.02 * sampleRate));
    // At least one sample, or the crossfade loop in process() could not advance.
    fadeScratch.assign ((size_t) juce::jmax (1, maximumBlockSize), 0.0f);
}

void IRConvolver::loadImpulseResponse (FloatBuffer::Ptr response, float headBlockSize, float tailBlockSize)
{
    const std::lock_guard lock (loaderMutex);
    collectRetired();

    // Built and filled completely before the exchange below makes it visible to the audio thread.
    // A null response still gives a convolver, so loading one fades to silence.
    auto next = std::make_unique<Convolver>();

    if (response != nullptr)
        next->init ((int) headBlockSize, (int) tailBlockSize, response->data(), (int) response->size());
    else
        next->init ((int) headBlockSize, (int) tailBlockSize, nullptr, 0);

    // A convolver handed over earlier and never picked up goes now.
    delete incoming.exchange (next.release());
    loaded = true;
}

void IRConvolver::collectRetired()
{
    delete retired.exchange (nullptr);
}

bool IRConvolver::settle()
{
    collectRetired();
    // A convolver given back after the collection above makes this false, and the next call
    // collects it.
    return incoming.load() == nullptr && ! fadeActive.load() && retired.load() == nullptr;
}

void IRConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    // A new convolver is taken once the previous crossfade has ended and its convolver is gone.
    if (fading == nullptr && retired.load() == nullptr)
    {
        // retired holds a single pointer, so a load made during a crossfade waits until the old
        // convolver has been collected, by collectRetired(), settle() or another load.
        if (auto* next = incoming.exchange (nullptr))
        {
            // On the first load there is nothing to fade from, so the new convolver plays at full
            // level at once.
            fading = current;
            current = next;
            fadePosition = 0;
            fadeActive = fading != nullptr;
        }
    }

    if (current == nullptr)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    current->process (input, output, numSamples);
    lateTailSteps = current->getLateTailSteps();

    if (fading == nullptr)
        return;

    // The old convolver still reads the input after the new one has written the output, so the
    // buffers must be separate here too. Blocks longer than the scratch space are faded in pieces.
    for (int offset = 0; offset < numSamples && fading != nullptr;)
    {
        const auto count = juce::jmin (numSamples - offset, (int) fadeScratch.size());
        fading->process (input + offset, fadeScratch.data(), count);

        for (int i = 0; i < count; ++i)
        {
            // A linear ramp: with a fadeLength of 960, position 0 is all old, 480 is half and
            // half, and 960 is all new. The position stops there, so the rest of a piece keeps
            // gain 1.
            const auto gain = juce::jmin (1.0f, (float) fadePosition / (float) fadeLength);
            output[offset + i] = gain * output[offset + i] + (1.0f - gain) * fadeScratch[(size_t) i];
            fadePosition = juce::jmin (fadePosition + 1, fadeLength);
        }

        offset += count;

        if (fadePosition >= fadeLength)
        {
            // Stored before fadeActive falls. settle() reads them in the opposite order, so once
            // it sees the fade ended it also sees the pointer.
            retired.store (fading);
            fading = nullptr;
            fadeActive = false;
        }
    }
}

void IRConvolver::reset() noexcept
{
    if (current != nullptr)
        current->reset();

    if (fading != nullptr)
        fading->reset();
}
}
