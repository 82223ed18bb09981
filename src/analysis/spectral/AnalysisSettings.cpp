/*
 * Throws for a rate that cannot size an analysis; isfinite catches NaN, which both comparisons
 * would let through, and exactly 1 MHz passes.
 */
#include "analysis/spectral/AnalysisSettings.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vardel
{
void requireValidSampleRate (double sampleRate, const char* owner)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > maxAnalysisSampleRate)
        throw std::invalid_argument (std::string (owner) + ": sampleRate must be finite, positive and at most 1 MHz");
}
}
