/*
 * Computes the RMS of the held samples on first request and returns the stored value until the
 * flag is cleared, so whoever replaces samples must clear rmsValid. The frame size is checked
 * during construction because it is the divisor.
 */
#include "analysis/features/TemporalFeatureExtractor.h"

#include <cmath>
#include <stdexcept>

namespace vardel
{
namespace
{
    int checkedFrameSize (int frameSize)
    {
        if (frameSize < 1)
            throw std::invalid_argument ("TemporalFeatureExtractor: frameSize must be at least 1");
        return frameSize;
    }
}

TemporalFeatureExtractor::TemporalFeatureExtractor (int frameSizeToUse, int sampleRateToUse)
    : sampleRate (sampleRateToUse), frameSize (checkedFrameSize (frameSizeToUse))
{
}

float TemporalFeatureExtractor::getRms()
{
    if (rmsValid)
        return rms;

    float sum = 0.0f;
    for (const float s : samples)
        sum += s * s;

    rms = std::sqrt (sum / (float) frameSize);
    rmsValid = true;
    return rms;
}
}
