#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vardel
{
    /** Onsets from the SuperFlux detection function: band values against a
        frequency-maximum-filtered earlier frame, picked with a moving maximum and a threshold
        over the median around each peak. Window lengths are in frames of hopSize samples. */
    class SpectralFluxOnsetDetector
    {
    public:
        explicit SpectralFluxOnsetDetector (float sampleRateToUse);

        /** Times in seconds, each turned into frames (lround). */
        void setWindows (float preMaxSeconds, float postMaxSeconds, float preAvgSeconds, float postAvgSeconds,
                         float combineSeconds);

        /** Each band the largest of itself and its two neighbours (rows reflected at the
            ends); band after band. Sets numBands and numFrames. */
        std::vector<float> maxFilterBands (std::vector<std::vector<float>> bandMatrix);

        /** Half-wave rectified rise of every band over the filtered band lag frames before. */
        std::vector<float> computeFlux (const std::vector<float>& filtered) const;

        /** Largest value of each frame's window, preMax frames before to postMax after, the
            sequence reflected at its ends. */
        std::vector<float> movingMaximum (std::vector<float> values) const;

        /** Median of the values from preAvg frames before frame to postAvg after, reflected as in
            movingMaximum; of an even count the mean of the middle two, NaN counted as the largest.
            values is not empty; window is scratch, not reallocated once it holds preAvg + postAvg
            + 1 values. */
        float medianAround (const std::vector<float>& values, int frame, std::vector<float>& window) const;

        /** Boundaries in samples: 0, then the centre of every flux peak (the first frame of the
            largest value within its moving-maximum window) that clears medianAround by
            (max - min) * 0.5 * threshold, rounded to the hop; a peak no more than combineWidth
            frames after the last one taken is dropped. Strictly ascending. */
        std::vector<std::int32_t> pickPeaks (std::vector<float> flux) const;

        std::vector<std::vector<float>> bands;
        float threshold = 0.0f;
        int preMax = 0;
        int postMax = 0;
        int preAvg = 0;
        int postAvg = 0;
        int combineWidth = 0;
        int lag = 2;
        int numBands = 0;
        int numFrames = 0;
        float sampleRate;
        int hopSize = 221;

        /** Length of the analysis frames the flux is computed from, in samples. */
        static constexpr int frameSize = 2048;
    };

    /** Segment starts of a signal (non-finite samples read as 0) at its spectral-flux onsets,
        from coefficients 0 to 4 and 7. Every start is a multiple of 221 below the signal's
        length; the first is 0. When the calling thread is asked to exit it returns early
        with some valid list, which the caller drops. */
    std::vector<std::int32_t> segmentBySpectralFlux (const std::vector<float>& signal, float sampleRate,
                                                     const std::array<float, 8>& coefficients);
    std::vector<std::int32_t> segmentBySpectralFlux (const float* signal, size_t numSamples, float sampleRate,
                                                     const std::array<float, 8>& coefficients);
}
