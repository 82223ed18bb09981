#pragma once

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** What the build itself recorded: the commit of the sources ("unknown" when they were not
        a git checkout) and the date and time the stamp was taken, "Dec 28 2026" and "15:40:02". */
    struct BuildStamp
    {
        juce::String commit, date, time;
    };

    const BuildStamp& buildStamp();
}
