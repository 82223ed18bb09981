#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

class ErrorReportClient;

/** A report that the crash handler (platform/CrashHandler) left in its folder, read back at a
    later start and sent as a fatal error event. */
struct CrashReport
{
    struct Frame
    {
        juce::uint64 address = 0;
        /** The symbol as the report names it (mangled), empty where it names none. */
        juce::String symbol;
        juce::uint64 symbolOffset = 0;
        /** The file mapped at the address and where its first mapping begins; empty and 0 where
            the report's maps show none. */
        juce::String module;
        juce::uint64 moduleBase = 0;
    };

    struct Module
    {
        juce::String path;
        juce::uint64 base = 0, size = 0;
    };

    juce::String release, version, commit;
    juce::int64 timeMs = 0;
    int signal = 0, code = 0;
    std::optional<juce::uint64> address;
    juce::String thread, threadName;
    /** From the faulting frame outwards. */
    std::vector<Frame> frames;
    /** The modules the frames lie in, by base address. */
    std::vector<Module> modules;

    /** Larger files are not reports. */
    static constexpr juce::int64 maximumFileSize = 8 * 1024 * 1024;
    /** How many reports stay in the folder while nothing sends them. */
    static constexpr int keptWithoutSending = 5;

    /** nullopt for a file that is too large, truncated or not a report. */
    static std::optional<CrashReport> readFile (const juce::File& file);
    static std::optional<CrashReport> parse (const juce::MemoryBlock& bytes);

    /** A "fatal" event: the signal as the exception, with the frames (outermost first, with
        their modules where known), the modules as debug images, the release and the build. */
    juce::var toEvent() const;

    /** Goes through the reports in the folder (the oldest first): with a client each becomes an
        event queued there and its file is deleted; without one only the newest few stay. A file
        that is not a complete report is deleted either way. Processes that share the folder take
        turns: one that finds it taken leaves it. Returns how many were queued. */
    static int collect (const juce::File& folder, ErrorReportClient* client);
};
