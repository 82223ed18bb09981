#include "capture/Recorder.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"

namespace vardel
{
namespace
{
    juce::String readFileNamePattern()
    {
        const auto value = SettingsStore::getInstance().getValue (settings_keys::dnd_filename_format);
        const auto pattern = value.isVoid() ? juce::String() : value.toString();
        return pattern.isEmpty() ? juce::String (Recorder::defaultFileNamePattern) : pattern;
    }
}

Recorder::Recorder()
{
    const auto pattern = readFileNamePattern();

    for (int i = 0; i < numTracks; ++i)
        trackRecorders.add (new RecorderProcessor (juce::String (i), pattern));

    refreshReleaseTime();
}

Recorder::~Recorder()
{
    ticks.cancelPending();
    listeners.clear();
    trackRecorders.clear();
}

//==============================================================================
void Recorder::setState (int newState)
{
    // The audio thread and the message thread both change the state: a change that loses the
    // race is weighed again against the state that won it.
    for (;;)
    {
        const auto current = recordingState.load();

        if (newState == current || (current == idle && newState == stopping))
            return;

        if (changeState (current, newState))
            return;
    }
}

bool Recorder::changeState (int expected, int newState)
{
    const auto current = expected;

    if (! recordingState.compare_exchange_strong (expected, newState))
        return false;

    // After a render the tracks open new files, so the readout and the count start a new take too.
    if (newState == recording && (current == idle || current == renderResult || current == finished))
    {
        recordedSamples = 0;
        ++takeCount;
    }

    switch (newState)
    {
        case recording:
            applyReleaseTime();

            for (auto* track : trackRecorders)
                track->startWriter();
            break;

        case stopping:
            for (auto* track : trackRecorders)
                track->stopping = true;
            break;

        case finished:
            // A take still open (a state load during a recording) ends here, in its own file.
            for (auto* track : trackRecorders)
                if (track->recording.load())
                    track->finishTake();
            break;

        default:
            break;
    }

    notify (newState);
    ticks.notify();
    return true;
}

void Recorder::notify (int state)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Older changes from other threads go out first, so listeners hear them before this one.
        deliverQueuedStates();
        listeners.call ([state] (Listener& l) { l.recorderStateChanged (state); });
        return;
    }

    // AbstractFifo allows a single writer, but more than one thread may report a state.
    const juce::SpinLock::ScopedLockType sl (queueWriteLock);

    // AbstractFifo keeps one slot empty, so 32 slots hold 31 states.
    if (stateQueue.getFreeSpace() == 0)
    {
        queueOverflowed = true;
        return;
    }

    const auto scope = stateQueue.write (1);
    queuedStates[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2] = state;
}

void Recorder::deliverQueuedStates()
{
    // Copied out before any listener runs: one that changes the state comes back into this method
    // and must not find the same entries again.
    int states[queueSize];
    int count = 0;

    {
        const auto scope = stateQueue.read (stateQueue.getNumReady());
        scope.forEach ([&] (int index) { states[count++] = queuedStates[index]; });
    }

    for (int i = 0; i < count; ++i)
    {
        const auto state = states[i];
        listeners.call ([state] (Listener& l) { l.recorderStateChanged (state); });
    }

    // States lost to a full queue are replaced by one report of the current state. The flag is
    // cleared before that state is read, so a later overflow is reported again.
    if (queueOverflowed.exchange (false))
    {
        const auto state = recordingState.load();
        listeners.call ([state] (Listener& l) { l.recorderStateChanged (state); });
    }
}

//==============================================================================
void Recorder::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    recorderSampleRate = sampleRate;

    for (auto* track : trackRecorders)
        track->prepareToRecord (sampleRate, samplesPerBlock);

    // Needed here because applyReleaseTime reads the setting only on the message thread.
    refreshReleaseTime();
    applyReleaseTime();
}

void Recorder::refreshReleaseTime()
{
    const auto value = SettingsStore::getInstance().getValue (settings_keys::recorder_release_time);
    releaseTime = value.isVoid() ? defaultReleaseTime : (float) (double) value;
}

void Recorder::applyReleaseTime()
{
    // The settings store takes a lock that a saving thread can hold: the audio thread uses the cached value.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshReleaseTime();

    const auto seconds = releaseTime.load();

    for (auto* track : trackRecorders)
    {
        const auto rate = track->getSampleRate();
        const auto block = track->getBlockSize();

        // An unprepared track keeps its old tail; a block size of 0 would also divide by zero
        // below.
        if (rate <= 0.0 || block <= 0)
            continue;

        const auto samples = (int) ((float) rate * seconds);
        track->tailSamples = samples;
        // At 48000 Hz, 1.5 s gives 72000 samples, or 140 blocks of 512. At least 1, because with 0
        // writeBlock would end a take at its first silent block even without a stop.
        track->tailBlocks = juce::jmax (1, samples / block);
    }
}

void Recorder::handleMidi (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        // Drops the channel, so 0x93 counts as 0x90.
        const auto status = metadata.data[0] & 0xf0;
        const auto velocity = metadata.data[2];

        // A note-on with velocity 0 is a note-off in MIDI and goes to the other branch.
        if (status == 0x90 && velocity != 0)
        {
            // Called directly because setState does nothing when already recording, and a new note
            // must still clear a track's stop and renew its tail.
            for (auto* track : trackRecorders)
                track->startWriter();

            setState (recording);
        }
        else if (status == 0x80 || status == 0x90)
        {
            for (auto* track : trackRecorders)
                track->stopping = true;

            setState (stopping);
        }
    }
}

void Recorder::setRecorderName (int index, const juce::String& name)
{
    // An index out of range gives null and is ignored.
    if (auto* track = trackRecorders[index])
        track->getNamer().setPresetName (name);
}

std::vector<juce::String> Recorder::exportRecordings (const juce::StringArray& trackIds, const juce::File& folder)
{
    std::vector<juce::String> paths;

    for (auto* track : trackRecorders)
        if (trackIds.isEmpty() || trackIds.contains (track->getTrackId()))
            paths.push_back (track->saveRecordingCopy (folder));

    return paths;
}

void Recorder::setRenderResult (std::vector<juce::File> files, double durationSeconds)
{
    // Stores the result only; the state is left as it is.
    renderedFiles = std::move (files);
    renderedDuration = durationSeconds;
}

//==============================================================================
void Recorder::tick()
{
    for (auto* track : trackRecorders)
        if (track->silenceReached.exchange (false) && ! track->isThreadRunning())
        {
            track->stopping = false;
            track->startThread();
        }

    pollStopping();
    deliverQueuedStates();

    // A take that records or stops is looked at again at the next tick.
    const auto state = recordingState.load();
    if (state == recording || state == stopping)
        ticks.notify();
}

void Recorder::pollStopping()
{
    if (recordingState.load() != stopping)
        return;

    // One track with an open take holds back the change; the next tick looks again.
    for (auto* track : trackRecorders)
        if (! track->finished.load())
            return;

    // Only a take that is still stopping finishes: one that a note-on began meanwhile goes on.
    changeState (stopping, finished);
}
}
