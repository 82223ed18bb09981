#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** For a block that a processor leaves unchanged (bypassed): the parameters still advance
        once per sample. */
    inline void advanceParametersThrough (VwidgetProcessor& processor, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            processor.advanceParameters();
    }

    /** Sizes a one-channel output buffer for blocks of up to blockSize samples (reallocating
        only when the size changes), clears it and points the audio-rate modulator at it. */
    inline void prepareModulatorOutput (Modulator& modulator, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        const int length = juce::jmax (1, blockSize);

        if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != length)
            buffer.setSize (1, length);

        buffer.clear();
        modulator.values = buffer.getWritePointer (0);
        modulator.numValues = length;
    }
}
