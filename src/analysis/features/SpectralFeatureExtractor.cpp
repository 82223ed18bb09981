/*
 * Sets up a mel filterbank and a DCT with matching sizes for callers to use directly, and measures
 * how evenly the held spectrum is spread.
 */
#include "analysis/features/SpectralFeatureExtractor.h"

#include <cmath>

namespace vardel
{
SpectralFeatureExtractor::SpectralFeatureExtractor (int fftSizeToUse, int sampleRateToUse)
    : sampleRate (sampleRateToUse), fftSize (fftSizeToUse)
{
    melFilterbank.numBands = numMelBands;
    melFilterbank.fftSize = fftSize;
    melFilterbank.numBins = fftSize / 2 + 1;
    melFilterbank.sampleRate = sampleRate;
    melFilterbank.build();

    dct.build ((std::uint64_t) numMelBands, (std::uint64_t) numCoefficients);
}

float SpectralFeatureExtractor::spectralFlatness() const
{
    constexpr float offset = 2.2204e-16f;

    // An empty spectrum has no mean; 0 keeps a NaN out of the features.
    if (spectrum.empty())
        return 0.0f;

    float sum = 0.0f, logSum = 0.0f;
    for (const float v : spectrum)
    {
        const float a = v + offset;
        sum += a;
        // Summing logarithms avoids the underflow of a long product, and the offset keeps log
        // finite at 0. An all-zero spectrum gives about 0.5, as the offset enters the divisor
        // twice.
        logSum += std::log (a);
    }

    const float n = (float) spectrum.size();
    const float arithmeticMean = sum / n;
    if (arithmeticMean == 0.0f)
        return 0.0f;

    return std::exp (logSum / n) / (arithmeticMean + offset);
}
}
