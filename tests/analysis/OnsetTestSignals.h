#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vardel::test
{
    /** Noise bursts (5 ms attack, 60 ms decay) starting at the given seconds, over a noise
        floor of the given amplitude (0: digital silence). */
    inline std::vector<float> noiseBursts (const std::vector<double>& onsetSeconds, double lengthSeconds, double sampleRate,
                                           float floorAmplitude, unsigned seed = 3)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> s ((size_t) (lengthSeconds * sampleRate));

        for (auto& x : s)
            x = floorAmplitude * noise (random);

        for (const double onset : onsetSeconds)
        {
            const auto first = (size_t) (onset * sampleRate);
            const auto attack = 0.005 * sampleRate;
            for (size_t i = first; i < s.size() && i < first + (size_t) (0.4 * sampleRate); ++i)
            {
                const double t = (double) (i - first);
                const double gain = t < attack ? t / attack : std::exp (-(t - attack) / (0.06 * sampleRate));
                s[i] += (float) (0.8 * gain) * noise (random);
            }
        }

        return s;
    }

    /** A plucked string with a long tail: two Karplus-Strong strings a few cents apart (so that
        they beat), excited by the same seeded noise. */
    inline std::vector<float> pluckedString (double frequency, double seconds, double sampleRate, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> out ((size_t) (seconds * sampleRate), 0.0f);

        for (const double detune : { 1.0, 1.003 })
        {
            std::vector<float> line ((size_t) std::lround (sampleRate / (frequency * detune)));
            for (auto& x : line)
                x = noise (random);

            float previous = 0.0f;
            for (size_t i = 0; i < out.size(); ++i)
            {
                auto& x = line[i % line.size()];
                out[i] += 0.25f * x;
                const float current = x;
                x = 0.9995f * 0.5f * (current + previous);
                previous = current;
            }
        }

        return out;
    }

    inline std::vector<double> evenlySpaced (double first, double spacing, int count)
    {
        std::vector<double> times;
        for (int i = 0; i < count; ++i)
            times.push_back (first + spacing * i);
        return times;
    }

    /** Boundaries are valid segment starts: 0 or more, strictly ascending, below the length. */
    inline bool areValidStarts (const std::vector<std::int32_t>& starts, size_t length)
    {
        if (starts.empty() || starts.front() < 0)
            return false;
        for (size_t i = 1; i < starts.size(); ++i)
            if (starts[i] <= starts[i - 1])
                return false;
        return (size_t) starts.back() < length;
    }
}
