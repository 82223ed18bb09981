/*
 * Runs a voice's audio through a distance filter sample by sample; parameter callbacks set the
 * distance and the bypass flag, and process either filters the block or only moves the parameters
 * on.
 */
#include "modules/VwidgetProcessor_SAFilter.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ProcessorBlocks.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::SAFilter;
}

VwidgetProcessor_SAFilter::VwidgetProcessor_SAFilter (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    addParameterCallbacks ({
        { ids::Distance, [this] (float value) { distanceFilter.setDistance (value); }, 10 },
        { ids::Bypass, [this] (float value) { bypassed = value != 0.0f; }, 0 },
    });
}

VwidgetProcessor_SAFilter::~VwidgetProcessor_SAFilter() = default;

void VwidgetProcessor_SAFilter::prepare (double, int)
{
    distanceFilter.reset();
}

void VwidgetProcessor_SAFilter::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);

    // Tested once per block, so a change that lands during the sample loop takes effect with the
    // next block. No sample enters the filter meanwhile.
    if (bypassed)
    {
        advanceParametersThrough (*this, numSamples);
        return;
    }

    processChannels (*this, buffer, numChannels, [this] (int channel, float x) { return distanceFilter.processSample (x, channel); });
}
}
