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
    auto* const* channels = buffer.getArrayOfWritePointers();
    constexpr int piece = 64;
    float factors[piece];

    // The factors of a piece first (the gain follows its callback sample by sample), then
    // each channel of the piece at once.
    for (int start = 0; start < numSamples; start += piece)
    {
        const auto n = juce::jmin (piece, numSamples - start);

        if (hasActiveSteppers())
        {
            for (int i = 0; i < n; ++i)
            {
                advanceParameters();
                factors[i] = (1.0f - muteValues[start + i]) * gain;
            }
        }
        else
        {
            // The gain holds through the piece: the factors come four at a time.
            const auto g = gain;

            for (int i = 0; i < n; ++i)
                factors[i] = (1.0f - muteValues[start + i]) * g;
        }

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::multiply (channels[channel] + start, factors, n);
    }
}
}
