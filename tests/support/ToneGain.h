#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vardel::test
{
    /** Gain that process (a stereo buffer, in place) gives a sine of that frequency and level on
        both channels, measured as the RMS ratio on channel 0 once the response has settled. */
    template <typename Process>
    float measureToneGain (Process&& process, double sampleRate, double frequency, float level,
                           int blockSize = 480, int settleBlocks = 50, int measureBlocks = 50)
    {
        double phase = 0.0, inputPower = 0.0, outputPower = 0.0;

        for (int block = 0; block < settleBlocks + measureBlocks; ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = level * (float) std::sin (phase);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                phase += 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;

                if (block >= settleBlocks)
                    inputPower += (double) x * x;
            }

            process (buffer);

            if (block >= settleBlocks)
                for (int i = 0; i < blockSize; ++i)
                    outputPower += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }

        return (float) std::sqrt (outputPower / inputPower);
    }
}
