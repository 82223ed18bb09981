/*
 * Feeds parameter changes into the ladder filter and blends its output with the untouched input.
 * The callbacks run as the parameters advance, so process() has to start the parameter block
 * before it filters or skips a block.
 */
#include "modules/VwidgetProcessor_Filter.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ProcessorBlocks.h"

#include <cmath>

namespace vardel
{
namespace
{
    namespace ids = moduleids::Filter;
}

VwidgetProcessor_Filter::VwidgetProcessor_Filter (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    // The mix gains are square roots, so their squares sum to 1: a mix of 0.5 gives about 0.707
    // for both. Mode is cut to an integer.
    addParameterCallbacks ({
        { ids::Mode, [this] (float value) { filter.setType ((int) value); }, 0 },
        { ids::Cutoff, [this] (float value) { filter.setCutoff (value); }, 64 },
        { ids::Resonance, [this] (float value) { filter.setResonance (value); }, 64 },
        { ids::Drive, [this] (float value) { filter.setDrive (value); }, 2 },
        { ids::Mix, [this] (float value) { dry = std::sqrt (1.0f - value); wet = std::sqrt (value); }, 2 },
        { ids::Bypass, [this] (float value) { bypassed = value != 0.0f; }, 0 },
    });
}

VwidgetProcessor_Filter::~VwidgetProcessor_Filter() = default;

void VwidgetProcessor_Filter::prepare (double sampleRate, int)
{
    filter.prepare (sampleRate);
}

void VwidgetProcessor_Filter::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);

    if (bypassed)
    {
        // The audio stays as it is, but the parameters still move through the block.
        advanceParametersThrough (*this, numSamples);
        return;
    }

    processChannels (*this, buffer, Filter::numChannels,
                     [this] (int channel, float x) { return filter.processSample (channel, x) * wet + dry * x; });
}
}
