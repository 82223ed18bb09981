#pragma once

#include "capture/RecorderProcessor.h"
#include "core/MessageThreadNotifier.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace vardel
{
    /** Records what the module host plays: one track recorder per stereo output, the
        recording state machine they all follow, the sample and take counts, and the state
        changes reported to listeners on the message thread.

        States: 0 idle, 1 recording, 2 stopping (release tail), 3 render result, 4 finished.
        State changes may come from the audio thread: they set atomics and fill a queue, and
        notify the recorder's message-thread tick, which hands the queue to the listeners and,
        while a take records or stops, looks again at each of the notifiers' ticks for its
        tracks' silence and ends; no timer is started or stopped, and an idle recorder wakes
        nothing. */
    class Recorder
    {
    public:
        enum State
        {
            idle = 0,
            recording = 1,
            stopping = 2,
            renderResult = 3,
            finished = 4
        };

        class Listener
        {
        public:
            virtual void recorderStateChanged (int newState) = 0;

        protected:
            ~Listener() = default;
        };

        static constexpr int numTracks = 5;
        static constexpr int queueSize = 32;
        static constexpr float defaultReleaseTime = 1.5f;
        static constexpr const char* defaultFileNamePattern = "VS_%PRESETNAME%_%TAKECOUNT%";

        Recorder();
        ~Recorder();

        /** The state machine; any thread. Entering 4 closes takes that are still open, so it is
            never asked for on the audio thread. */
        void setState (int newState);

        /** Message or audio thread before processing. */
        void prepareToPlay (double sampleRate, int samplesPerBlock);

        /** Audio thread: a note-on starts, a note-off stops a recording. */
        void handleMidi (const juce::MidiBuffer& midi);

        void setRecorderName (int index, const juce::String& name);

        /** Copies of the tracks whose ids are listed (all for an empty list), in track order. */
        std::vector<juce::String> exportRecordings (const juce::StringArray& trackIds, const juce::File& folder);

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        /** Sets the release tail of every prepared track from the release time. */
        void applyReleaseTime();

        /** Message thread: hands the queued state changes to the listeners. */
        void deliverQueuedStates();

        //==============================================================================
        int getState() const noexcept { return recordingState.load(); }
        juce::int64 getRecordedSamples() const noexcept { return recordedSamples.load(); }
        /** Audio thread, while recording or stopping. */
        void addRecordedSamples (int numSamples) noexcept { recordedSamples += numSamples; }
        int getTakeCount() const noexcept { return takeCount.load(); }
        double getSampleRate() const noexcept { return recorderSampleRate; }

        int getNumTrackRecorders() const noexcept { return trackRecorders.size(); }
        RecorderProcessor* getTrackRecorder (int index) const noexcept { return trackRecorders[index]; }

        void setRenderResult (std::vector<juce::File> files, double durationSeconds);
        const std::vector<juce::File>& getRenderedFiles() const noexcept { return renderedFiles; }
        double getRenderedDuration() const noexcept { return renderedDuration; }

    private:
        void tick();
        /** Finishes a take that is stopping once every track has closed its file. */
        void pollStopping();
        void notify (int state);
        /** Reads the release time setting; only where reading settings cannot hold up audio. */
        void refreshReleaseTime();
        /** Moves from the expected state to the new one and runs its entry actions; false, and
            nothing done, when the state was no longer the expected one. */
        bool changeState (int expected, int newState);

        juce::OwnedArray<RecorderProcessor> trackRecorders;
        juce::AbstractFifo stateQueue { queueSize };
        int queuedStates[queueSize] {};
        std::atomic<bool> queueOverflowed { false };
        juce::SpinLock queueWriteLock;
        juce::ListenerList<Listener> listeners;
        std::atomic<int> recordingState { 0 };
        std::atomic<juce::int64> recordedSamples { 0 };
        std::atomic<int> takeCount { 0 };
        double recorderSampleRate = 0.0;
        std::vector<juce::File> renderedFiles;
        double renderedDuration = 0.0;
        /** The release time last read from the settings, for use on any thread. */
        std::atomic<float> releaseTime { defaultReleaseTime };
        MessageThreadNotifier ticks { [this] { tick(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
    };
}
