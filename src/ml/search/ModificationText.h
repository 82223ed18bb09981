#pragma once

#include <juce_core/juce_core.h>

namespace vardel::ml
{
    /** A time as the resource watchers record it, in local time: "19 Dec 2026 1:07:00pm". */
    juce::String toModificationText (juce::Time time);

    /** The folder's last-modification time as that text; time 0 when it cannot be read. */
    juce::String getModificationText (const juce::File& folder);
}
