#pragma once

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
