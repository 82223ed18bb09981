/*
 * Plays a requested tone on top of whatever the buffer already holds. requestTone leaves the
 * increment and length in atomics; process picks them up at the start of a block and carries
 * position and phase across blocks until both channels have had their turn.
 */
#include "app/TestToneGenerator.h"

void TestToneGenerator::requestTone (double deviceRate)
{
    if (deviceRate <= 0.0)
        return;

    // The increment is in radians per sample, about 0.0576 at 48000 Hz. It is stored before the
    // length because a length above 0 is what process takes as the request.
    requestedIncrement = (float) (2764.601535159018 / deviceRate);
    requestedLength = juce::roundToInt (deviceRate * 0.5);
}

void TestToneGenerator::process (juce::AudioBuffer<float>& buffer, int left, int right, int numSamples)
{
    // Taking the length resets it to 0, so a request starts one tone; a request during a tone
    // restarts it from the left channel.
    const int requested = requestedLength.exchange (0);

    if (requested > 0)
    {
        toneLength = requested;
        increment = requestedIncrement.load();
        position = 0;
        phase = 0.0f;
    }

    if (toneLength == 0 || numSamples <= 0)
        return;

    // At 48000 Hz the tone has 24000 samples a side and the ramp 480. The lower limit of 1 avoids
    // a division by zero for very short tones.
    const float ramp = (float) juce::jmax (1, juce::roundToInt (toneLength * 0.02));
    constexpr float twoPi = 6.2831855f;

    for (int i = 0; i < numSamples; ++i)
    {
        const int channel = position < toneLength ? left : right;
        const int p = position % toneLength;

        if (channel >= 0 && channel < buffer.getNumChannels())
        {
            const float fade = juce::jmin (1.0f, (float) juce::jmin (p, toneLength - 1 - p) / ramp);
            buffer.addSample (channel, i, std::sin (phase) * fade * level);
        }

        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;

        if (++position >= 2 * toneLength)
        {
            toneLength = 0;
            return;
        }
    }
}
