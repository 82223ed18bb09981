#pragma once

#include <vector>

namespace vardel
{
    /** Triangular bands evenly spaced on the mel scale from 20 Hz to half the sample rate,
        over the numBins magnitudes of an fftSize-point spectrum. */
    class MelFilterbank
    {
    public:
        /** Recomputes weights from the four settings; throws std::invalid_argument for a
            sampleRate below 1. */
        void build();

        /** The energy of every band: the sum of magnitude^2 * weight over the bins given
            (at most numBins). */
        std::vector<float> apply (std::vector<float> magnitudes) const;

        int numBands = 5;
        int fftSize = 512;
        int numBins = 257;
        int sampleRate = 44100;
        std::vector<std::vector<float>> weights;
    };
}
