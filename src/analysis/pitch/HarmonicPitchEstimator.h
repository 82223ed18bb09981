#pragma once

#include <Eigen/Core>

#include <utility>
#include <vector>

namespace vardel
{
    /** Frequencies and powers of the first numHarmonics partials of a segment's pitch, frame
        by frame, allowing for a stiff string's inharmonicity (partial h of f0 at
        h f0 sqrt(1 + B h^2)). A coarse pitch track, then in every frame of a fine power
        spectrogram a search of 101 fundamentals within 5 Hz of the coarse pitch and 21
        coefficients B from 0 to 0.001 for the series that gathers the most power. Segments
        whose pitch strength never exceeds voicingThreshold give zeros. The search holds one
        frame at a time. */
    class HarmonicPitchEstimator
    {
    public:
        static constexpr int numCandidates = 101;
        static constexpr int numInharmonicities = 21;

        /** 2 * numHarmonics rows (frequencies of partials 1.., then their powers) and
            samples / hopSize + 1 columns. inharmonicityIndices, when given, receives the
            chosen index of B per frame (0 for an unpitched segment). Throws
            std::invalid_argument for a sample rate that requireValidSampleRate refuses.
            Stops early when the calling thread is asked to exit; the caller then drops the
            result. */
        Eigen::MatrixXf estimate (const std::vector<float>& samples, Eigen::VectorXi* inharmonicityIndices = nullptr) const;

        static float nanToNegativeInfinity (float value) noexcept;

        /** Every NaN replaced by the median of the other values (0 when there are none). */
        static void replaceNanWithMedian (Eigen::VectorXf& values);

        /** Linear interpolation in a table of (x, y) rows, x ascending, held at the end values
            outside it. Throws std::runtime_error("Not a valid case") for a NaN query or
            abscissa on the path of fewer than two inside queries. */
        static Eigen::VectorXf interpolate (const Eigen::MatrixXf& table, const Eigen::VectorXf& queries);

        /** The ascending indices i with low <= values[i] <= high. */
        static std::vector<Eigen::Index> findIndicesInRange (const Eigen::VectorXf& values, float low, float high);

        /** Per row: the largest value and the column of its first occurrence (value 0 and
            column -1 for a matrix without columns). */
        static std::pair<Eigen::VectorXf, Eigen::VectorXi> rowMaxWithIndex (const Eigen::MatrixXf& values);

        float voicingThreshold = 0.3f;
        int numHarmonics = 20;
        int hopSize = 1103;
        int frameSize = 4410;
        int fftSize = 32768;
        float trackerErbStep = 0.1f;
        float trackerWindowOverlap = 0.2f;
        float trackerStrengthThreshold = -3.4028235e38f;
        float trackerCandidateStepOctaves = 0.0208f;
        float sampleRate = 48000.0f;
    };
}
