/*
 * Writes a rising ramp scaled by amp to all channels, advancing the phase by increment for each
 * sample.
 */
#include "modules/VwidgetProcessor_Sawtooth.h"

namespace vardel
{
float VwidgetProcessor_Sawtooth::incrementFor (float frequencyHz, float rate) const noexcept
{
    return frequencyHz / rate;
}

void VwidgetProcessor_Sawtooth::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);
    const auto* ampValues = amp->getValues();

    for (int i = 0; i < numSamples; ++i)
    {
        advanceParameters();
        phase += increment;

        // One subtraction is enough while increment is at most 1, that is, while the frequency
        // does not exceed the rate.
        if (phase > 1.0f)
            phase -= 1.0f;

        writeToAllChannels (buffer, i, (phase - 0.5f) * ampValues[i]);
    }
}
}
