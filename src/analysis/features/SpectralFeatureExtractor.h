#pragma once

#include "analysis/features/Dct.h"
#include "analysis/features/MelFilterbank.h"

#include <vector>

namespace vardel
{
    /** Holds one spectrum (or one frame of band values) with the frequency of each value,
        a 40-band mel filterbank over an fftSize-point spectrum and a 40-to-13 DCT for
        cepstral coefficients, and gives the spectral flatness of the held values. */
    class SpectralFeatureExtractor
    {
    public:
        /** Throws std::invalid_argument for a sampleRate below 1. */
        SpectralFeatureExtractor (int fftSizeToUse, int sampleRateToUse);

        /** The geometric over the arithmetic mean of spectrum (each value offset by
            2.2204e-16); 0 for an empty spectrum. */
        float spectralFlatness() const;

        int sampleRate;
        std::vector<float> spectrum;
        int fftSize;
        std::vector<float> frequencies;
        MelFilterbank melFilterbank;
        Dct dct;
        int numMelBands = 40;
        int numCoefficients = 13;
    };
}
