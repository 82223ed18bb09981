#include "app/ThumbnailPeakFifo.h"

ThumbnailPeakFifo::ThumbnailPeakFifo (juce::AudioThumbnail& thumbnailToFeed, int channels)
    : thumbnail (thumbnailToFeed),
      numChannels (juce::jlimit (1, maxChannels, channels)),
      records ((size_t) capacity),
      scratch (numChannels, samplesPerRecord)
{
}

void ThumbnailPeakFifo::restart (double newSampleRate)
{
    // The rate is set before the generation, so a drain that sees the new generation also finds
    // the new rate.
    sampleRate = newSampleRate;
    ++resetGeneration;
}

void ThumbnailPeakFifo::write (const Record& record)
{
    // A full FIFO drops the record.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        records[(size_t) scope.startIndex1] = record;
    else if (scope.blockSize2 > 0)
        records[(size_t) scope.startIndex2] = record;
}

void ThumbnailPeakFifo::pushBlock (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int generation = resetGeneration.load();

    if (generation != pushGeneration)
    {
        pushGeneration = generation;
        // The half-filled record belongs to the old picture; a fresh one also takes the block
        // index back to 0.
        current = Record();
    }

    current.generation = generation;
    const int channels = juce::jmin (numChannels, buffer.getNumChannels());

    for (int offset = 0; offset < numSamples;)
    {
        // Limits the step to what the record can still take. With blocks of 480 samples, the
        // second call adds 32 to complete record 0 and puts the other 448 into record 1.
        const int n = juce::jmin (numSamples - offset, samplesPerRecord - current.numSamples);

        for (int c = 0; c < channels; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, offset), n);

            if (current.numSamples == 0)
            {
                current.minimum[c] = range.getStart();
                current.maximum[c] = range.getEnd();
            }
            else
            {
                current.minimum[c] = juce::jmin (current.minimum[c], range.getStart());
                current.maximum[c] = juce::jmax (current.maximum[c], range.getEnd());
            }
        }

        current.numSamples += n;
        offset += n;

        if (current.numSamples == samplesPerRecord)
        {
            write (current);
            // The index advances even if the FIFO was full and dropped the record; the drain sees
            // the gap and keeps later audio in its place.
            ++current.blockIndex;
            current.numSamples = 0;
        }
    }

    // The block still growing is shown too while there is plenty of room; it is written
    // again, complete, later.
    if (current.numSamples > 0 && fifo.getFreeSpace() > capacity / 2)
        write (current);
}

void ThumbnailPeakFifo::startPicture (int generation)
{
    drainGeneration = generation;
    blocksDrawn = 0;
    thumbnail.reset (numChannels, sampleRate.load(), 0);
}

int ThumbnailPeakFifo::drainIntoThumbnail()
{
    const bool restarted = resetGeneration.load() != drainGeneration;
    if (restarted)
        startPicture (resetGeneration.load());

    const int ready = fifo.getNumReady();
    const auto scope = fifo.read (ready);

    auto drawRecord = [this] (const Record& record)
    {
        if (record.generation != drainGeneration)
        {
            if (record.generation != resetGeneration.load())
                return;

            startPicture (record.generation);
        }

        if (blocksDrawn < record.blockIndex)
        {
            scratch.clear();

            for (int block = blocksDrawn; block < record.blockIndex; ++block)
                thumbnail.addBlock ((juce::int64) block * samplesPerRecord, scratch, 0, samplesPerRecord);
        }

        blocksDrawn = juce::jmax (blocksDrawn, record.blockIndex + 1);

        if (record.numSamples <= 0)
            return;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = scratch.getWritePointer (c);
            samples[0] = record.minimum[c];
            juce::FloatVectorOperations::fill (samples + 1, record.maximum[c], record.numSamples - 1);
        }

        thumbnail.addBlock ((juce::int64) record.blockIndex * samplesPerRecord, scratch, 0, record.numSamples);
    };

    for (int i = 0; i < scope.blockSize1; ++i)
        drawRecord (records[(size_t) (scope.startIndex1 + i)]);

    for (int i = 0; i < scope.blockSize2; ++i)
        drawRecord (records[(size_t) (scope.startIndex2 + i)]);

    // The first records after a quiet spell wait for one idle interval at the most.
    quietDrains = restarted || ready > 0 ? 0 : juce::jmin (quietDrains + 1, quietDrainsBeforeIdle);
    return quietDrains >= quietDrainsBeforeIdle ? idleDrainIntervalMs : drainIntervalMs;
}
