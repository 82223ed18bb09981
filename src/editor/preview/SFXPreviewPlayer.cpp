/*
 * Prepares the scratch buffer and fade length for the sample rate; rendering leaves the channels
 * untouched.
 */
#include "editor/preview/SFXPreviewPlayer.h"

void SFXPreviewPlayer::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    scratch.setSize (2, juce::jmax (1, blockSize));
    // Ten milliseconds, rounded down: 480 samples at 48000 Hz.
    fadeSamples = (int) std::floor (rate * 0.01);
    pendingSeek = -1.0;
    playbackRate = 1.0;
}

void SFXPreviewPlayer::renderNextBlock (juce::AudioBuffer<float>& channels, int numSamples)
{
    juce::ignoreUnused (channels, numSamples, pendingSeek, playbackRate);
}
