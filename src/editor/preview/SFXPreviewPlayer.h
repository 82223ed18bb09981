#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The sounds tab's preview player, rendered by the processor's audio path. Loading and
    playing previews come with the sound-effects library; until then nothing plays. */
class SFXPreviewPlayer
{
public:
    SFXPreviewPlayer() = default;

    /** Any thread but the audio thread, never during renderNextBlock. */
    void prepare (double sampleRate, int blockSize);
    /** Audio thread: adds the playing preview to the channels. */
    void renderNextBlock (juce::AudioBuffer<float>& channels, int numSamples);

    bool isPlaying() const noexcept { return false; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getFadeSamples() const noexcept { return fadeSamples; }
    float getGain() const noexcept { return gain; }

private:
    double sampleRate = 0.0;
    double pendingSeek = -1.0;
    double playbackRate = 1.0;
    float gain = 0.75f;
    int fadeSamples = 0;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE (SFXPreviewPlayer)
};
