/*
 * Follows the note-off of a note up to 127 with an extra note that sounds until a later block.
 * noteOff starts that note and queues it in pendingReleases; renderNextBlock ends whatever is due,
 * renders, then advances the sample count that the due time is measured against. The queue and
 * both counts are shared between threads, so they are used under the synthesiser's lock. When no
 * voice is free, findVoiceToSteal chooses one by age, key state and pitch.
 */
#include "framework/VwidgetSynth.h"

#include "framework/VwidgetSynthSound.h"
#include "framework/VwidgetSynthVoice.h"

#include <algorithm>

namespace vardel
{
namespace
{
    // Pending releases come from note-offs on any thread; room for every note of 16 channels.
    constexpr size_t pendingReleaseCapacity = 128 * 16;
}

VwidgetSynth::VwidgetSynth (VoiceGraphSet& audioSet, VoiceGraphSet& modulatorSet, int firstVoiceIndex, int numVoices)
{
    if (numVoices == 0)
        numVoices = audioSet.getNumGraphs();

    addSound (new VwidgetSynthSound());

    // With firstVoiceIndex 8 and four voices the indices are 8 to 11. The modulator set comes
    // first in the list because the voice renders its sets in list order.
    for (int i = 0; i < numVoices; ++i)
        addVoice (new VwidgetSynthVoice (firstVoiceIndex + i, { &modulatorSet, &audioSet }));

    usableVoices.reserve ((size_t) numVoices);
    // noteOff stops queuing at this size, so its push_back never has to reallocate.
    pendingReleases.reserve (pendingReleaseCapacity);
    setNoteStealingEnabled (true);
}

VwidgetSynth::~VwidgetSynth()
{
    const juce::ScopedLock sl (lock);
    pendingReleases.clear();
}

void VwidgetSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    // JUCE's lock is re-entrant, so the base calls below may take it again. Holding it throughout
    // keeps the release note and its queue entry together.
    const juce::ScopedLock sl (lock);

    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);

    // A release note's own note-off ends here; otherwise note 1084 would start 2108, and so on.
    if (midiNoteNumber > 127)
        return;

    const auto releaseNote = midiNoteNumber + releaseNoteOffset;
    noteOn (midiChannel, releaseNote, velocity);

    if (pendingReleases.size() < pendingReleaseCapacity)
        pendingReleases.push_back ({ midiChannel, releaseNote, velocity, allowTailOff });

    // Every note-off pushes the release back: all pending notes go 100 ms after the last one.
    const auto rate = getSampleRate();
    // At 48000 Hz the due count lies 4800 samples ahead. Before a sample rate is set the delay is
    // 0, so the next block releases the note.
    releaseDueSample = renderedSamples + (rate > 0.0 ? (juce::int64) (rate * releaseTriggerDelayMs / 1000.0) : 0);
}

void VwidgetSynth::renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi,
                                    int startSample, int numSamples)
{
    // The test uses the count as it stood after the previous block, so a release lands on a block
    // boundary, up to one block late.
    releaseDueNotes();
    juce::Synthesiser::renderNextBlock (outputAudio, inputMidi, startSample, numSamples);

    const juce::ScopedLock sl (lock);
    renderedSamples += juce::jmax (0, numSamples);
}

void VwidgetSynth::releaseDueNotes()
{
    const juce::ScopedLock sl (lock);

    if (pendingReleases.empty() || renderedSamples < releaseDueSample)
        return;

    // Newest first, through the base note-off so that no further release note starts.
    while (! pendingReleases.empty())
    {
        const auto release = pendingReleases.back();
        pendingReleases.pop_back();
        juce::Synthesiser::noteOff (release.midiChannel, release.midiNoteNumber, release.velocity, release.allowTailOff);
    }
}

int VwidgetSynth::getNumPendingReleases() const
{
    const juce::ScopedLock sl (lock);
    return (int) pendingReleases.size();
}

juce::SynthesiserVoice* VwidgetSynth::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    usableVoices.clear();

    for (auto* voice : voices)
        if (voice->canPlaySound (sound))
            usableVoices.push_back (voice);

    // Oldest first, so each scan below returns the oldest voice that fits.
    std::sort (usableVoices.begin(), usableVoices.end(),
                      [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // The lowest and highest notes still held are protected, released ones are not.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    // With 40, 52 and 64 held, low ends on 40 and top on 64, which leaves 52 open to stealing.
    for (auto* voice : usableVoices)
    {
        if (voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();

        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;

        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }

    // A single held note is both lowest and highest; it stays protected as low alone.
    if (top == low)
        top = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    // A voice already on this note is taken even if it is low or top.
    if (preferSameNoteVoice)
        for (auto* voice : usableVoices)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
                return voice;

    for (auto* voice : usableVoices)
        if (unprotected (voice) && voice->isPlayingButReleased())
            return voice;

    // Next come voices whose key is up but which a pedal still holds.
    for (auto* voice : usableVoices)
        if (unprotected (voice) && ! voice->isKeyDown())
            return voice;

    for (auto* voice : usableVoices)
        if (unprotected (voice))
            return voice;

    // Only protected voices are left: the highest note goes before the lowest. Without a usable
    // voice the result is null.
    return top != nullptr ? top : low;
}
}
