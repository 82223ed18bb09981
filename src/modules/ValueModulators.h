#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** Adds a single-value modulator over `value` and keeps it equal to the parameter: every
        change of the parameter writes the value and tells the modulator's listeners, on the
        thread that made the change. `value` must outlive the processor's listeners. */
    Modulator& addValueModulator (VwidgetProcessor& processor, const juce::String& parameterId, float& value);
}
