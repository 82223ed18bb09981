#include "modules/VwidgetProcessor_Sine.h"

#include "engines/dsp/ExactFmod.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr float twoPi = 6.2831855f;
}

float VwidgetProcessor_Sine::incrementFor (float frequencyHz, float rate) const noexcept
{
    return frequencyHz * twoPi / rate;
}

void VwidgetProcessor_Sine::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);
    const auto* ampValues = amp->getValues();

    for (int i = 0; i < numSamples; ++i)
    {
        advanceParameters();
        writeToAllChannels (buffer, i, std::sin (phase) * ampValues[i]);
        phase = exactFmod (phase + increment, twoPi);
    }
}
}
