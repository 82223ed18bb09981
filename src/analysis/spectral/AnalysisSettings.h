#pragma once

namespace vardel
{
    /** The highest sample rate the analysers take: their windows and transforms grow with
        the rate, and a rate read from a damaged file header must not size them. */
    constexpr double maxAnalysisSampleRate = 1.0e6;

    /** Throws std::invalid_argument, naming owner and sampleRate, for a rate that is not
        finite, not positive or above maxAnalysisSampleRate. */
    void requireValidSampleRate (double sampleRate, const char* owner);
}
