/*
 * Builds a matrix of triangular band weights over spectrum bins and uses it to sum squared
 * magnitudes into band energies. The settings take effect only through build, so it must run
 * before apply and again after a change; apply on an unbuilt filterbank returns an empty vector.
 */
#include "analysis/features/MelFilterbank.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vardel
{
void MelFilterbank::build()
{
    if (sampleRate < 1)
        throw std::invalid_argument ("MelFilterbank: sampleRate must be positive");

    const float melLow = 1127.0f * std::log (1.0285715f);
    const float melHigh = 1127.0f * std::log ((float) sampleRate * 0.5f / 700.0f + 1.0f);

    weights.assign ((size_t) std::max (numBands, 0), std::vector<float> ((size_t) std::max (numBins, 0), 0.0f));

    // Band j runs from point j over j + 1 to j + 2, so numBands bands need two extra points and
    // neighbours overlap.
    std::vector<int> points ((size_t) std::max (numBands + 2, 2));
    for (size_t i = 0; i < points.size(); ++i)
    {
        float mel = melLow;
        if (i + 1 == points.size())
            mel = melHigh;
        else if (i > 0)
            mel = (float) i * (melHigh - melLow) / (float) (numBands + 1) + melLow;

        points[i] = (int) ((std::exp (mel / 1127.0f) - 1.0f) * 700.0f / (float) sampleRate * (float) fftSize);
    }

    for (int j = 0; j < numBands; ++j)
    {
        const int lo = points[(size_t) j], centre = points[(size_t) j + 1], hi = points[(size_t) j + 2];
        auto& band = weights[(size_t) j];

        for (int k = 0; k < numBins; ++k)
        {
            // With points 2, 4 and 6, bins 2 to 6 get 0, 0.5, 1, 0.5 and 0. The centre bin is
            // taken here, so the falling edge sees only k > centre and its divisor is positive.
            if (lo <= k && k <= centre)
                band[(size_t) k] = centre > lo ? (float) (k - lo) / (float) (centre - lo) : 1.0f; // a band without rising edge: its centre bin
            else if (centre <= k && k <= hi)
                band[(size_t) k] = (float) (hi - k) / (float) (hi - centre);
        }
    }
}

std::vector<float> MelFilterbank::apply (std::vector<float> magnitudes) const
{
    std::vector<float> energies (weights.size(), 0.0f);

    for (size_t j = 0; j < weights.size(); ++j)
    {
        const auto& band = weights[j];
        const size_t count = std::min (magnitudes.size(), band.size());
        float sum = 0.0f;
        for (size_t k = 0; k < count; ++k)
            sum += magnitudes[k] * magnitudes[k] * band[k];
        energies[j] = sum;
    }

    return energies;
}
}
