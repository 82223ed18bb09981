#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vardel
{
/** One decoded sound preview: the first one or two channels of the file at its own rate.
    Made by the preview decoder, carried by the sound-effects service to the preview player. */
struct PreviewClip
{
    int id = -1;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> audio;
    bool valid = false;
};
}
