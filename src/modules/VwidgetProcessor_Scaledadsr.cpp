#include "modules/VwidgetProcessor_Scaledadsr.h"

#include "framework/ModuleParameterIds.h"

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
    const auto channels = buffer.getNumChannels();
    const auto scale = amount;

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
        const auto v = nextEnvelopeSample() * scale;
        out[i] = v;

        for (int channel = 0; channel < channels; ++channel)
            buffer.getWritePointer (channel)[i] *= v;
    }
}
}
