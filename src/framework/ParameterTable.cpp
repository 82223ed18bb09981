/*
 * Turns compact parameter rows into full specifications, and decibel levels into linear gain.
 */
#include "framework/ParameterTable.h"

#include <cmath>

namespace vardel
{
std::vector<ParameterSpec> makeParameterSpecs (std::initializer_list<ParameterRow> rows)
{
    std::vector<ParameterSpec> specs;
    specs.reserve (rows.size());

    for (const auto& row : rows)
        specs.push_back ({ row.id, row.id, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew, row.symmetricSkew),
                           row.defaultValue });

    return specs;
}

float decibelsToGain (float decibels) noexcept
{
    // -20 dB gives 10^-1 = 0.1; exactly -100 dB already gives 0, not 0.00001.
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}
}
