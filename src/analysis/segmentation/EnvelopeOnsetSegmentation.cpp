/*
 * Cuts a signal at its percussive hits in the time domain. The rectified signal is smoothed,
 * scaled to 0..1 and turned into slopes over short runs of values, and a picker then walks slopes
 * and envelope together. Both share one index: slope i describes the envelope values from i on, so
 * the slopes are the shorter sequence and bound the search. The picker's finished flag is set here
 * but not cleared, so every signal gets a fresh picker.
 */
#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vardel
{
EnvelopeFollower::EnvelopeFollower (float sampleRateToUse)
    : sampleRate (sampleRateToUse)
{
}

void EnvelopeFollower::setAttackRelease (float attackMs, float releaseMs)
{
    attackSeconds = attackMs * 0.001f;
    releaseSeconds = releaseMs * 0.001f;
    // One-pole smoothing factor: after the given time a step has covered about 63 % of its height.
    // 2 ms at 48000 Hz is 96 samples and gives 1 - exp (-1 / 96), about 0.0104.
    attackCoefficient = 1.0f - std::exp (-1.0f / (attackSeconds * sampleRate));
    releaseCoefficient = 1.0f - std::exp (-1.0f / (releaseSeconds * sampleRate));
}

std::vector<float> EnvelopeFollower::process (std::vector<float> samples) const
{
    if (samples.empty())
        return samples;

    float previousInput = std::abs (samples[0]);
    float e = 0.0f;
    samples[0] = 0.0f;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        const float input = std::abs (samples[i]);
        // The direction comes from the input's own last step, not from the envelope, so an equal
        // or falling input uses the release even while it still lies above e.
        const float k = input > previousInput ? attackCoefficient : releaseCoefficient;
        e = (1.0f - k) * e + k * input;
        previousInput = input;
        samples[i] = e;
    }

    return samples;
}

std::vector<float> normaliseToUnitRange (std::vector<float> values)
{
    if (values.empty())
        return values;

    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    // Copied out before the loop, since lo and hi point into the values it overwrites.
    const float lowest = *lo, range = *hi - *lo;

    for (auto& v : values)
        v = (v - lowest) / range;

    return values;
}

std::vector<float> SlopeEstimator::process (std::vector<float> values) const
{
    const int w = windowLength;
    const int count = (int) values.size() - w + 1;
    if (count <= 0)
        return {};

    std::vector<float> slopes ((size_t) count);
    std::vector<float> t ((size_t) w);

    for (int i = 0; i < count; ++i)
    {
        float position = (float) (i + 1);
        float tSum = 0.0f, uSum = 0.0f;

        for (int j = 0; j < w; ++j)
        {
            t[(size_t) j] = position;
            tSum += position;
            uSum += values[(size_t) (i + j)];
            position += 1.0f;
        }

        const float tMean = tSum / (float) w;
        const float uMean = uSum / (float) w;
        float numerator = 0.0f, denominator = 0.0f;

        for (int j = 0; j < w; ++j)
        {
            const float dt = t[(size_t) j] - tMean;
            numerator += dt * (values[(size_t) (i + j)] - uMean);
            // The small term keeps the divisor above zero for a window of one value. For four
            // values dt is -1.5, -0.5, 0.5 and 1.5, so the sum is 5, and a rise of 1 per value
            // gives slope 1.
            denominator += dt * dt + 1e-10f;
        }

        slopes[(size_t) i] = numerator / denominator;
    }

    return slopes;
}

