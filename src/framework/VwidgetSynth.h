#pragma once

#include "framework/NoteFlags.h"
#include "framework/VoiceGraphSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vardel
{
    /** A JUCE synthesiser over voice graph sets. Every note-off of a note 0..127 starts a
        release trigger note (the note plus 1024) that is released 100 ms after the last such
        note-off, and the stealing order can be told not to prefer a voice on the same note.

        The 100 ms are counted in rendered samples: the releases that are due go at the start
        of a block, on the rendering thread, so no timer is involved and an offline render
        keeps the same timing. */
    class VwidgetSynth : public juce::Synthesiser
    {
    public:
        static constexpr int releaseNoteOffset = note_flags::releaseTrigger;

        /** numVoices 0 means one voice per graph of the audio set. Each voice renders the
            modulator set and then the audio set; both must outlive the synthesiser. */
        VwidgetSynth (VoiceGraphSet& audioSet, VoiceGraphSet& modulatorSet, int firstVoiceIndex, int numVoices);
        ~VwidgetSynth() override;

        void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

        /** Releases the release trigger notes that are due, then renders as JUCE's synthesiser. */
        void renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi,
                              int startSample, int numSamples);

        void setPreferSameNoteVoice (bool shouldPrefer) noexcept { preferSameNoteVoice = shouldPrefer; }
        bool getPreferSameNoteVoice() const noexcept { return preferSameNoteVoice; }

        /** Release trigger notes still waiting for their note-off. */
        int getNumPendingReleases() const;

        const int releaseTriggerDelayMs = 100;

    protected:
        juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

    private:
        struct PendingRelease
        {
            int midiChannel;
            int midiNoteNumber;
            float velocity;
            bool allowTailOff;
        };

        void releaseDueNotes();

        std::vector<PendingRelease> pendingReleases;
        /** Samples rendered so far, and the count at which the pending releases go. */
        juce::int64 renderedSamples = 0, releaseDueSample = 0;
        bool preferSameNoteVoice = true;
        /** Reused by every steal, so the search allocates nothing. */
        mutable std::vector<juce::SynthesiserVoice*> usableVoices;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetSynth)
    };
}
