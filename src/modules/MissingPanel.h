#pragma once

#include <juce_core/juce_core.h>

namespace vardel
{
    /** Module panels are built with the widget library; until then asking for one is a
        programming error. Throws std::logic_error naming the module type. */
    [[noreturn]] void throwMissingPanel (const juce::String& type);
}
