#pragma once

#include <Eigen/Core>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <vector>

namespace vardel::test
{
    inline Eigen::VectorXf vectorOf (std::initializer_list<float> values)
    {
        Eigen::VectorXf v ((Eigen::Index) values.size());
        Eigen::Index i = 0;
        for (const float x : values)
            v[i++] = x;
        return v;
    }

    inline std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * i / sampleRate));
        return s;
    }

    /** Sum of partials h = 1 .. count at h f0 sqrt(1 + B h^2), of equal amplitude (peak 1 at most). */
    inline std::vector<float> partials (double f0, int count, double inharmonicity, double sampleRate, int length)
    {
        std::vector<float> s ((size_t) length, 0.0f);
        for (int h = 1; h <= count; ++h)
        {
            const double f = h * f0 * std::sqrt (1.0 + inharmonicity * h * h);
            for (int i = 0; i < length; ++i)
                s[(size_t) i] += (float) (1.0 / count * std::sin (2.0 * M_PI * f * i / sampleRate));
        }
        return s;
    }

    /** A naive sawtooth from -0.5 to 0.5. */
    inline std::vector<float> sawtooth (double frequency, double sampleRate, int length)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double phase = frequency * i / sampleRate;
            s[(size_t) i] = (float) (phase - std::floor (phase) - 0.5);
        }
        return s;
    }

    /** A sawtooth (-0.5 .. 0.5) whose frequency at sample i is frequencyAt (i), its phase running on. */
    template <typename FrequencyAt>
    std::vector<float> sawtoothFollowing (FrequencyAt frequencyAt, double sampleRate, int length)
    {
        std::vector<float> s ((size_t) length);
        double phase = 0.0;
        for (int i = 0; i < length; ++i)
        {
            s[(size_t) i] = (float) (phase - 0.5);
            phase += frequencyAt (i) / sampleRate;
            phase -= std::floor (phase);
        }
        return s;
    }

    /** The frequency at sample i of an exponential glide from f0 to f1 over length samples. */
    inline double glideFrequency (double f0, double f1, int length, double i)
    {
        return f0 * std::pow (f1 / f0, i / length);
    }

    /** A sine whose frequency rises exponentially from f0 to f1 over the signal. */
    inline std::vector<float> logChirp (double f0, double f1, double sampleRate, int length)
    {
        std::vector<float> s ((size_t) length);
        const double duration = length / sampleRate;
        const double k = std::log (f1 / f0) / duration;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            s[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * f0 * (std::exp (k * t) - 1.0) / k));
        }
        return s;
    }

    /** Bin k of the unnormalised DFT of x, zero-padded to n points, in double precision. */
    inline std::complex<double> dftBin (const std::vector<double>& x, int n, int k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < x.size(); ++i)
            sum += x[i] * std::polar (1.0, -2.0 * M_PI * (double) k * (double) i / n);
        return sum;
    }
}
