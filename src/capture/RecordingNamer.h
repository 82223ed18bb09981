#pragma once

#include <juce_core/juce_core.h>

/** Turns a file-name pattern into the names of recordings and renders.

    Tokens: "%PRESETNAME%", "%TAKECOUNT%" and "%DATE%"; ".wav" is always appended. The preset
    name and the expanded name are made legal file-name parts (no separators, characters a file
    name cannot hold or control characters), so every name stays in its folder.
    The pattern and the preset name may be replaced from any thread. */
class RecordingNamer
{
public:
    static constexpr const char* presetNameToken = "%PRESETNAME%";
    static constexpr const char* takeCountToken = "%TAKECOUNT%";
    static constexpr const char* dateToken = "%DATE%";
    static constexpr const char* initialPattern = "Bounce_%DATE%";

    /** Leaves the take count as it is. */
    void setPattern (const juce::String& newPattern);
    /** Starts the take count again at 1. */
    void setPresetName (const juce::String& newPresetName);

    /** The pattern expanded with the current values: a file name without folder. */
    juce::String expandPattern() const;

    /** A name that is free as a file in the folder: with a take count in the pattern the
        count goes up until one is free (and ends one above the number used); without one a
        taken name is followed by " (2)", " (3)" ... */
    juce::String getNextFreeFile (const juce::File& folder);

    juce::String getPattern() const;
    juce::String getPresetName() const;
    int getTakeCount() const;

private:
    juce::String expandWith (const juce::String& pattern, const juce::String& presetName, int takeCount) const;

    mutable juce::SpinLock lock;
    juce::String pattern { initialPattern };
    juce::String presetName;
    int takeCount = 1;
};
