#include "engines/dsp/Convolver.h"

#include <algorithm>

namespace vardel
{
namespace
{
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
    const auto fftSize = 2 * blockSize;
    const auto spectrumFloats = (size_t) (2 * (blockSize + 1));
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
        std::fill (time, time + fftSize, 0.0f);
        const auto count = juce::jmin (blockSize, responseLength - p * blockSize);
        std::copy (response + p * blockSize, response + p * blockSize + count, time);
        fft->forward();
        const auto* spectrum = fft->spectrumData();

        for (int k = 0; k <= blockSize; ++k)
        {
            partitions[(size_t) p][(size_t) (2 * k)] = spectrum[k][0];
            partitions[(size_t) p][(size_t) (2 * k + 1)] = spectrum[k][1];
        }
    }

    reset();
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& segment : inputSegments)
        std::fill (segment.begin(), segment.end(), 0.0f);

    std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    inputFill = 0;
    currentSegment = 0;
}

void PartitionedConvolver::multiplyAdd (const Spectrum& a, const Spectrum& b, Spectrum& sum) const noexcept
{
    const auto* x = a.data();
    const auto* y = b.data();
    auto* s = sum.data();

    for (int k = 0; k <= blockSize; ++k)
    {
        const auto re = x[2 * k] * y[2 * k] - x[2 * k + 1] * y[2 * k + 1];
        const auto im = x[2 * k] * y[2 * k + 1] + x[2 * k + 1] * y[2 * k];
        s[2 * k] += re;
        s[2 * k + 1] += im;
    }
}

void PartitionedConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    if (partitions.empty())
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    const auto numPartitions = (int) partitions.size();
    const auto fftSize = 2 * blockSize;
    const auto scale = 1.0f / (float) fftSize;
    int processed = 0;

    while (processed < numSamples)
    {
        const bool blockStarts = inputFill == 0;
        const auto chunk = juce::jmin (numSamples - processed, blockSize - inputFill);
        std::copy (input + processed, input + processed + chunk, inputBlock.begin() + inputFill);

        // The block as far as it has arrived, zero-padded: later samples cannot change earlier outputs.
        auto* time = fft->timeData();
        std::copy (inputBlock.begin(), inputBlock.end(), time);
        std::fill (time + blockSize, time + fftSize, 0.0f);
        fft->forward();
        auto& segment = inputSegments[(size_t) currentSegment];
        const auto* spectrum = fft->spectrumData();

        for (int k = 0; k <= blockSize; ++k)
        {
            segment[(size_t) (2 * k)] = spectrum[k][0];
            segment[(size_t) (2 * k + 1)] = spectrum[k][1];
        }

        // The older blocks' share changes only when a block starts.
        if (blockStarts)
        {
            std::fill (premultiplied.begin(), premultiplied.end(), 0.0f);

            for (int i = 1; i < numPartitions; ++i)
                multiplyAdd (partitions[(size_t) i], inputSegments[(size_t) ((currentSegment + i) % numPartitions)], premultiplied);
        }

        std::copy (premultiplied.begin(), premultiplied.end(), current.begin());
        multiplyAdd (partitions[0], segment, current);

        auto* inverseSpectrum = fft->spectrumData();

        for (int k = 0; k <= blockSize; ++k)
        {
            inverseSpectrum[k][0] = current[(size_t) (2 * k)];
            inverseSpectrum[k][1] = current[(size_t) (2 * k + 1)];
        }

        fft->inverse();

        for (int j = 0; j < chunk; ++j)
            output[processed + j] = time[inputFill + j] * scale + overlap[(size_t) (inputFill + j)];

        inputFill += chunk;
        processed += chunk;

        if (inputFill == blockSize)
        {
            for (int j = 0; j < blockSize; ++j)
                overlap[(size_t) j] = time[blockSize + j] * scale;

            std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
            inputFill = 0;
            currentSegment = currentSegment > 0 ? currentSegment - 1 : numPartitions - 1;
        }
    }
}

//==============================================================================
TwoStageConvolver::~TwoStageConvolver() = default;

void TwoStageConvolver::init (int headBlockSize, int tailBlockSize, const float* response, int responseLength)
{
    headSize = powerOfTwoAtLeast (juce::jmax (1, headBlockSize));
    tailSize = powerOfTwoAtLeast (juce::jmax (tailBlockSize, 2 * headSize));
    responseLength = juce::jmax (0, responseLength);

    head.init (headSize, response, juce::jmin (responseLength, tailSize));
    tail0.init (headSize, response + juce::jmin (responseLength, tailSize), juce::jlimit (0, tailSize, responseLength - tailSize));
    tail.init (tailSize, response + juce::jmin (responseLength, 2 * tailSize), juce::jmax (0, responseLength - 2 * tailSize));

    const auto tailBuffer = [this] (bool needed) { return std::vector<float> (needed ? (size_t) tailSize : 0, 0.0f); };
    tailInput = tailBuffer (! tail0.isEmpty());
    tailOutput0 = tailBuffer (! tail0.isEmpty());
    tailPrecalculated0 = tailBuffer (! tail0.isEmpty());
    tailOutput = tailBuffer (! tail.isEmpty());
    tailPrecalculated = tailBuffer (! tail.isEmpty());
    backgroundInput = tailBuffer (! tail.isEmpty());
    tailInputFill = 0;
    stepPending = discardPending = false;
}

void TwoStageConvolver::doBackgroundProcessing() noexcept
{
    tail.process (backgroundInput.data(), tailOutput.data(), tailSize);
}

void TwoStageConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    head.process (input, output, numSamples);

    if (tailInput.empty())
        return;

    int processed = 0;

    while (processed < numSamples)
    {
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
            const auto offset = tailInputFill - headSize;
            tail0.process (tailInput.data() + offset, tailOutput0.data() + offset, headSize);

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
                    std::fill (tailPrecalculated.begin(), tailPrecalculated.end(), 0.0f);
                    discardPending = true;
                    canStart = false;
                }
                else
                {
                    stepPending = false;

                    if (discardPending)
                        std::fill (tailPrecalculated.begin(), tailPrecalculated.end(), 0.0f);
                    else
                        std::swap (tailPrecalculated, tailOutput);

                    discardPending = false;
                }
            }

            if (canStart)
            {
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
        wait (-1);

        if (threadShouldExit())
            return;

        convolver.doBackgroundProcessing();
        convolver.tailDone.signal();
    }
}

Convolver::Convolver (double maxWaitMilliseconds)
    : maxWaitMs (juce::jmax (1, juce::roundToInt (maxWaitMilliseconds))),
      backgroundThread (std::make_unique<ConvolverBackgroundThread> (*this))
{
    tailDone.signal();

    // Real-time where the system allows it; otherwise the highest ordinary priority.
    juce::Thread::RealtimeOptions realtime;
    realtime.priority = 8;

    if (! backgroundThread->startRealtimeThread (realtime))
        backgroundThread->startThread (juce::Thread::Priority::highest);
}

Convolver::~Convolver()
{
    backgroundThread->signalThreadShouldExit();
    backgroundThread->notify();
    backgroundThread->stopThread (1000);
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    tailDone.reset();
    backgroundThread->notify();
}

bool Convolver::waitForBackgroundProcessing()
{
    return tailDone.wait (maxWaitMs);
}
}
