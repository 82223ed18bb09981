#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace vardel
{
    /** The forward real transform of buffer (2 * fft size floats, the signal in the first
        fft size of them), in place, and the fft size / 2 + 1 magnitudes |X_k| of the
        unnormalised transform written to magnitudes, which may be buffer itself. What the
        buffer holds afterwards is otherwise undefined. */
    void transformToMagnitudes (const juce::dsp::FFT& fft, float* buffer, float* magnitudes) noexcept;

    /** The transform of 2^order points, made once per order and kept: planning one costs more
        than the transforms of a short signal, and a plan's transforms may run on any thread. */
    std::shared_ptr<const juce::dsp::FFT> sharedFft (int order);
}
