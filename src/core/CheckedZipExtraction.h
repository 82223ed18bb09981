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

/** What an extraction may unpack, and whom it tells how far it got. */
struct ZipExtractionOptions
{
    /** More entries in the directory are refused before anything is written (0: no cap). */
    int maxEntries = 0;
    /** Declared sizes adding up to more are refused before anything is written (0: no cap). */
    juce::int64 maxUnpackedBytes = 0;
    /** Asked between blocks: true ends the extraction. */
    std::function<bool()> shouldStop;
    /** Told the share of the declared bytes written so far (0 to 1), between blocks. */
    std::function<void (double)> progress;
};

/** The same with caps and progress: "The archive holds N entries, more than the M allowed" and
    "The archive unpacks to N bytes, more than the M allowed" for an archive over the caps. */
juce::String extractZipChecked (const juce::File& archive, const juce::File& folder, const ZipExtractionOptions& options);

/** What the archive's directory declares; problem is empty when it could be read. */
struct ZipDirectorySummary
{
    int entries = 0;
    juce::int64 unpackedBytes = 0;
    juce::String problem;
};

/** Reads only the archive's directory (its end record and entry records). */
ZipDirectorySummary summariseZipDirectory (const juce::File& archive);

/** The sum of the archive's declared entry sizes, or -1 when its directory cannot be read. */
juce::int64 getDeclaredUnpackedSize (const juce::File& archive);
