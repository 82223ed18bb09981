#pragma once

#include "framework/ParameterSpec.h"

#include <initializer_list>
#include <vector>

namespace vardel
{
    /** One row of a module's parameter table: the name is the id. */
    struct ParameterRow
    {
        juce::String id;
        float start, end, interval, skew, defaultValue;
        bool symmetricSkew = false;
    };

    /** The specifications of the rows, in row order. */
    std::vector<ParameterSpec> makeParameterSpecs (std::initializer_list<ParameterRow> rows);

    /** Level in decibels to a linear gain; -100 dB or less is silence. */
    float decibelsToGain (float decibels) noexcept;
}
