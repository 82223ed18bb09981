#pragma once

#include <vector>

namespace vardel
{
    /** Holds one block of samples and gives its root-mean-square over frameSize (not over
        the block's length), cached until rmsValid is cleared. */
    class TemporalFeatureExtractor
    {
    public:
        /** Throws std::invalid_argument for a frameSize below 1. */
        TemporalFeatureExtractor (int frameSizeToUse, int sampleRateToUse);

        float getRms();

        int sampleRate;
        int frameSize;
        std::vector<float> samples;
        bool rmsValid = false;
        float rms = 0.0f;
    };
}
