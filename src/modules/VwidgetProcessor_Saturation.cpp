/*
 * Passes a voice's audio through a Saturator whose fields and filters are set by parameter
 * callbacks, with startParameterBlock opening each block before the samples are processed.
 */
#include "modules/VwidgetProcessor_Saturation.h"

#include "framework/ModuleParameterIds.h"
#include "framework/ParameterTable.h"
#include "modules/ProcessorBlocks.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Saturation;
}

VwidgetProcessor_Saturation::VwidgetProcessor_Saturation (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    // Gains arrive in decibels and are stored as linear factors, so 0 dB becomes 1. The cast on
    // Type drops the fraction: 2.9 would select curve 2.
    addParameterCallbacks ({
        { ids::PreGain, [this] (float value) { saturator.preGain = decibelsToGain (value); }, 16 },
        { ids::PostGain, [this] (float value) { saturator.postGain = decibelsToGain (value); }, 16 },
        { ids::Mix, [this] (float value) { saturator.mix = value; }, 16 },
        { ids::Type, [this] (float value) { saturator.setCurve ((int) value); }, 0 },
        { ids::LowCutFreq, [this] (float value) { saturator.setLowCutFrequency (value); }, 64 },
        { ids::HighCutFreq, [this] (float value) { saturator.setHighCutFrequency (value); }, 64 },
    });
}

VwidgetProcessor_Saturation::~VwidgetProcessor_Saturation() = default;

void VwidgetProcessor_Saturation::prepare (double sampleRate, int)
{
    saturator.prepare (sampleRate);
}

void VwidgetProcessor_Saturation::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // JUCE may skip work such as applyGain on a buffer flagged as clear, so the flag is dropped
    // before samples are written.
    buffer.setNotClear();
    startParameterBlock (buffer.getNumSamples());
    processChannels (*this, buffer, Saturator::numChannels, [this] (int channel, float x) { return saturator.processSample (channel, x); });
}
}
