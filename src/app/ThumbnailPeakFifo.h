#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <vector>

/** Carries the minimum and maximum of every 512 samples of five channels from the audio (or
    render) thread to the recorder thumbnail, which the message thread draws every 33 ms while
    records come and every 250 ms once none has come for a second (no take records, no render
    runs). One producer, one consumer, lock-free; storage is allocated once. A new generation
    (a new take, a new preparation) restarts the thumbnail at the next drain. */
class ThumbnailPeakFifo
{
public:
    static constexpr int capacity = 16384;
    static constexpr int samplesPerRecord = 512;
    static constexpr int maxChannels = 8;
    static constexpr int drainIntervalMs = 33;
    static constexpr int idleDrainIntervalMs = 250;
    /** Drains that found nothing before the next one may wait the idle interval. */
    static constexpr int quietDrainsBeforeIdle = 1000 / drainIntervalMs;

    struct Record
    {
        int generation = 0;
        int blockIndex = 0;
        int numSamples = 0;
        float minimum[maxChannels] {};
        float maximum[maxChannels] {};
    };

    ThumbnailPeakFifo (juce::AudioThumbnail& thumbnail, int numChannels);

    /** Audio thread; the buffer has at least numChannels channels. */
    void pushBlock (const juce::AudioBuffer<float>& buffer, int numSamples);
    /** Message thread. Returns how long the next drain may wait. */
    int drainIntoThumbnail();

    /** Any thread: the next drain starts a new picture at this rate. */
    void restart (double newSampleRate);

    std::atomic<int> resetGeneration { 0 };
    std::atomic<double> sampleRate { 44100.0 };

private:
    void write (const Record& record);
    void startPicture (int generation);

    juce::AudioThumbnail& thumbnail;
    const int numChannels;
    juce::AbstractFifo fifo { capacity };
    std::vector<Record> records;

    int pushGeneration = 0;
    Record current;

    int drainGeneration = 0;
    int blocksDrawn = 0;
    int quietDrains = 0;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE (ThumbnailPeakFifo)
};
