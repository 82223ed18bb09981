/*
 * Turns a running phase into a sine modulator between 0 and 1, one value per sample. prepare()
 * sizes the output that process() fills, and the frequency callback sets the phase step used
 * there.
 */
#include "modules/VwidgetProcessor_Lfo.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ProcessorBlocks.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr float twoPi = 6.2831855f;
}

VwidgetProcessor_Lfo::VwidgetProcessor_Lfo (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    addParameterCallbacks ({ { moduleids::Lfo::Freq, [this] (float value) { setFrequency (value); }, 4 } });
    output = &addModulator (true);
}

VwidgetProcessor_Lfo::~VwidgetProcessor_Lfo() = default;

void VwidgetProcessor_Lfo::setFrequency (float value) noexcept
{
    frequency = value;
    // At 48000 Hz, 2 Hz gives about 0.000262 radians per sample, or 24000 samples per cycle.
    phaseIncrement = value * twoPi / (float) sampleRate;
}

void VwidgetProcessor_Lfo::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    prepareModulatorOutput (*output, outputBuffer, maximumBlockSize);
}

void VwidgetProcessor_Lfo::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Limited to the prepared output, so a longer block cannot write past its end.
    const auto numSamples = juce::jmin (buffer.getNumSamples(), outputBuffer.getNumSamples());
    startParameterBlock (numSamples);
    auto* out = outputBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        advanceParameters();
        out[i] = (std::sin ((float) phase) + 1.0f) * 0.5f;
        // Wrapping keeps the remainder, so the cycle does not jump.
        phase = std::fmod (phase + (double) phaseIncrement, (double) twoPi);
    }
}
}
