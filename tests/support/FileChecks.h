#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vardel::test
{
    /** Hidden temporary files (".<name>_temp<hex>.<ext>") left anywhere below the folder. */
    juce::StringArray findTemporaryFiles (const juce::File& folder);

    /** Writes exactly these bytes (an empty text gives an empty file), creating the folders. */
    void writeRawFile (const juce::File& file, const juce::String& text);

    /** What the function printed to standard output. */
    juce::String captureStdout (const std::function<void()>& function);

    /** Permission checks do not apply to root: tests of unreadable files skip themselves.
        The hermetic script runs the suites again as an ordinary user. */
    bool permissionsAreIgnored();
}