std::pair<int, int> EnvelopeOnsetPicker::findNext (const std::vector<float>& slopes, const std::vector<float>& envelope,
                                                   size_t first, float threshold)
{
    const int slopeLength = (int) (slopes.size() - first);
    const int envelopeLength = (int) (envelope.size() - first);
    const float* s = slopes.data() + first;
    const float* u = envelope.data() + first;

    int onset = 0;
    // Negated so that a NaN slope or threshold, as a constant envelope gives, is passed over; a
    // plain "less than" would stop there and report an onset.
    while (onset < slopeLength && ! (std::abs (s[onset]) >= threshold))
        ++onset;

    if (onset >= slopeLength)
    {
        finished = true;
        return { 0, 0 };
    }

    int peak = -1;
    for (int k = onset + onsetGap + 2; k < slopeLength; ++k)
    {
        if (s[k - 1] > deadBand && s[k] < -deadBand)
        {
            peak = k - 1;
            break;
        }
    }

    if (peak < 0)
    {
        // pick reads finished before it stores anything, so this onset yields no boundary.
        finished = true;
        return { onset, 0 };
    }

    // Never past the next onset that is far enough away to start a grain of its own.
    int nextOnset = -1;
    for (int k = onset + onsetGap + decayWindow; k < slopeLength; ++k)
    {
        if (std::abs (s[k]) >= threshold)
        {
            nextOnset = k;
            break;
        }
    }

    const int count = (int) std::floor ((float) (envelopeLength - peak) / (float) decayWindow);
    const float floorPower = 0.01f * u[peak];
    int advance = 0;

    for (int i = 0; i <= count - 2; ++i)
    {
        const int w = peak + i * decayWindow;
        float power = 0.0f;
        for (int j = w; j <= w + decayWindow - 2; ++j)
            power += u[j] * u[j];

        advance = w + decayWindow - 1;
        if (power / (float) decayWindow < floorPower)
            break;

        // Material that never decays would otherwise be searched to its end for every grain.
        if (nextOnset >= 0 && advance >= nextOnset)
            break;
    }

    // Zero means fewer than two whole decay windows were left after the peak. nextOnset is at
    // least 1 when decayWindow is, so the limit can't turn an advance into zero and stall pick.
    if (advance > 0 && nextOnset >= 0)
        advance = std::min (advance, nextOnset);

    return { onset, advance };
}

std::vector<std::int32_t> EnvelopeOnsetPicker::pick (const std::vector<float>& slopes, const std::vector<float>& envelope)
{
    std::vector<std::int32_t> boundaries;
    if (slopes.empty())
        return boundaries;

    const float threshold = thresholdRatio * *std::max_element (slopes.begin(), slopes.end());
    size_t position = 0;

    while (position < slopes.size() && ! finished)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        const auto [onset, advance] = findNext (slopes, envelope, position + 1, threshold);
        if (finished)
            break;

        boundaries.push_back ((std::int32_t) (position + (size_t) onset));

        // Too little left for a decay window: this onset is the last.
        if (advance <= 0)
            break;

        // The next tail starts at position + 1, which is this tail's index advance: from position
        // 0, an advance of 500 resumes at slope 501. As advance lies beyond onset, the boundaries
        // ascend strictly.
        position += (size_t) advance;
    }

    return boundaries;
}

std::vector<std::int32_t> segmentByEnvelopeOnsets (const std::vector<float>& signal, float sampleRate,
                                                   const std::array<float, 8>& coefficients)
{
    EnvelopeFollower follower (sampleRate);
    follower.setAttackRelease (2.0f, 250.0f);

    EnvelopeOnsetPicker picker;
    picker.thresholdRatio = 0.999f * coefficients[0] + 0.001f;
    picker.onsetGap = (int) ((0.9f * coefficients[1] + 0.1f) * sampleRate);
    // At least 1 because findNext divides by it; the product truncates to 0 at very low sample
    // rates.
    picker.decayWindow = std::max (1, (int) ((0.009f * coefficients[2] + 0.001f) * sampleRate));

    const auto envelope = normaliseToUnitRange (follower.process (signal));
    if (juce::Thread::currentThreadShouldExit())
        return { 0 };

    const auto slopes = SlopeEstimator().process (envelope);
    auto boundaries = picker.pick (slopes, envelope);

    if (boundaries.empty())
        boundaries.push_back (0);

    return boundaries;
}
}
