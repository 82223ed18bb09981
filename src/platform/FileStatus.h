#pragma once

#include <juce_core/juce_core.h>

namespace vardel::platform
{
    /** What one stat of a path says of a regular file: its last-write time in nanoseconds since
        1970 and its size. Anything but a regular file (or a link to one) has size -1. */
    struct RegularFileStatus
    {
        juce::int64 modifiedNs = 0;
        juce::int64 size = -1;
    };

    RegularFileStatus statRegularFile (const char* path) noexcept;
}
