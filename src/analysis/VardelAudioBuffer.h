#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vardel
{
    /** The float buffer of an engine's joined samples, read at fractional positions.

        Left comes from channel 0, right from channel 1, or from channel 0 again when the
        buffer is mono. Every read is allocation-free and lock-free: the oscillators call
        them once per grain and output sample on the audio thread. */
    class VardelAudioBuffer : public juce::AudioBuffer<float>
    {
    public:
        enum InterpolationMode
        {
            linear = 0,
            fourPointCubic = 1,
            cosine = 2,
            catmullRom = 3
        };

        struct StereoSample
        {
            float left = 0.0f;
            float right = 0.0f;
        };

        /** How fractional positions are read; any value outside 0..3 reads silence. */
        int interpolationMode = catmullRom;

        /** The pair at a position in samples, clamped into the buffer. The last sample, any
            position past it, a NaN position and a buffer of fewer than two samples read (0, 0). */
        StereoSample getInterpolatedStereoSample (double position) const noexcept
        {
            // Inside the buffer, Catmull-Rom (the engines' mode) reads both channels in one pass
            // without clamping any neighbour: the grain loops call this per grain and sample.
            if (interpolationMode == catmullRom && position >= 1.0 && position < (double) (getNumSamples() - 2)
                && getNumChannels() > 0)
            {
                const auto i = (int) position;
                const float* left = getReadPointer (0);
                return catmullRomStereo (left, getNumChannels() > 1 ? getReadPointer (1) : left, i, (float) (position - (double) i));
            }

            return getClampedInterpolatedStereoSample (position);
        }

        /** Catmull-Rom between frames i and i + 1 of two channels, from frames i - 1 .. i + 2
            (which the caller keeps inside the buffer), at 0 <= t < 1. */
        static StereoSample catmullRomStereo (const float* left, const float* right, int i, float t) noexcept
        {
            // The four weights are the same for both channels.
            const auto t2 = t * t, t3 = t2 * t;
            const float w0 = -0.5f * t3 + t2 - 0.5f * t;
            const float w1 = 1.5f * t3 - 2.5f * t2 + 1.0f;
            const float w2 = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
            const float w3 = 0.5f * t3 - 0.5f * t2;
            left += i - 1;
            right += i - 1;
            return { w0 * left[0] + w1 * left[1] + w2 * left[2] + w3 * left[3],
                     w0 * right[0] + w1 * right[1] + w2 * right[2] + w3 * right[3] };
        }

        /** Single-channel reads of one channel of this buffer, for 0 <= floor (position) < n - 1;
            neighbours are clamped into the channel. */
        float cubicInterpolate (double position, const float* channel) const noexcept;
        float cosineInterpolate (double position, const float* channel) const noexcept;
        float catmullRomInterpolate (double position, const float* channel) const noexcept;

    private:
        StereoSample getClampedInterpolatedStereoSample (double position) const noexcept;

        /** Catmull-Rom between x[0] and x[1] from x[-1] .. x[2], at 0 <= t < 1. */
        static float catmullRom4 (const float* x, float t) noexcept
        {
            const float y0 = x[-1], y1 = x[0], y2 = x[1], y3 = x[2];
            const float a = 1.5f * y1 - 0.5f * y0 - 1.5f * y2 + 0.5f * y3;
            const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const float c = 0.5f * y2 - 0.5f * y0;
            return ((a * t + b) * t + c) * t + y1;
        }
    };
}
