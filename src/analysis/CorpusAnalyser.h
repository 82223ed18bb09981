#pragma once

#include "analysis/VardelAudioBufferDSP.h"
#include "analysis/features/FeatureModes.h"
#include "analysis/features/Pca.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vardel
{
    /** The corpus analysis: the joined buffer mixed to mono, cut into segments by the
        segmentation mode, measured by the feature mode, normalised into four slots per
        segment, indexed on the grain map at (x, y, 0) and published in index order.

        The working lists and the principal-component model live from one run to the next
        (the lists are emptied, not released, at the start of a run). An exit request,
        looked at before every stage but normalisation and inside the long loops, ends the
        run without publishing. */
    class CorpusAnalyser : public VardelAudioBufferDSP::CorpusAnalysis
    {
    public:
        void analyse (VardelAudioBufferDSP& engine) override;

        /** The buffer as one channel: the mean of two channels, otherwise channel 0;
            non-finite samples read as 0. */
        static std::vector<float> mixToMono (const juce::AudioBuffer<float>& buffer);

        /** 0, hop, 2 hop ... while below length - frameSize; the single start 0 for a signal
            no longer than a frame. */
        static std::vector<std::int32_t> fixedFrameOnsets (const std::vector<float>& signal, std::uint64_t frameSize,
                                                           std::uint64_t hop);

        static FeatureVectors cutFixedLength (const std::vector<std::int32_t>& starts, const std::vector<float>& signal,
                                              std::uint64_t frameSize);

        /** Segment i runs from onset i to just before the sample before onset i + 1; the
            last to the end. Throws std::length_error for onsets that do not ascend. */
        static FeatureVectors cutBetweenOnsets (const std::vector<std::int32_t>& onsets, const std::vector<float>& signal);

        /** The frame size and hop of segmentation 32 from coefficients 0 and 1. */
        static std::pair<std::uint64_t, std::uint64_t> fixedFrameSettings (float c0, float c1);

        FeatureVectors segments;
        std::vector<std::int32_t> segmentStarts;
        SegmentList records;
        std::unique_ptr<Pca> pca;

    private:
        void segment (VardelAudioBufferDSP& engine, const std::vector<float>& signal, const std::array<float, 8>& coefficients);
        FeatureVectors extractFeatures (int featureMode, float sampleRate);
    };
}
