#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace vardel::test
{
    /** Writes a 24-bit WAV of numChannels x numFrames, each sample given by value (channel, frame);
        returns the file. Throws std::runtime_error when the file cannot be written. */
    juce::File writeWav (const juce::File& file, double sampleRate, int numChannels, int numFrames,
                         const std::function<float (int channel, int frame)>& value);

    /** A sine of the frequency and amplitude on every channel. */
    juce::File writeSineWav (const juce::File& file, double sampleRate, int numChannels, double seconds,
                             double frequency, float amplitude = 0.5f);

    /** Every sample at level. */
    juce::File writeConstantWav (const juce::File& file, double sampleRate, int numChannels, int numFrames, float level);
}
