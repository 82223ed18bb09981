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
        StereoSample getInterpolatedStereoSample (double position) const noexcept;

        /** Single-channel reads of one channel of this buffer, for 0 <= floor (position) < n - 1;
            neighbours are clamped into the channel. */
        float cubicInterpolate (double position, const float* channel) const noexcept;
        float cosineInterpolate (double position, const float* channel) const noexcept;
        float catmullRomInterpolate (double position, const float* channel) const noexcept;
    };
}
