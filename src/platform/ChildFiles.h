#pragma once

#include <juce_core/juce_core.h>

namespace vardel::platform
{
    /** The file called name directly inside folder, or no file when the name cannot be one plain
        entry of it: empty, ".", "..", a leading "~" (which File::getChildFile reads as a home
        folder) or "/", a "/" or "\" anywhere, or a control character. Nothing in the name is
        interpreted; no folder gives no file. */
    juce::File childNamed (const juce::File& folder, const juce::String& name);

    /** The file at a relative path below folder ("/" or "\" between the names), each name
        joined as by childNamed; no file when any of them cannot be one. */
    juce::File descendantAt (const juce::File& folder, const juce::String& relativePath);

    /** True when file lies below folder (at any depth, not folder itself), judged by where its
        entry really is: the folders on the way are resolved through their links, the entry
        itself is not. */
    bool liesInside (const juce::File& file, const juce::File& folder);

    /** Deletes folder and everything in it, but only when it lies inside container (checked
        right before deleting). False when it was refused or could not be deleted. A link is
        removed without touching what it leads to. */
    bool deleteRecursivelyInside (const juce::File& folder, const juce::File& container);
}
