#pragma once

#include "capture/PolledWriter.h"
#include "capture/RecordingNamer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace vardel
{
    /** Records one stereo output pair into 24-bit WAV takes without blocking the audio thread,
        and ends each take once the sound has died away after a stop.

        The writer of the next take is opened ahead of time (armed) off the audio thread:
        when the track is prepared, after every finished take, and on request. Starting a take
        on the audio thread only switches to the armed writer; when none is ready yet, the
        start waits as a request and the blocks until then are counted, not written.

        The thread itself ("Recorder Operations Thread") runs only to finish a take. */
    class RecorderProcessor : public juce::Thread
    {
    public:
        RecorderProcessor (const juce::String& trackId, const juce::String& fileNamePattern);
        ~RecorderProcessor() override;

        /** Message thread, before playback. A changed sample rate closes an open take first. */
        void prepareToRecord (double sampleRate, int blockSize);

        /** Starts a take or re-triggers the running one; any thread, the audio thread included. */
        void startWriter();

        /** Audio thread, once per block: the pair's two channels. */
        void writeBlock (const juce::AudioBuffer<float>& stereoBlock);

        /** Closes the open take now and keeps it as the latest one; never on the audio thread. */
        void finishTake();

        /** Copies the latest take to the next free name in the folder; its path, or empty. */
        juce::String saveRecordingCopy (const juce::File& folder);

        //==============================================================================
        // Shared with the recorder and the product processor.
        std::atomic<bool> recording { false };
        /** No take is open; a track that never records counts as finished. */
        std::atomic<bool> finished { true };
        /** After the release tail a silent block was met (or the longest tail has passed). */
        std::atomic<bool> silenceReached { false };
        /** The take is to end after its release tail. */
        std::atomic<bool> stopping { false };
        std::atomic<int> tailBlocks { 0 };
        std::atomic<int> tailSamples { 0 };
        std::atomic<bool> trackEnabled { true };

        /** After a stop, a take ends at the latest this many release tails later. */
        static constexpr int maximumTailFactor = 4;
        /** At 384 kHz it holds over 80 ms: an armed writer looks every 42 ms, every 250 ms at 48 kHz. */
        static constexpr int fifoSize = 32768;
        static_assert (PolledWriter::pollIntervalMs * 384 * 4 < fifoSize, "a writer looks too seldom for its FIFO");
        static constexpr int numChannels = 2;
        static constexpr float silenceFloorDb = -100.0f;

        double getSampleRate() const noexcept { return sampleRate.load(); }
        int getBlockSize() const noexcept { return blockSize.load(); }
        const juce::String& getTrackId() const noexcept { return trackId; }
        RecordingNamer& getNamer() noexcept { return namer; }
        const juce::File& getTempFolder() const noexcept { return tempFolder; }
        const juce::File& getWritingFile() const noexcept { return writingFile; }
        const juce::File& getLatestFile() const noexcept { return latestFile; }
        /** A writer is open and waiting for the next take. */
        bool isArmed() const;
        /** Samples that arrived while a start waited for its writer. */
        juce::int64 getMissedSamples() const noexcept { return missedSamples.load(); }

    private:
        class Opener;

        void run() override;

        /** Owner side (ownerLock held): opens the next take's writer unless one exists. */
        void arm();
        /** Owner side (ownerLock held): drops the writer; it flushes and closes outside writerLock. */
        void releaseWriter();
        /** Owner side (ownerLock held): closes the take and keeps it as the latest file. */
        void closeTake();
        /** Any thread: makes the armed writer the active one. */
        bool activateArmedWriter();
        /** Writer thread: serves start requests and keeps a writer armed. */
        int serviceWriter();
        void lookForRequestsSoon();

        static float measureLevel (const juce::AudioBuffer<float>& block);

        const juce::String trackId;
        std::atomic<int> blockSize { 0 };
        std::atomic<int> tailCountdown { 0 };
        int blocksSinceStop = 0;
        /** The tail has ended: nothing more is written while the take closes. */
        std::atomic<bool> tailEnded { false };
        std::atomic<bool> startPending { false };
        std::atomic<bool> startRequested { false };
        std::atomic<juce::int64> missedSamples { 0 };
        std::atomic<double> sampleRate { 0.0 };

        juce::TimeSliceThread writerThread;
        std::unique_ptr<Opener> opener;
        juce::CriticalSection ownerLock;
        std::unique_ptr<PolledWriter> takeWriter;
        juce::SpinLock writerLock;
        PolledWriter* armedWriter = nullptr;
        std::atomic<PolledWriter*> activeWriter { nullptr };

        juce::Uuid tempId;
        juce::File tempFolder, writingFile, latestFile;
        RecordingNamer namer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecorderProcessor)
    };
}
