/*
 * Tests the crash handler in two ways. Most tests let a helper program crash in a child process,
 * then read the report file it left and the signal that ended it. The last test installs handlers
 * in the test process itself without crashing, and compares the signal actions and the alternate
 * stack before, during and after. ReportFolder gives each run its own folder and starts the child,
 * and ReportText splits a report into values, frames and maps.
 */
#include "platform/CrashHandler.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

using vardel::platform::CrashHandler;
using vardel::test::runTestToolToItsEnd;
namespace text = vardel::platform::crash_report_text;

namespace
{
    // The crashing child's sanitizer leaves the fatal signals alone, so that what ends it is the
    // crash's own signal with its default action.
    const juce::StringArray withoutSanitizerHandlers {
        "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
    };

    struct ReportFolder
    {
        // The handler makes the folder itself; its parent is this test's alone.
        juce::File parent = vardel::test::makeTemporaryFolder ("crashes-");
        juce::File folder = parent.getChildFile ("reports");
        // Lies beside the report folder and not in it, so that counting the folder's files finds
        // nothing but reports.
        juce::File marker = folder.getSiblingFile (folder.getFileName() + ".marker");

        ~ReportFolder() { parent.deleteRecursively(); }

        juce::Array<juce::File> files (const juce::String& pattern) const
        {
            return folder.findChildFiles (juce::File::findFiles, false, pattern);
        }

        // Runs the tool to its end with the given kind of crash. The marker's path is passed just
        // when the tool is to install a host handler as well, which then writes to that file.
        vardel::test::ToolEnd crash (const juce::String& how, bool withHostHandler = false) const
        {
            juce::StringArray arguments { "vardel_crash_tool", how, "handler", folder.getFullPathName() };
            if (withHostHandler)
                arguments.add (marker.getFullPathName());
            return runTestToolToItsEnd (arguments, withoutSanitizerHandlers);
        }
    };

    /** A report's "key value" lines before its maps, its frames and its maps. */
    struct ReportText
    {
        juce::StringArray lines;
        std::map<juce::String, juce::String> values;
        juce::StringArray frames;
        juce::String maps;

        explicit ReportText (const juce::File& file)
        {
            lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
            const int mapsAt = lines.indexOf (text::mapsLine);

            for (int i = 1; i < (mapsAt < 0 ? lines.size() : mapsAt); ++i)
            {
                const auto key = lines[i].upToFirstOccurrenceOf (" ", false, false);
                const auto value = lines[i].fromFirstOccurrenceOf (" ", false, false);
                if (key == "frame")
                    frames.add (value);
                else
                    values[key] = value;
            }

            if (mapsAt >= 0)
                for (int i = mapsAt + 1; i < lines.size() - 1; ++i)
                    maps << lines[i] << "\n";
        }

        juce::String value (const juce::String& key) const
        {
            const auto found = values.find (key);
            return found != values.end() ? found->second : "<none>";
        }
    };

    // The permission bits alone, without the file type, or -1 if the file cannot be examined.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }

    // Two handlers that do nothing; the tests tell them apart by their addresses.
    void ignoreSignal (int, siginfo_t*, void*) {}
    void alsoIgnoreSignal (int, siginfo_t*, void*) {}

    // Passing no new action makes sigaction a pure query, so nothing is changed by looking.
    struct sigaction actionOf (int signalNumber)
    {
        struct sigaction current {};
        ::sigaction (signalNumber, nullptr, &current);
        return current;
    }

    /** Puts back this process's handlers (the sanitizer's among them) and alternate stack. */
    struct SavedSignalState
    {
        struct sigaction actions[std::size (vardel::platform::fatalSignals)] {};
        stack_t stack {};

        // Reads the state before a test installs anything, so this object has to be declared ahead
        // of the handlers in a test.
        SavedSignalState()
        {
            for (size_t i = 0; i < std::size (actions); ++i)
                actions[i] = actionOf (vardel::platform::fatalSignals[i].number);
            ::sigaltstack (nullptr, &stack);
        }

        ~SavedSignalState()
        {
            for (size_t i = 0; i < std::size (actions); ++i)
                ::sigaction (vardel::platform::fatalSignals[i].number, &actions[i], nullptr);
        }
    };

    // Plays the host that had its own handlers in place before ours. SA_SIGINFO selects the
    // three-argument form of the handler.
    void installForAllFatalSignals (void (*handler) (int, siginfo_t*, void*))
    {
        struct sigaction action {};
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        for (const auto& fatal : vardel::platform::fatalSignals)
            ::sigaction (fatal.number, &action, nullptr);
    }

    const vardel::platform::CrashBuildIdentity identity { "3.2.1", "3.2.1+a6f61a1", "a6f61a1" };
}

