#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

namespace vardel::platform
{
    /** A signal that ends the process, as the crash handler names it. */
    struct FatalSignal
    {
        int number;
        const char* name;
        const char* description;
    };

    /** The signals the crash handler catches. */
    inline constexpr FatalSignal fatalSignals[] = {
        { SIGSEGV, "SIGSEGV", "Segmentation fault" },
        { SIGBUS, "SIGBUS", "Bus error" },
        { SIGFPE, "SIGFPE", "Floating-point exception" },
        { SIGILL, "SIGILL", "Illegal instruction" },
        { SIGABRT, "SIGABRT", "Aborted" },
    };

    /** The entry of a signal number; nullptr for one outside the table. */
    const FatalSignal* findFatalSignal (int number) noexcept;

    /** The folder of the product data folder that holds crash reports. */
    inline constexpr const char* crashReportFolderName = "Crash Reports";

    /** What a crash report tells of the build that wrote it. */
    struct CrashBuildIdentity
    {
        juce::String release, version, commit;
    };

    /** The text of a crash report, line by line: the first line, then "key value" lines
        (release, version, commit, time in ms since 1970, signal, signal-name, code, address,
        thread, thread-name), one "frame 0x<address>[ <symbol>+0x<offset>]" line per frame from the
        faulting one outwards, the "maps" line followed by /proc/self/maps as it was, and the
        last line "end". A file without its last line is not a report. */
    namespace crash_report_text
    {
        inline constexpr const char* firstLine = "vardel-crash-report 1";
        inline constexpr const char* releaseKey = "release";
        inline constexpr const char* versionKey = "version";
        inline constexpr const char* commitKey = "commit";
        inline constexpr const char* timeKey = "time";
        inline constexpr const char* signalKey = "signal";
        inline constexpr const char* signalNameKey = "signal-name";
        inline constexpr const char* codeKey = "code";
        inline constexpr const char* addressKey = "address";
        inline constexpr const char* threadKey = "thread";
        inline constexpr const char* threadNameKey = "thread-name";
        inline constexpr const char* frameKey = "frame";
        inline constexpr const char* mapsLine = "maps";
        inline constexpr const char* lastLine = "end";
        /** Finished reports; a report being written has a hidden name ending ".tmp". */
        inline constexpr const char* extension = ".crash";
    }

    /** Writes a report of a fatal signal (fatalSignals()) into a folder and then hands the signal
        to the handler that was there before (a host's, or the default one), so that the process
        still ends by that signal. The report is written with system calls into buffers made when
        the handler is installed, first under a hidden temporary name, renamed when complete. The
        handler runs on an alternate stack on the thread that installed it, so that a stack
        overflow there is reported too; other threads use their own alternate stack, if any.

        One install serves the whole process: the first instance installs (with its folder and
        identity), later ones share it, and the last one to go restores the previous handlers of
        each signal whose handler is still ours. */
    class CrashHandler
    {
    public:
        CrashHandler (const juce::File& reportFolder, const CrashBuildIdentity& identity);
        ~CrashHandler();

        /** True while an instance lives and the handlers are ours. */
        static bool isInstalled();

    private:
        JUCE_DECLARE_NON_COPYABLE (CrashHandler)
    };
}
