#include "modules/VwidgetProcessor_AudioOut.h"

#include "framework/ModuleParameterIds.h"
#include "framework/ParameterTable.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::AudioOut;
}

VwidgetProcessor_AudioOut::VwidgetProcessor_AudioOut (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    addParameterCallbacks ({ { ids::Volume, [this] (float decibels) { gain = decibelsToGain (decibels); }, 2 },
                             { ids::Mute, {}, -1 } });
    mute = getAttachment (ids::Mute).get();
}

VwidgetProcessor_AudioOut::~VwidgetProcessor_AudioOut() = default;

void VwidgetProcessor_AudioOut::prepare (double, int) {}

void VwidgetProcessor_AudioOut::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);
    const auto* muteValues = mute->getValues();

    for (int i = 0; i < numSamples; ++i)
    {
        advanceParameters();
        const auto factor = (1.0f - muteValues[i]) * gain;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.getWritePointer (channel)[i] *= factor;
    }
}
}
