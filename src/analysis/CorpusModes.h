#pragma once

#include <array>

namespace vardel
{
    /** A mode of the corpus analysis: its code and the name the engine panel shows. */
    struct CorpusMode
    {
        int code;
        const char* name;
    };

    namespace SegmentationModes
    {
        enum : int { none = 0, fixedFrames = 32, envelopeOnsets = 64, fixedSeconds = 96, spectralFlux = 128 };
    }

    namespace FeatureModes
    {
        enum : int { none = 0, harmonicPitch = 1, mfccPca = 32, centroidLevel = 64, spectralCentroidRms = 96,
                     spectralFlatnessRms = 128, erbCentroidRms = 160, erbCentroidFlatness = 192 };
    }

    /** The segmentation modes in the order the panel offers them. */
    inline constexpr std::array<CorpusMode, 5> segmentationModeTable {{
        { SegmentationModes::none, "No Segmentation" },
        { SegmentationModes::fixedFrames, "Texture Mode | Complex Audio Textures [Beta]" },
        { SegmentationModes::envelopeOnsets, "Beats Mode | Percussive Sounds [Beta]" },
        { SegmentationModes::fixedSeconds, "Texture Mode | Complex Audio Textures" },
        { SegmentationModes::spectralFlux, "Chords Mode | Delicate Nuanced Sounds [Beta]" },
    }};

    /** The feature modes in the order the panel offers them. */
    inline constexpr std::array<CorpusMode, 8> featureModeTable {{
        { FeatureModes::none, "No Analysis" },
        { FeatureModes::harmonicPitch, "HarmonicPitchEstimation" },
        { FeatureModes::mfccPca, "MFCC/PCA [Beta]" },
        { FeatureModes::centroidLevel, "Centroid/Level" },
        { FeatureModes::spectralCentroidRms, "SpectralCentroid/RMS [Beta]" },
        { FeatureModes::spectralFlatnessRms, "SpectralFlatness/RMS [Beta]" },
        { FeatureModes::erbCentroidRms, "erbCentroid/RMS [Beta]" },
        { FeatureModes::erbCentroidFlatness, "erbCentroid/erbFlatness [Beta]" },
    }};
}
