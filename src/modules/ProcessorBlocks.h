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

    /** The sample loop of an in-place effect: before each sample the parameters advance, then
        the sample of each of the first maxChannels channels becomes processSample (channel, x),
        and afterSample () runs once the sample's channels are done. Further channels pass. */
    template <typename ProcessSample, typename AfterSample>
    void processChannels (VwidgetProcessor& processor, juce::AudioBuffer<float>& buffer, int maxChannels,
                          ProcessSample&& processSample, AfterSample&& afterSample) noexcept
    {
        const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            processor.advanceParameters();

            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = processSample (channel, channels[channel][i]);

            afterSample();
        }
    }

    template <typename ProcessSample>
    void processChannels (VwidgetProcessor& processor, juce::AudioBuffer<float>& buffer, int maxChannels,
                          ProcessSample&& processSample) noexcept
    {
        processChannels (processor, buffer, maxChannels, processSample, [] {});
    }

    /** Every channel of the block times the gain of its sample. */
    inline void multiplyChannels (juce::AudioBuffer<float>& buffer, const float* gains, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), gains, numSamples);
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
