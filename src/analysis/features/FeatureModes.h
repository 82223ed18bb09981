#pragma once

#include "analysis/SegmentRecord.h"
#include "analysis/features/Pca.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vardel
{
    using FeatureVectors = std::vector<std::vector<float>>;

    /** The feature extractors of the corpus analysis: one vector per segment, in segment
        order (modes 64 to 192 and 1 four values, mode 32 thirteen). A segment that yields
        no analysis frame averages to 0. Each stops early, with fewer vectors, when the
        calling thread is asked to exit; the caller then drops the result. */

    /** Mean MFCC (13) per segment start; a start beyond the segments throws std::out_of_range. */
    FeatureVectors extractMfccFeatures (const FeatureVectors& segments, const std::vector<std::int32_t>& starts,
                                        float sampleRate);

    /** (energy-weighted mean sample index, mean power in dB, 1, the same power). */
    FeatureVectors extractCentroidLevelFeatures (const FeatureVectors& segments);

    /** (mean spectral centroid in Hz, RMS over 2048 samples, 1, 1). */
    FeatureVectors extractSpectralCentroidRmsFeatures (const FeatureVectors& segments, float sampleRate);

    /** (mean spectral flatness, RMS over 2048 samples, 1, 1). */
    FeatureVectors extractSpectralFlatnessRmsFeatures (const FeatureVectors& segments, float sampleRate);

    /** (mean ERB centroid in Hz, RMS over 2048 samples, 1, 1). */
    FeatureVectors extractErbCentroidRmsFeatures (const FeatureVectors& segments, float sampleRate);

    /** (mean ERB centroid in Hz, mean ERB flatness, 1, 1). */
    FeatureVectors extractErbCentroidFlatnessFeatures (const FeatureVectors& segments, float sampleRate);

    /** From the harmonic pitch estimator, over the frames that carry partial power: (median
        fundamental in Hz, partial centroid in harmonic numbers, mean total partial power in
        dB, median inharmonicity B). An unpitched segment gives (0, 0, -100, 0). */
    FeatureVectors extractHarmonicPitchFeatures (const FeatureVectors& segments, float sampleRate);

    /** Replaces pca by a new model of the vectors and every vector by its first
        numComponents projections. */
    void reduceFeaturesWithPca (FeatureVectors& features, const std::int64_t& numComponents, std::unique_ptr<Pca>& pca);

    /** Every value that is not finite becomes the smallest finite value at the same place
        of the other vectors (0 when there is none). */
    void replaceNonFiniteFeatures (FeatureVectors& features);

    /** |a - b| within FLT_MIN, or within FLT_EPSILON of the larger magnitude. */
    bool approximatelyEqualFeature (float a, float b) noexcept;

    /** Copies the first four values of vector i into record i's slots, rescales the slots
        over all records (x, y onto [0.08, 0.92], z onto [0, 1] reversed, w onto [0, 1]; a
        slot that is the same everywhere becomes 0.5) and orders the records by z, largest
        first. Throws std::out_of_range for a short vector or more vectors than records. */
    void normaliseFeatures (const FeatureVectors& features, SegmentList& records);
}
