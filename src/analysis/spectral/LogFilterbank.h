#pragma once

#include <array>
#include <vector>

namespace vardel
{
    /** Triangular bands, bandsPerOctave per octave stepped from referenceFrequency, over the
        1025 magnitudes of a 2048-point spectrum; a band's value is the sum over its bins of
        log10 (weight * magnitude + 1). The edges and weights come from repeated float sums,
        and their rounding is part of the layout.

        At the fixed rates each frame reads only the nonzero weights (a sparse copy of the
        filters that init builds), in the generic rule's order, so both paths agree to the
        bit. One thread at a time; no locks. */
    class LogFilterbank
    {
    public:
        /** One nonzero weight of a band. */
        struct Term
        {
            int bin;
            float weight;
        };

        explicit LogFilterbank (float sampleRateToUse);

        /** Builds the edges, their bins and the filters; call once. */
        void init (float lowestFrequency, float highestFrequency);

        /** Replaces edges by their bin numbers (ascending, unique, 1 .. numBins - 1). */
        std::vector<float> edgesToBins();
        std::vector<std::vector<float>> buildFilters();
        std::vector<float> makeTriangle (float start, float centre, float stop) const;

        /** One row per band, one value per frame. */
        std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& frames) const;

        /** Writes column frame of result (rows already sized) from one frame's magnitudes. */
        void processFrame (std::vector<std::vector<float>>& result, const float* magnitudes, int frame) const;

        /** The same through every weight of every filter, whatever the rate. */
        void processFrameGeneric (std::vector<std::vector<float>>& result, const float* magnitudes, int frame) const;

        bool usesFixedTable() const noexcept { return ! sparseBands.empty(); }
        int getNumBands() const noexcept { return (int) filters.size(); }

        float maxFrequency = 0.0f;
        float minFrequency = 0.0f;
        int bandsPerOctave = 24;
        int numBins = -1;
        std::vector<std::vector<float>> filters;
        float referenceFrequency = 440.0f;
        std::vector<float> edges;
        float sampleRate;
        std::array<float, 4> fixedRates { 44100.0f, 48000.0f, 96000.0f, 22050.0f };

    private:
        void processFrameSparse (std::vector<std::vector<float>>& result, const float* magnitudes, int frame) const;

        /** Per band its nonzero weights, in bin order; filled by init at the fixed rates. */
        std::vector<std::vector<Term>> sparseBands;
    };
}
