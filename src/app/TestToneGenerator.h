#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The standalone program's output channel pair and a requested test tone: half a second of
    440 Hz on the left output, then the same on the right, at level 0.25 with 2 % fades.
    The message thread writes the pair and requests (the increment before the length); the
    audio thread takes them. */
class TestToneGenerator
{
public:
    static constexpr float level = 0.25f;

    /** Left position in the upper 16 bits, right in the lower. */
    std::atomic<juce::uint32> outputChannels { 1 };
    std::atomic<int> requestedLength { 0 };
    std::atomic<float> requestedIncrement { 0.0f };

    static juce::uint32 packChannels (int left, int right) noexcept { return ((juce::uint32) left << 16) | ((juce::uint32) right & 0xffffu); }
    static int leftOf (juce::uint32 packed) noexcept { return (int) (packed >> 16); }
    static int rightOf (juce::uint32 packed) noexcept { return (int) (packed & 0xffffu); }

    /** Message thread: a tone for a device running at the rate (nothing when it is not above 0). */
    void requestTone (double deviceRate);

    /** Audio thread: adds the tone to the left, then the right channel. */
    void process (juce::AudioBuffer<float>& buffer, int left, int right, int numSamples);

    bool isPlaying() const noexcept { return toneLength != 0; }

private:
    int toneLength = 0;
    int position = 0;
    float phase = 0.0f;
    float increment = 0.0f;
};