TEST (CrashHandler, EachFatalSignalLeavesOneCompleteReportAndStillEndsTheProcess)
{
    // Stands for "do not check the code" in the table, for the stack overflow, where the kernel
    // may report more than one.
    constexpr int anyCode = 1000;
    const struct
    {
        const char* crash;
        int signal;
        int code;
        const char* address;  // nullptr: none written; "": any
        const char* frame;    // a symbol that the stack must hold
    } cases[] = {
        { "segv", SIGSEGV, SEGV_MAPERR, "0x0", "crashByNullWrite" },
        { "thread", SIGSEGV, SEGV_MAPERR, "0x0", "crashByNullWrite" },
        { "overflow", SIGSEGV, anyCode, "", "recurse" },
        { "raise", SIGSEGV, SI_TKILL, nullptr, "crash" },
        { "abort", SIGABRT, SI_TKILL, nullptr, "abort" },
        { "fpe", SIGFPE, FPE_INTDIV, "", "crashByDivision" },
        { "ill", SIGILL, ILL_ILLOPN, "", "crash" },
        { "bus", SIGBUS, BUS_ADRERR, "", "crashByBusError" },
    };

    // The full path, as it should appear in the report's memory maps.
    const auto tool = vardel::test::findTestTool ("vardel_crash_tool").getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.crash);
        ReportFolder folder;
        // The two clock readings bracket the child's whole life, so the report's time must fall
        // between them, whatever the machine's speed.
        const auto before = juce::Time::currentTimeMillis();
        const auto end = folder.crash (c.crash);
        const auto after = juce::Time::currentTimeMillis();

        ASSERT_TRUE (end.ended);
        // The child has to die by the original signal: the handler may write its report but must
        // not swallow the crash or turn it into a normal exit.
        EXPECT_EQ (end.signal, c.signal);

        // One finished report, no temporary file, readable by the user alone.
        const auto reports = folder.files ("*.crash");
        ASSERT_EQ (reports.size(), 1);
        // Counting files of all names as well catches a temporary file left beside the finished
        // report.
        EXPECT_EQ (folder.files ("*").size(), 1);
        EXPECT_EQ (modeOf (reports[0]), 0600);
        EXPECT_EQ (modeOf (folder.folder), 0700);

        const ReportText report (reports[0]);
        EXPECT_EQ (report.lines[0], text::firstLine);
        EXPECT_EQ (report.lines[report.lines.size() - 1], text::lastLine);
        EXPECT_EQ (report.value ("release"), "3.2.1");
        EXPECT_EQ (report.value ("version"), "3.2.1+a6f61a1");
        EXPECT_EQ (report.value ("commit"), "a6f61a1");
        EXPECT_EQ (report.value ("signal"), juce::String (c.signal));
        EXPECT_EQ (report.value ("signal-name"), vardel::platform::findFatalSignal (c.signal)->name);
        if (c.code != anyCode)
        {
            EXPECT_EQ (report.value ("code"), juce::String (c.code));
        }

        // Three cases: a signal that was sent, as by raise or abort, has no fault address and so
        // no line; a null write must give exactly 0x0; elsewhere a hexadecimal number will do.
        const auto address = report.value ("address");
        if (c.address == nullptr)
            EXPECT_EQ (address, "<none>");
        else
            EXPECT_TRUE (*c.address != 0 ? address == c.address : address.startsWith ("0x")) << address;

        const auto time = report.value ("time").getLargeIntValue();
        EXPECT_TRUE (time >= before && time <= after) << time;
        // Names sort by the time of the crash.
        EXPECT_TRUE (reports[0].getFileName().startsWith (juce::String (time).paddedLeft ('0', 15) + "-")) << reports[0].getFileName();
        if (juce::String (c.crash) == "thread")
        {
            EXPECT_EQ (report.value ("thread-name"), "crasher");
        }

        ASSERT_FALSE (report.frames.isEmpty());
        EXPECT_TRUE (report.frames[0].startsWith ("0x"));
        // A frame reads as its address, a space and then the rest. The symbol is looked for in
        // that rest, in whichever frame holds it, because the handler's own frames and the C
        // library's may come first.
        bool found = false;
        for (const auto& frame : report.frames)
            found = found || frame.fromFirstOccurrenceOf (" ", false, false).contains (c.frame);
        EXPECT_TRUE (found) << c.frame << " not in\n" << report.frames.joinIntoString ("\n");

        // The maps name the crashing program, for the frames' modules.
        EXPECT_TRUE (report.maps.contains (tool)) << report.maps.substring (0, 500);
    }
}

TEST (CrashHandler, AHandlerThatCameBeforeRunsAfterTheReportAndTheProcessEndsByTheSignal)
{
    const struct { const char* crash; int signal; } cases[] = {
        { "segv", SIGSEGV }, { "thread", SIGSEGV }, { "raise", SIGSEGV }, { "abort", SIGABRT }, { "fpe", SIGFPE },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.crash);
        ReportFolder folder;
        // The host handler is installed in the child too. The marker file then shows the order: it
        // names the signal and counts one report, so ours was complete when the host's handler
        // ran.
        const auto end = folder.crash (c.crash, true);

        ASSERT_TRUE (end.ended);
        EXPECT_EQ (end.signal, c.signal);
        // The host's handler ran once, and found our report finished.
        EXPECT_EQ (folder.marker.loadFileAsString(), "host " + juce::String (c.signal) + " reports 1\n");
        EXPECT_EQ (folder.files ("*.crash").size(), 1);
    }
}

