#pragma once

#include <juce_dsp/juce_dsp.h>

namespace vardel
{
    /** The forward real transform of buffer (2 * fft size floats, the signal in the first
        fft size of them), in place, and the fft size / 2 + 1 magnitudes |X_k| of the
        unnormalised transform written to magnitudes, which may be buffer itself. What the
        buffer holds afterwards is otherwise undefined. */
    void transformToMagnitudes (const juce::dsp::FFT& fft, float* buffer, float* magnitudes) noexcept;
}
