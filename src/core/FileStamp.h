#pragma once

#include <juce_core/juce_core.h>

/** What a file looked like on disk: its last-write time, finer than a second where the file
    system keeps it, and its size. A missing file, a folder or an empty path gives (0, -1).
    A file replaced through a temporary file gets a new stamp even within the same second. */
struct FileStamp
{
    juce::int64 modified = 0;
    juce::int64 size = -1;

    static FileStamp of (const juce::File& file);

    bool exists() const noexcept { return size >= 0; }
    bool operator== (const FileStamp& other) const noexcept { return modified == other.modified && size == other.size; }
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};
