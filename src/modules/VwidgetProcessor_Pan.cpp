/*
 * Balances the first two channels with a pair of gains that setPan() derives from one angle. The
 * gains change only when the pan callback runs, so the per-sample loop is left with two
 * multiplications.
 */
#include "modules/VwidgetProcessor_Pan.h"

#include "framework/ModuleParameterIds.h"
#include "framework/Vwidget.h"

#include <cmath>

namespace vardel
{
namespace
{
    namespace ids = moduleids::Pan;

    constexpr float halfPi = 1.5707964f;
}

// The range is copied from the parameter, which must exist on the owner.
VwidgetProcessor_Pan::VwidgetProcessor_Pan (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule),
      range (ownerModule.getParameter (ids::Pan)->getNormalisableRange())
{
    addParameterCallbacks ({ { ids::Pan, [this] (float value) { setPan (value); }, 16 } });
}

VwidgetProcessor_Pan::~VwidgetProcessor_Pan() = default;

void VwidgetProcessor_Pan::setPan (float value) noexcept
{
    // A normalised 0.5 gives both sides about 0.707, while 0 gives left 1 and right 0. The squared
    // gains sum to 1 throughout.
    const auto angle = range.convertTo0to1 (value) * halfPi;
    leftGain = std::cos (angle);
    rightGain = std::sin (angle);
}

void VwidgetProcessor_Pan::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 2)
        return;

    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // Comes first, so a new pan already applies to this sample.
        advanceParameters();
        left[i] *= leftGain;
        right[i] *= rightGain;
    }
}
}
