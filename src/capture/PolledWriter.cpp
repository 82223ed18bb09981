#include "capture/PolledWriter.h"

namespace vardel
{
namespace
{
    int idleIntervalFor (int fifoSamples, double sampleRate)
    {
        if (sampleRate <= 0.0)
            return PolledWriter::pollIntervalMs;

        const auto halfFifoMs = (int) ((double) fifoSamples * 500.0 / sampleRate);
        return juce::jlimit (PolledWriter::pollIntervalMs, PolledWriter::maximumIdlePollIntervalMs, halfFifoMs);
    }
}

PolledWriter::PolledWriter (juce::AudioFormatWriter* writerToOwn, juce::TimeSliceThread& threadToUse, int fifoSamples)
    : fifo (fifoSamples),
      buffer ((int) writerToOwn->getNumChannels(), fifoSamples),
      thread (threadToUse),
      writer (writerToOwn),
      idlePollIntervalMs (idleIntervalFor (fifoSamples, writerToOwn->getSampleRate()))
{
    thread.addTimeSliceClient (this);
}

PolledWriter::~PolledWriter()
{
    // Once removed, the thread no longer calls in; whatever it left is written here.
    thread.removeTimeSliceClient (this);

    while (writePending())
    {
    }
}

bool PolledWriter::write (const float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return true;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    if (size1 + size2 < numSamples)
        return false;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // The free space may wrap: with 32768 slots, 100 samples from slot 32700 go in as 68 and
        // 32.
        buffer.copyFrom (channel, start1, channels[channel], size1);
        buffer.copyFrom (channel, start2, channels[channel] + size1, size2);
    }

    fifo.finishedWrite (numSamples);
    return true;
}

int PolledWriter::useTimeSlice()
{
    // What was there is written: the next blocks are due no sooner than the next look.
    if (writePending())
        blocksArrived = true;

    return blocksArrived ? pollIntervalMs : idlePollIntervalMs;
}

bool PolledWriter::writePending()
{
    // The scope frees these slots when it is destroyed, so write() cannot reuse them before both
    // parts are written.
    const auto scope = fifo.read (fifo.getNumReady());

    if (scope.blockSize1 > 0)
        writer->writeFromAudioSampleBuffer (buffer, scope.startIndex1, scope.blockSize1);

    if (scope.blockSize2 > 0)
        writer->writeFromAudioSampleBuffer (buffer, scope.startIndex2, scope.blockSize2);

    return scope.blockSize1 + scope.blockSize2 > 0;
}
}
