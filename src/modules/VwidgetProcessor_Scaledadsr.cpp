/*
 * Renders the inherited envelope, scaled by a single amount, into the modulator output and then
 * multiplies the audio by that same output.
 */
#include "modules/VwidgetProcessor_Scaledadsr.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ProcessorBlocks.h"

namespace vardel
{
VwidgetProcessor_Scaledadsr::VwidgetProcessor_Scaledadsr (Vwidget& ownerModule)
    : VwidgetProcessor_Adsr (ownerModule)
{
    addParameterCallbacks ({ { moduleids::ScaledAdsr::Amount, [this] (float value) { amount = value; }, 0 } });
}

VwidgetProcessor_Scaledadsr::~VwidgetProcessor_Scaledadsr() = default;

void VwidgetProcessor_Scaledadsr::processSamples (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto* out = getOutput();
    // Read once, so the whole block uses one scale even if a callback changes amount during the
    // loop.
    const auto scale = amount;

    // Returning before multiplyChannels matters: the zeros in out would silence the audio.
    if (scale == 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            advanceParameters();
            nextEnvelopeSample();
            out[i] = 0.0f;
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        advanceParameters();
        out[i] = nextEnvelopeSample() * scale;
    }

    multiplyChannels (buffer, out, numSamples);
}
}
