#pragma once

#include "engines/VardelSampleOscillatorSound.h"
#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** What every sample-engine voice shares: the module's sound, the lock it renders under
        ("<prefix><module id>") and the mute value of the block before. A block in which the
        sound's lock cannot be entered (no samples, or a load) is left as it was given; its
        parameters still advance. */
    class SampleEngineVoice : public VwidgetProcessor
    {
    public:
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) final;

        const juce::String& getLockUserName() const noexcept { return lockUser.getName(); }

    protected:
        SampleEngineVoice (Vwidget& owner, VardelSampleOscillatorSound::Ptr sound, const juce::String& lockUserPrefix);

        /** A block, inside the sound's lock. */
        virtual void renderLocked (juce::AudioBuffer<float>& buffer) = 0;

        /** Tells the sound the rate its voices play at. */
        void prepareSound (double sampleRate) noexcept;

        /** Binds the ids in order; the one named callbackId delivers to callback every interval
            samples, the others are plain attachments. */
        void bindParameters (const juce::StringArray& ids, const juce::String& callbackId,
                             std::function<void (float)> callback, int interval);

        /** The gain of sample i of a block under a two-state mute switch, from the block-start
            values: a fade out over the block as it turns on, in as it turns off (span: the
            block's length less one); a one-sample block takes the fade's end value. */
        static float switchedMuteGain (bool muted, bool wasMuted, int i, float span) noexcept
        {
            if (muted && ! wasMuted)
                return span > 0.0f ? 1.0f - (float) i / span : 0.0f;

            if (muted)
                return 0.0f;

            if (wasMuted)
                return span > 0.0f ? (float) i / span : 1.0f;

            return 1.0f;
        }

        const VardelSampleOscillatorSound::Ptr sound;
        const ResourceLock::Reader lockUser;
        float previousMute = 0.0f;
    };
}
