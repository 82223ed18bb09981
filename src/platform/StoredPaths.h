#pragma once

#include <juce_core/juce_core.h>

namespace vardel::platform
{
    /** Joins path parts with the native separator, one between each pair, adding or
        removing nothing else at the joins. */
    juce::String joinNative (const juce::String& first, const juce::String& second);
    juce::String joinNative (const juce::String& first, const juce::String& second, const juce::String& third);

    /** True for text written on Windows: a drive letter, a UNC prefix or backslash separators. */
    bool looksLikeWindowsPath (const juce::String& path);

    /** Translates a path stored by another system into a path of this machine.

        The Windows product data folder ("X:\\ProgramData\\Vardel\\Vardel Studio"), the per-user
        roaming folder ("...\\AppData\\Roaming\\Vardel\\Vardel Studio"), the temporary folder
        ("...\\AppData\\Local\\Temp\\Vardel\\Vardel Studio") and the macOS data folder
        ("/Library/Application Support/Vardel") map onto this machine's data folders; their
        company-level parents map onto the parents. Any other Windows path keeps its folders,
        loses its drive and gets "/" separators. Local paths come back unchanged. */
    juce::String toLocalPath (const juce::String& storedPath);
}
