/*
 * Filters two channels through four cascaded stages whose coefficients span the previous and the
 * current sample's settings. A parameter callback changes the current value and marks the
 * coefficients as pending; the step at the end of each sample then moves current to previous and
 * rebuilds them once. Both channels share the coefficients but keep separate stage states.
 */
#include "modules/VwidgetProcessor_MoogVcf.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ProcessorBlocks.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::MoogVcf;

    constexpr float twoPi = 6.2831855f;
}

VwidgetProcessor_MoogVcf::VwidgetProcessor_MoogVcf (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    addParameterCallbacks ({
        { ids::Cutoff, [this] (float value) { setCutoff (value); }, 64 },
        { ids::Resonance, [this] (float value) { setResonance (value); }, 64 },
        { ids::Bypass, [this] (float value) { bypassed = value != 0.0f; }, 0 },
    });
}

VwidgetProcessor_MoogVcf::~VwidgetProcessor_MoogVcf() = default;

void VwidgetProcessor_MoogVcf::prepare (double sampleRate, int)
{
    // The sample period in seconds; the g and k terms all scale with it.
    T = 1.0f / (float) sampleRate;
}

void VwidgetProcessor_MoogVcf::setCutoff (float value) noexcept
{
    omegaNow = twoPi * value;
    updateCoefficients();
}

void VwidgetProcessor_MoogVcf::updateCoefficients() noexcept
{
    // At 48000 Hz a steady 1000 Hz cut-off gives gPrev = gNow = 0.0654, so c is 0.9346 and d is
    // 1.0654. A resonance of 0.5 then makes each k about 0.131.
    gPrev = T * omegaPrev * 0.5f;
    c = 1.0f - gPrev;
    kPrev = 2.0f * resonancePrev * omegaPrev * T;
    gNow = T * omegaNow * 0.5f;
    kNow = 2.0f * resonancePrev * omegaNow * T;
    d = 1.0f + gNow;
    coefficientsPending = true;
}

// Only the feedback terms depend on the resonance, so g, c and d stay as they are.
void VwidgetProcessor_MoogVcf::setResonance (float value) noexcept
{
    resonanceNow = value;
    kPrev = 2.0f * resonancePrev * omegaPrev * T;
    kNow = 2.0f * value * omegaPrev * T;
    coefficientsPending = true;
}

float VwidgetProcessor_MoogVcf::processSample (Stages& s, float x) const noexcept
{
    // The feedback uses the last stage's output from the previous sample, so y0 can be computed
    // directly, without solving for y3 first.
    const auto y0 = (c * s.y0 - s.y3 * kNow - s.y3 * kPrev + omegaPrev * T * 0.5f * (x + s.h)) / d;
    const auto y1 = (gPrev * s.y0 + gNow * y0 + c * s.y1) / d;
    const auto y2 = (gPrev * s.y1 + gNow * y1 + c * s.y2) / d;
    const auto y3 = (gPrev * s.y2 + gNow * y2 + c * s.y3) / d;
    // Stored only now, because each stage above still needs the previous output of the stage
    // before it.
    s = { y0, y1, y2, y3, y3 };
    return y3;
}

void VwidgetProcessor_MoogVcf::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);

    if (bypassed)
    {
        // The stages keep their last state while bypassed.
        advanceParametersThrough (*this, numSamples);
        return;
    }

    processChannels (*this, buffer, numChannels,
                     [this] (int channel, float x) { return processSample (stages[(size_t) channel], x); },
                     [this]
                     {
                         // The cut-off and resonance move on once per sample, for both channels.
                         omegaPrev = omegaNow;
                         resonancePrev = resonanceNow;

                         // One sample after a callback the previous values have caught up: from
                         // here on the stages run on matched coefficients, or a steady setting
                         // would keep the mismatched pair (a DC gain far above 1 and the
                         // feedback of the old resonance).
                         if (coefficientsPending)
                         {
                             // Must follow the two assignments above, or it would rebuild the same
                             // mismatched pair.
                             updateCoefficients();
                             coefficientsPending = false;
                         }
                     });
}
}
