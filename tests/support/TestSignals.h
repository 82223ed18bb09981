#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <vector>

namespace vardel::test
{
    /** Uniform noise in [-peak, peak], the same for the same seed. */
    inline std::vector<float> uniformNoise (int length, unsigned seed, float peak = 1.0f)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-peak, peak);
        std::vector<float> samples ((size_t) length);

        for (auto& s : samples)
            s = unit (random);

        return samples;
    }

    /** Two channels of uniform noise in [-0.5, 0.5], the same for the same seed. */
    inline juce::AudioBuffer<float> stereoNoise (int numSamples, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, unit (random));

        return buffer;
    }

    /** A vector of normally distributed values scaled to length 1. */
    inline std::vector<float> randomUnitVector (std::mt19937& random, size_t dimension)
    {
        std::normal_distribution<float> normal;
        std::vector<float> v (dimension);
        double sum = 0;

        for (auto& x : v)
        {
            x = normal (random);
            sum += (double) x * x;
        }

        for (auto& x : v)
            x = (float) (x / std::sqrt (sum));

        return v;
    }
}
