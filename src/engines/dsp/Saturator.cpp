/*
 * Holds the table of shaping curves and designs the two band-limiting filters, with both channels
 * given the same coefficients. prepare has to run before a cut-off is set, because the designs
 * depend on the sample rate.
 */
#include "engines/dsp/Saturator.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr float defaultLowCut = 20.0f;
    constexpr float defaultHighCut = 20000.0f;

    // Rises from 0 to 1 at |x| = 1 and then folds back: 0.5 gives 0.75, 2 gives 0 and 3 gives -3.
    float diodic (float x)
    {
        const auto sign = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
        return sign * (2.0f * std::abs (x) - x * x);
    }

    // The [7/6] Pade approximant of tanh.
    float htan (float x)
    {
        const auto x2 = x * x;
        return x * (((x2 + 378.0f) * x2 + 17325.0f) * x2 + 135135.0f)
               / (((28.0f * x2 + 3150.0f) * x2 + 62370.0f) * x2 + 135135.0f);
    }

    // Gives 1 at x = 1, overshoots to about 1.17 near 3 and settles towards 1 for large inputs.
    float sat (float x)
    {
        const auto a = std::abs (x);
        return x * (a + 1.5f) / (x * x + 0.5f * a + 1.0f);
    }
}

Saturator::Saturator()
    : curves { { 0, diodic }, { 1, htan }, { 2, sat }, { 3, sat }, { 4, sat } },
      curve (diodic)
{
}

Saturator::~Saturator() = default;

Saturator::Curve Saturator::getCurve (int curveId) const
{
    const auto found = curves.find (curveId);
    return found != curves.end() ? found->second : nullptr;
}

void Saturator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    setLowCutFrequency (defaultLowCut);
    setHighCutFrequency (defaultHighCut);
}

void Saturator::setCurve (int curveId)
{
    // at throws before the assignment.
    curve = curves.at (curveId);
}

double Saturator::limitCutoff (float frequency) const noexcept
{
    // At 44100 Hz the limit is 19845 Hz, so the default high cut of 20000 Hz is lowered to it.
    return juce::jmin ((double) frequency, maximumCutoffRatio * sampleRate);
}

void Saturator::setLowCutFrequency (float frequency)
{
    const auto coefficients = juce::IIRCoefficients::makeHighPass (sampleRate, limitCutoff (frequency));

    for (auto& filter : highPass)
        filter.setCoefficients (coefficients);
}

void Saturator::setHighCutFrequency (float frequency)
{
    const auto coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, limitCutoff (frequency));

    for (auto& filter : lowPass)
        filter.setCoefficients (coefficients);
}
}
