#pragma once

#include <juce_core/juce_core.h>

/** How writing a file through a temporary file ended. */
enum class FileReplacementResult
{
    written,
    temporaryNotOpened,     // the hidden temporary file could not be created (folder missing or not writable)
    temporaryNotWritten,    // writing it failed part-way (disk full, I/O error)
    targetNotReplaced       // the finished temporary file could not take the target's place
};

/** Writes text as UTF-8 without a byte-order mark into a hidden file in the target's folder
    ("." + name without extension + "_temp" + random hex + extension), which then replaces the
    target in one step. The target is never truncated or half written, and the temporary file
    never outlives the call. */
FileReplacementResult replaceFileContent (const juce::File& target, const juce::String& text);

/** Where an unreadable JSON file is kept aside: its name without extension followed by
    ".unreadable.json", in the same folder (favourites.json keeps favourites.unreadable.json,
    ".ttpStatus" keeps ".ttpStatus.unreadable.json"). */
juce::File getUnreadableCopyFile (const juce::File& file);
