/*
 * Runs a four-stage ladder filter with saturated input and feedback, one sample at a time. The
 * setters work out the coefficients ahead, and processSample() applies them to the channel's five
 * stored values. A type changes just the output weights and the input share taken out of the
 * feedback. prepare() must come first, since the pole depends on the sample rate.
 */
#include "modules/Filter.h"

#include <cmath>

namespace vardel
{
namespace
{
    struct TypeWeights
    {
        // Weights of the ladder input and its four stage outputs. A constant signal settles to the
        // same value in each, so the high- and band-pass rows sum to 0, as in 1 - 4 + 6 - 4 + 1.
        std::array<float, 5> stages;
        float feedThrough;
    };

    // LPF12, LPF24, HPF12, HPF24, BPF12, BPF24.
    const std::array<TypeWeights, Filter::numTypes> typeWeights { {
        { { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, 0.5f },
        { { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }, 0.5f },
        { { 1.0f, -2.0f, 1.0f, 0.0f, 0.0f }, 0.0f },
        { { 1.0f, -4.0f, 6.0f, -4.0f, 1.0f }, 0.0f },
        { { 0.0f, 0.0f, -1.0f, 1.0f, 0.0f }, 0.5f },
        { { 0.0f, 0.0f, 1.0f, -2.0f, 1.0f }, 0.5f },
    } };

    constexpr float stageWeightScale = 1.2f;

    float compensationFor (float driveAmount) noexcept
    {
        // Drive 1 gives about 1.0006 and drive 2 about 0.49; the amount must stay above 0, where
        // the power goes to infinity.
        return 0.6103f * std::pow (driveAmount, -2.642f) + 0.3903f;
    }
}

Filter::Filter()
    : g (std::exp (cutoff * minusTwoPiOverRate)),
      inputCompensation (compensationFor (drive)),
      feedbackCompensation (compensationFor (feedbackDrive)),
      saturation ([] (float x) { return std::tanh (x); }, -5.0f, 5.0f, 128)
{
    loadWeights (0);
}

void Filter::loadWeights (int newType) noexcept
{
    const auto& entry = typeWeights[(size_t) newType];

    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = entry.stages[i] * stageWeightScale;

    feedThrough = entry.feedThrough;
    type = newType;
}

void Filter::setType (int newType) noexcept
{
    newType = juce::jlimit (0, numTypes - 1, newType);

    if (newType == type)
        return;

    loadWeights (newType);
    reset();
}

void Filter::prepare (double sampleRate) noexcept
{
    minusTwoPiOverRate = -6.2831855f / (float) sampleRate;
    g = std::exp (cutoff * minusTwoPiOverRate);
    reset();
}

void Filter::setCutoff (float hz) noexcept
{
    cutoff = hz;
    g = std::exp (hz * minusTwoPiOverRate);
}

void Filter::setResonance (float value) noexcept
{
    resonance = value;
    k = 0.9f * value + 0.1f;
}

void Filter::setDrive (float value) noexcept
{
    drive = value;
    inputCompensation = compensationFor (value);
    feedbackDrive = 0.04f * value + 0.96f;
    feedbackCompensation = compensationFor (feedbackDrive);
}

void Filter::reset() noexcept
{
    for (auto& state : states)
        state.fill (0.0f);
}

float Filter::processSample (int channel, float x) noexcept
{
    auto& s = states[(size_t) channel];
    // a + b is 1 - g, so each stage passes a constant unchanged.
    const auto a = (1.0f - g) * (10.0f / 13.0f);
    const auto b = (1.0f - g) * (3.0f / 13.0f);

    const auto u = saturation.processSample (drive * x) * inputCompensation;
    // Uses the last stage of the previous sample, so the loop needs no equation solving.
    const auto f = saturation.processSample (s[4] * feedbackDrive) * feedbackCompensation;

    const auto s0 = u - 4.0f * k * (f - feedThrough * u);
    const auto s1 = g * s[1] + b * s[0] + a * s0;
    const auto s2 = g * s[2] + b * s[1] + a * s1;
    const auto s3 = g * s[3] + b * s[2] + a * s2;
    const auto s4 = g * s[4] + b * s[3] + a * s3;
    // Stored last, as the stages above read the previous sample's values.
    s = { s0, s1, s2, s3, s4 };

    return weights[0] * s0 + weights[1] * s1 + weights[2] * s2 + weights[3] * s3 + weights[4] * s4;
}
}
