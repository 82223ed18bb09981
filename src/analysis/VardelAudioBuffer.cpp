/*
 * Blends neighbouring samples into a stereo pair at a fractional position, for the positions and
 * modes that the inline fast path in the header hands on. The position is checked and clamped,
 * then split into a whole index and a fraction, and the current mode picks the formula. The
 * single-channel readers skip those checks and rely on their caller for a valid index.
 */
#include "analysis/VardelAudioBuffer.h"

#include <cmath>

namespace vardel
{
namespace
{
    // floor and ceil for finite positions within the int range, without a library call.
    inline int floorToInt (double x) noexcept
    {
        // The cast rounds towards zero, which is one too high for negative fractions: -1.5 casts
        // to -1 and the comparison takes it down to -2.
        const auto i = (int) x;
        return i - (x < (double) i ? 1 : 0);
    }

    inline int ceilToInt (double x) noexcept
    {
        const auto i = (int) x;
        return i + (x > (double) i ? 1 : 0);
    }
}

VardelAudioBuffer::StereoSample VardelAudioBuffer::getClampedInterpolatedStereoSample (double position) const noexcept
{
    const int n = getNumSamples();

    // A NaN position has no sample to read; converting it to an index would be undefined.
    if (std::isnan (position) || getNumChannels() < 1)
        return {};

    // Clamping before the cast to int also brings infinite positions into range.
    if (position <= 0.0)
        position = 0.0;
    else if (position >= (double) n)
        position = (double) (n - 1);

    const auto i = floorToInt (position);
    // Blending needs a sample after i, so the last index reads silence; with n = 0 or 1 this
    // catches every position.
    if (i >= n - 1 || i < 0)
        return {};

    const float* left = getReadPointer (0);
    const float* right = getNumChannels() > 1 ? getReadPointer (1) : left;

    switch (interpolationMode)
    {
        case linear:
        {
            const auto f = (float) (position - (double) i);
            return { (1.0f - f) * left[i] + f * left[i + 1],
                     (1.0f - f) * right[i] + f * right[i + 1] };
        }
        case fourPointCubic:  return { cubicInterpolate (position, left), cubicInterpolate (position, right) };
        case cosine:          return { cosineInterpolate (position, left), cosineInterpolate (position, right) };
        case catmullRom:
        {
            // Near the ends the missing neighbours are the first and last samples.
            const int k = juce::jmin (i + 1, n - 1);
            // With n = 10, position 0.5 gives the indices 0, 0, 1, 2 and position 8.5 gives 7, 8,
            // 9, 9.
            const int at[] { juce::jmax (i - 1, 0), i, k, juce::jmin (k + 1, n - 1) };
            const float l[] { left[at[0]], left[at[1]], left[at[2]], left[at[3]] };
            const float r[] { right[at[0]], right[at[1]], right[at[2]], right[at[3]] };
            return catmullRomStereo (l, r, 1, (float) (position - (double) i));
        }
        default:              return {};
    }
}

float VardelAudioBuffer::cubicInterpolate (double position, const float* x) const noexcept
{
    const int n = getNumSamples();
    const auto i = floorToInt (position);
    const auto j = ceilToInt (position);

    if (i == j)
        return x[i];

    const double y0 = i == 0 ? x[0] : x[i - 1];
    const double y1 = x[i];
    double y2, y3;

    if (j < n)
    {
        y2 = x[j];
        y3 = j + 1 < n ? x[j + 1] : x[n - 1];
    }
    else
    {
        y2 = y3 = x[n - 1];
    }

    const double t = position - (double) i;
    // The curve equals y1 at t = 0 and y2 at t = 1, so adjoining intervals meet without a step.
    const double a0 = y3 - y2 - y0 + y1;
    const double a1 = y0 - y1 - a0;
    const double a2 = y2 - y0;
    return (float) (a0 * t * t * t + a1 * t * t + a2 * t + y1);
}

float VardelAudioBuffer::cosineInterpolate (double position, const float* x) const noexcept
{
    const int n = getNumSamples();
    const auto i = floorToInt (position);
    const auto t = (float) (position - (double) i);
    // A fraction of 0.25 gives a weight of about 0.146 and 0.5 gives 0.5, so the blend flattens
    // out at each sample.
    const float w = (1.0f - std::cos (t * 3.1415927f)) * 0.5f;
    return w * x[juce::jmin (i + 1, n - 1)] + (1.0f - w) * x[i];
}

float VardelAudioBuffer::catmullRomInterpolate (double position, const float* x) const noexcept
{
    const int n = getNumSamples();
    const auto i = floorToInt (position);
    const int k = juce::jmin (i + 1, n - 1);
    const float neighbours[] { x[juce::jmax (i - 1, 0)], x[i], x[k], x[juce::jmin (k + 1, n - 1)] };
    return catmullRom4 (neighbours + 1, (float) (position - (double) i));
}
}
