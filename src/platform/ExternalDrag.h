#pragma once

#include <juce_core/juce_core.h>

namespace vardel::platform
{
    /** A "file://" URI of an absolute path, every byte but the unreserved ones and "/"
        percent-encoded (UTF-8), so that spaces, "%", "#" and "," survive the trip. */
    juce::String toFileUri (const juce::String& absolutePath);

    /** The list to hand to an external file drag. On Linux each path becomes its encoded URI:
        the X11 drag would prefix "file://" to the bare path and break names that need
        encoding, while entries that already look like URIs go through unchanged. Elsewhere
        the paths come back as they are. */
    juce::StringArray externalDragFileList (const juce::StringArray& paths);
}
