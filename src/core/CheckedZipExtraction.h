#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Extracts a zip archive into a folder, checking what JUCE's own extraction does not: every
    entry is looked at before anything is written (links, absolute names and ".." parts are
    refused, the declared sizes must fit the free space, zip64 archives are refused because they
    would be read in part), and each file is written by our own loop that stops at its declared
    size and checks its CRC-32 and every write. Returns the empty text on success, otherwise the
    problem of the first entry that failed ("Entry X is damaged", ...); the caller removes what
    was written. shouldStop, when given, is asked between blocks and ends the extraction. */
juce::String extractZipChecked (const juce::File& archive, const juce::File& folder,
                                const std::function<bool()>& shouldStop = {});

/** The sum of the archive's declared entry sizes, or -1 when its directory cannot be read. */
juce::int64 getDeclaredUnpackedSize (const juce::File& archive);
