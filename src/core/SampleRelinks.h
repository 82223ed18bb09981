#pragma once

#include "core/FileStamp.h"
#include "platform/InterProcessFileLock.h"

#include <vector>

/** One relink: the folder that held samples when presets were saved, and the one that holds them now. */
struct SampleRelink
{
    juce::String from, to;

    bool operator== (const SampleRelink& other) const { return from == other.from && to == other.to; }
};

/** The folder relinks found by the missing-samples search, kept in sample_relinks.json in the
    user data folder and shared by every running instance. Any thread may call; one critical
    section guards the table, and additions merge under an inter-process lock. */
class SampleRelinks
{
public:
    static constexpr const char* fileName = "sample_relinks.json";
    static constexpr const char* lockName = "VardelStudioSampleRelinks";
    static constexpr int lockTimeoutMs = 2000;

    /** Loads the table from the file. */
    explicit SampleRelinks (juce::File file);

    /** The table of sample_relinks.json in the user data folder, loaded on first use. */
    static SampleRelinks& getInstance();
    static juce::File getDefaultFile();

    /** Replaces the table by the file's content; an unreadable or invalid file gives what could be read. */
    void load();
    /** Loads again when the file changed since the last load or save. */
    void reloadIfChanged();

    bool isEmpty() const;
    /** The pairs, the most recently added first. */
    std::vector<SampleRelink> getRelinks() const;

    /** The path under the longest relinked folder that covers it and whose target exists; the
        path unchanged when it is empty, a factory path, relative, existing, or not relinked. */
    juce::String resolve (const juce::String& path) const;

    /** Merges the pairs into the table as it is on disk now, newest first, and saves. A pair
        replaces the stored ones from its folder or from folders below it. */
    void addRelinks (const std::vector<SampleRelink>& pairs);

    void save();

    /** Starts with "\" or "/", or has ":" as its second character. */
    static bool isAbsolutePath (const juce::String& path);
    /** True when path lies strictly below folder, compared ignoring case. */
    static bool isBelowFolder (const juce::String& path, const juce::String& folder);

private:
    const juce::File file;
    FileStamp lastModified;
    std::vector<SampleRelink> mappings;
    juce::CriticalSection lock;
    vardel::platform::InterProcessFileLock interProcessLock;

    JUCE_DECLARE_NON_COPYABLE (SampleRelinks)
};