#if defined(__SANITIZE_ADDRESS__)
TEST (CrashHandler, UnderAddressSanitizerItsHandlerRunsAfterOurs)
{
    ReportFolder folder;
    // A sibling of the report folder, so the sanitizer's log does not count as one of its files.
    const auto log = folder.folder.getSiblingFile (folder.folder.getFileName() + "-asan");
    // The child keeps the sanitizer's signal handlers here, unlike in crash() above, so that they
    // are the previous ones our handler passes on to.
    const auto end = runTestToolToItsEnd ({ "vardel_crash_tool", "segv", "handler", folder.folder.getFullPathName() },
                                          { "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:log_path=" + log.getFullPathName() });

    ASSERT_TRUE (end.ended);
    // The sanitizer's report ends in abort().
    EXPECT_EQ (end.signal, SIGABRT);
    EXPECT_EQ (folder.files ("*.crash").size(), 1);

    juce::String written;
    // The sanitizer adds the process id to the log's path, so the file is found by its prefix and
    // a wildcard.
    for (const auto& file : log.getParentDirectory().findChildFiles (juce::File::findFiles, false, log.getFileName() + ".*"))
    {
        written << file.loadFileAsString();
        file.deleteFile();
    }
    EXPECT_TRUE (written.contains ("AddressSanitizer: SEGV")) << written;
}
#endif

TEST (CrashHandler, InstallsOnceAndTheLastInstanceRestoresThePreviousHandlers)
{
    // Declared first and therefore destroyed last: the process gets its real handlers back after
    // the CrashHandler instances are gone, even when an assertion fails on the way.
    const SavedSignalState saved;
    installForAllFatalSignals (ignoreSignal);
    ReportFolder folder;
    const auto firstFolder = folder.folder.getChildFile ("first");

    auto first = std::make_unique<CrashHandler> (firstFolder, identity);
    // Kept for comparison; the later checks ask whether this same function is still installed.
    const auto ours = actionOf (SIGSEGV);
    EXPECT_TRUE (CrashHandler::isInstalled());
    EXPECT_NE (ours.sa_sigaction, ignoreSignal);
    // SA_ONSTACK makes the handler run on the alternate stack. After a stack overflow the thread's
    // own stack has no room left for it.
    EXPECT_NE (ours.sa_flags & SA_ONSTACK, 0);
    EXPECT_TRUE (firstFolder.isDirectory());

    stack_t stack {};
    ::sigaltstack (nullptr, &stack);
    // An alternate stack must be in use and at least 65536 bytes large.
    EXPECT_EQ (stack.ss_flags & SS_DISABLE, 0);
    EXPECT_GE (stack.ss_size, (size_t) 64 * 1024);

    // A second instance shares the first install.
    auto second = std::make_unique<CrashHandler> (folder.folder.getChildFile ("second"), identity);
    for (const auto& fatal : vardel::platform::fatalSignals)
        EXPECT_EQ (actionOf (fatal.number).sa_sigaction, ours.sa_sigaction) << fatal.name;

    // The instance that did the installing goes first. The handlers have to stay for the second,
    // so the install depends on the number of instances and not on the one that made it.
    first.reset();
    EXPECT_TRUE (CrashHandler::isInstalled());
    EXPECT_EQ (actionOf (SIGSEGV).sa_sigaction, ours.sa_sigaction);

    second.reset();
    EXPECT_FALSE (CrashHandler::isInstalled());
    // Checks the whole list, since restoring some signals and not others would leave a handler
    // pointing into code that may be unloaded with the plugin.
    for (const auto& fatal : vardel::platform::fatalSignals)
        EXPECT_EQ (actionOf (fatal.number).sa_sigaction, ignoreSignal) << fatal.name;

    stack_t restored {};
    ::sigaltstack (nullptr, &restored);
    // The thread's alternate stack must be the one from before, whether that was none or the
    // sanitizer's.
    EXPECT_EQ (restored.ss_flags & SS_DISABLE, saved.stack.ss_flags & SS_DISABLE);
    EXPECT_EQ (restored.ss_sp, saved.stack.ss_sp);

    // A handler installed over ours is no longer ours to take away; the others come back.
    {
        // The scope ends the instance while another handler sits on SIGBUS, as happens when a host
        // installs its own later.
        const CrashHandler again (firstFolder, identity);
        struct sigaction later {};
        later.sa_sigaction = alsoIgnoreSignal;
        later.sa_flags = SA_SIGINFO;
        ::sigaction (SIGBUS, &later, nullptr);
    }

    // Putting the old action back here would drop the later handler, so SIGBUS keeps it, while
    // SIGSEGV, still ours at the end, returns to the earlier one.
    EXPECT_EQ (actionOf (SIGBUS).sa_sigaction, alsoIgnoreSignal);
    EXPECT_EQ (actionOf (SIGSEGV).sa_sigaction, ignoreSignal);
}
