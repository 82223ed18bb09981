/*
 * Checks the way of a crash report from the text left by a dying process to the event received by
 * a collector. Parsing turns the text into frames and modules, and refuses anything cut short or
 * malformed; the event is then built from the parsed report. Collection goes through a folder at
 * the next start, sends what parses, deletes junk, and keeps a few reports when there is nowhere
 * to send them. A lock file in that folder lets one process at a time collect. One test takes its
 * report from a real crash in a child process, the others write theirs by hand.
 */
#include "core/Analytics.h"
#include "platform/CrashHandler.h"
#include "support/ChildLockHolder.h"
#include "support/ToolProcess.h"
#include "web/CrashReport.h"
#include "web/ErrorReportClient.h"
#include "web/ErrorReportCollector.h"
#include "web/SentryConfig.h"

#include <gtest/gtest.h>

using vardel::test::Collector;
using vardel::test::envelopePath;
namespace text = vardel::platform::crash_report_text;

namespace
{
    constexpr juce::int64 crashTime = 1700000000123;

    /** A report as the crash handler writes one: a frame in the program, one in a library and
        one on the stack, which no file maps. */
    juce::String reportText (juce::int64 time = crashTime)
    {
        // Values run to the end of their line, as the blanks in the thread name and the library
        // path require. The program and the library each have two mappings, with the frame in the
        // second, so a frame's module has to be traced back to the start of the first. The closing
        // end line is what marks the report as complete.
        return juce::String (text::firstLine) + "\n"
               "release 3.2.1\nversion 3.2.1+a6f61a1\ncommit a6f61a1\n"
               "time " + juce::String (time) + "\n"
               "signal 11\nsignal-name SIGSEGV\ncode 1\naddress 0x10\nthread 4242\nthread-name probe audio\n"
               "frame 0x401234 _ZN3foo3barEv+0x14\n"
               "frame 0x7f0000001100 start_thread+0x20\n"
               "frame 0x7ffd00000010\n"
               "maps\n"
               "00400000-00401000 r--p 00000000 08:01 1234                       /opt/app/bin/app\n"
               "00401000-00402000 r-xp 00001000 08:01 1234                       /opt/app/bin/app\n"
               "7f0000000000-7f0000001000 r--p 00000000 08:01 99 /usr/lib/lib x.so\n"
               "7f0000001000-7f0000003000 r-xp 00001000 08:01 99 /usr/lib/lib x.so\n"
               "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n"
               "end\n";
    }

    juce::MemoryBlock bytesOf (const juce::String& textToUse)
    {
        // The count leaves out the terminating NUL, so the block holds the same bytes as a report
        // on disk.
        return { textToUse.toRawUTF8(), textToUse.getNumBytesAsUTF8() };
    }

    // A report folder inside a temporary error-report scope. The scope is declared first because
    // the folder's path is taken from it.
    struct CrashFolder
    {
        vardel::test::ErrorReportScope scope;
        juce::File reports = scope.folder.getChildFile (vardel::platform::crashReportFolderName);

        CrashFolder() { reports.createDirectory(); }

        juce::File write (const juce::String& name, const juce::String& content) const
        {
            const auto file = reports.getChildFile (name);
            // Written as raw bytes, which keeps the line ends as given.
            file.replaceWithData (content.toRawUTF8(), content.getNumBytesAsUTF8());
            return file;
        }

        // The names left in the folder, hidden ones included. The lock file is skipped, so an
        // empty list means that collecting left no report or other file. Sorting is needed because
        // a directory listing has no fixed order.
        juce::StringArray names() const
        {
            juce::StringArray found;
            for (const auto& file : reports.findChildFiles (juce::File::findFiles, false, "*"))
                if (file.getFileName() != ".collecting.lock")
                    found.add (file.getFileName());
            found.sort (false);
            return found;
        }
    };

    juce::String reportName (juce::int64 time)
    {
        // Padding to 15 digits makes the order of names the order of times. The 13 digits of
        // crashTime give 001700000000123-100 before the extension.
        return juce::String (time).paddedLeft ('0', 15) + "-100" + text::extension;
    }
}

TEST (CrashReport, FramesTakeTheirModulesFromTheMapsAndBecomeAFatalEvent)
{
    const auto report = CrashReport::parse (bytesOf (reportText()));
    ASSERT_TRUE (report.has_value());

    EXPECT_EQ (report->release, "3.2.1");
    EXPECT_EQ (report->version, "3.2.1+a6f61a1");
    EXPECT_EQ (report->commit, "a6f61a1");
    EXPECT_EQ (report->timeMs, crashTime);
    EXPECT_EQ (report->signal, 11);
    EXPECT_EQ (report->code, 1);
    EXPECT_EQ (report->address, std::optional<juce::uint64> (0x10));
    EXPECT_EQ (report->threadName, "probe audio");

    // The library's frame at 0x7f0000001100 lies in the second mapping, yet its base is
    // 0x7f0000000000, where the first one starts. The frame on the stack belongs to no file and
    // keeps an empty module and base 0.
    const struct { juce::uint64 address; const char* symbol; juce::uint64 offset; const char* module; juce::uint64 base; } frames[] = {
        { 0x401234, "_ZN3foo3barEv", 0x14, "/opt/app/bin/app", 0x400000 },
        { 0x7f0000001100, "start_thread", 0x20, "/usr/lib/lib x.so", 0x7f0000000000 },
        { 0x7ffd00000010, "", 0, "", 0 },
    };
    // Stops the test here on a wrong count, since the loop indexes the parsed frames by the
    // expected ones.
    ASSERT_EQ (report->frames.size(), std::size (frames));
    for (size_t i = 0; i < std::size (frames); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (report->frames[i].address, frames[i].address);
        EXPECT_EQ (report->frames[i].symbol, frames[i].symbol);
        EXPECT_EQ (report->frames[i].symbolOffset, frames[i].offset);
        EXPECT_EQ (report->frames[i].module, frames[i].module);
        EXPECT_EQ (report->frames[i].moduleBase, frames[i].base);
    }

    // The mappings of one file are joined into one module, and the stack is not a module. The
    // program spans 0x400000 to 0x402000, which is 0x2000, and the library 0x3000.
    ASSERT_EQ (report->modules.size(), 2u);
    EXPECT_EQ (report->modules[0].path, "/opt/app/bin/app");
    EXPECT_EQ (report->modules[0].size, 0x2000u);
    EXPECT_EQ (report->modules[1].size, 0x3000u);

    const auto event = report->toEvent();
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ (event["release"].toString(), "3.2.1");
    EXPECT_EQ (event["dist"].toString(), "a6f61a1");
    EXPECT_EQ (event["timestamp"].toString(), formatAnalyticsTimestamp (crashTime) + "Z");
    EXPECT_EQ (event["contexts"]["build"]["version"].toString(), "3.2.1+a6f61a1");
    // Made from the signal's name and its description, followed by the address and code from the
    // report.
    EXPECT_EQ (event["message"]["formatted"].toString(), "SIGSEGV: Segmentation fault at 0x10 (code 1)");

    const auto exception = event["exception"]["values"][0];
    EXPECT_EQ (exception["type"].toString(), "SIGSEGV");
    EXPECT_EQ (exception["mechanism"]["type"].toString(), "signalhandler");
    EXPECT_FALSE ((bool) exception["mechanism"]["handled"]);
    EXPECT_EQ ((int) exception["mechanism"]["meta"]["signal"]["number"], 11);
    EXPECT_EQ (event["threads"]["values"][0]["name"].toString(), "probe audio");

    // The outermost frame comes first.
    const auto* eventFrames = exception["stacktrace"]["frames"].getArray();
    ASSERT_NE (eventFrames, nullptr);
    ASSERT_EQ (eventFrames->size(), 3);
    // The report lists the crashing frame first and the event lists it last, so index 0 here is
    // the stack frame. Fields with nothing to say are left out, not sent empty.
    EXPECT_EQ ((*eventFrames)[0]["instruction_addr"].toString(), "0x7ffd00000010");
    EXPECT_FALSE ((*eventFrames)[0].hasProperty ("package"));
    EXPECT_FALSE ((*eventFrames)[0].hasProperty ("function"));
    EXPECT_EQ ((*eventFrames)[2]["instruction_addr"].toString(), "0x401234");
    // The readable name goes into function and the mangled one is kept beside it. A plain C name
    // such as start_thread stays as it is.
    EXPECT_EQ ((*eventFrames)[2]["function"].toString(), "foo::bar()");
    EXPECT_EQ ((*eventFrames)[2]["raw_function"].toString(), "_ZN3foo3barEv");
    // The start of the function: the frame's address less the symbol offset, 0x401234 - 0x14 =
    // 0x401220.
    EXPECT_EQ ((*eventFrames)[2]["symbol_addr"].toString(), "0x401220");
    EXPECT_EQ ((*eventFrames)[2]["package"].toString(), "/opt/app/bin/app");
    EXPECT_EQ ((*eventFrames)[2]["image_addr"].toString(), "0x400000");
    EXPECT_EQ ((*eventFrames)[1]["function"].toString(), "start_thread");

    const auto* images = event["debug_meta"]["images"].getArray();
    ASSERT_NE (images, nullptr);
    ASSERT_EQ (images->size(), 2);
    EXPECT_EQ ((*images)[1]["code_file"].toString(), "/usr/lib/lib x.so");
    EXPECT_EQ ((*images)[1]["image_addr"].toString(), "0x7f0000000000");
    EXPECT_EQ ((juce::int64) (*images)[1]["image_size"], 0x3000);
}

TEST (CrashReport, TruncatedOrJunkFilesAreNotReports)
{
    const auto valid = reportText();
    ASSERT_TRUE (CrashReport::parse (bytesOf (valid)).has_value());

    // A report cut anywhere, as by a process that died while writing it.
    const auto bytes = bytesOf (valid);
    // Runs through every shorter length, down to an empty block. The last one lacks nothing but
    // the final line end, so even that is needed for a report to count as complete.
    for (size_t length = 0; length < bytes.getSize(); ++length)
        EXPECT_FALSE (CrashReport::parse (juce::MemoryBlock (bytes.getData(), length)).has_value()) << length;

    // Each row but the last two changes a single thing in a valid report, so the refusal can be
    // put down to that change. The address past 64 bits has 17 hexadecimal digits, one more than
    // fits; it must be refused and not wrapped to a smaller number.
    const struct { const char* name; juce::String content; } junk[] = {
        { "another first line", valid.replace (text::firstLine, "vardel-crash-report 2") },
        { "a frame without an address", valid.replace ("frame 0x7ffd00000010", "frame 7ffd00000010") },
        { "an address past 64 bits", valid.replace ("frame 0x7ffd00000010", "frame 0x1234567890abcdef0") },
        { "a symbol without its offset", valid.replace ("start_thread+0x20", "start_thread") },
        { "signal 0", valid.replace ("signal 11", "signal 0") },
        { "no signal", valid.replace ("signal 11\n", "") },
        { "no time", valid.replace ("time " + juce::String (crashTime) + "\n", "") },
        { "a time that is not a number", valid.replace ("time 1", "time x1") },
        { "no maps", valid.replace ("maps\n", "") },
        { "text", "not a report\nend\n" },
        { "the last line only", "\nend\n" },
    };

    for (const auto& j : junk)
        EXPECT_FALSE (CrashReport::parse (bytesOf (j.content)).has_value()) << j.name;

    // Bytes that are not text, and NULs, are skipped over.
    juce::MemoryBlock binary (4096);
    // As 37 is odd, each run of 256 steps yields every byte value once, NUL and line end among
    // them.
    for (size_t i = 0; i < binary.getSize(); ++i)
        binary[i] = (char) (i * 37 % 256);
    EXPECT_FALSE (CrashReport::parse (binary).has_value());

    // A path of raw bytes stays a report.
    auto rawPath = bytesOf (valid.replace ("/usr/lib/lib x.so", "/usr/lib/lib-@@.so"));
    auto* data = static_cast<char*> (rawPath.getData());
    for (size_t i = 0; i + 1 < rawPath.getSize(); ++i)
    {
        if (data[i] == '@' && data[i + 1] == '@')
        {
            data[i] = (char) 0xff;
            data[i + 1] = (char) 0xfe;
        }
    }
    const auto withRawPath = CrashReport::parse (rawPath);
    ASSERT_TRUE (withRawPath.has_value());
    EXPECT_EQ (withRawPath->frames[1].module, "/usr/lib/lib-??.so");

    // A file past the size bound is not read, however it ends.
    CrashFolder folder;
    // Half the limit in lines of two bytes fills the limit by itself, and the report around them
    // takes the file past it. The file still has its first and last lines, so a look at the ends
    // would not reveal the problem.
    auto large = reportText().replace ("maps\n", "maps\n" + juce::String::repeatedString ("x\n", (int) CrashReport::maximumFileSize / 2));
    EXPECT_FALSE (CrashReport::readFile (folder.write (reportName (crashTime), large)).has_value());
    EXPECT_TRUE (CrashReport::readFile (folder.write (reportName (crashTime + 1), valid)).has_value());
}

TEST (CrashReport, ACrashOfAnEarlierProcessIsSentAtTheNextStartAndItsReportDeleted)
{
    CrashFolder folder;
    // The child installs the crash handler and then crashes on a thread. The sanitizer's own
    // signal handling is switched off, as it would otherwise take the signal and no report would
    // be written.
    const auto end = vardel::test::runTestToolToItsEnd (
        { "vardel_crash_tool", "thread", "sentry", folder.scope.folder.getFullPathName() },
        { "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0" });
    ASSERT_TRUE (end.ended);
    // The handler doesn't swallow the signal: after writing the report, the process still ends by
    // it.
    EXPECT_EQ (end.signal, SIGSEGV);
    ASSERT_EQ (folder.names().size(), 1);

    // Junk beside it is deleted, never sent.
    folder.write (reportName (crashTime), "half a report");

    Collector collector;
    SentryConfig config (collector.dsn(), folder.scope.folder, folder.scope.folder, "3.2.1");
    // Starting the reporting is what collects the folder, so both files must be in place before
    // this call.
    config.initialise();
    ASSERT_TRUE (collector.waitForEnvelopes (1));
    EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");

    const auto event = collector.event (0);
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ (event["release"].toString(), "3.2.1");
    EXPECT_EQ (event["dist"].toString(), "a6f61a1");
    EXPECT_EQ (event["contexts"]["build"]["version"].toString(), "3.2.1+a6f61a1");
    EXPECT_EQ (event["threads"]["values"][0]["name"].toString(), "crasher");

    const auto exception = event["exception"]["values"][0];
    EXPECT_EQ (exception["type"].toString(), "SIGSEGV");
    // The tool writes through a null pointer, hence the address 0x0.
    EXPECT_EQ (exception["value"].toString(), "Segmentation fault at 0x0 (code 1)");

    // The crashing function, in the program's own module, with that module among the images.
    const auto tool = vardel::test::findTestTool ("vardel_crash_tool").getFullPathName();
    const auto* frames = exception["stacktrace"]["frames"].getArray();
    ASSERT_NE (frames, nullptr);
    ASSERT_FALSE (frames->isEmpty());
    const auto& innermost = frames->getReference (frames->size() - 1);
    // Compared in part, since a readable C++ name also carries its parameter list and any
    // enclosing scope.
    EXPECT_TRUE (innermost["function"].toString().contains ("crashByNullWrite")) << innermost["function"].toString();
    EXPECT_EQ (innermost["package"].toString(), tool);

    bool imageFound = false;
    if (const auto* images = event["debug_meta"]["images"].getArray())
        for (const auto& image : *images)
            imageFound = imageFound || image["code_file"].toString() == tool;
    EXPECT_TRUE (imageFound);

    // That something is not sent can't be waited for, so a second envelope, such as one for the
    // junk file, gets a short time to arrive before the count is checked.
    juce::Thread::sleep (300);
    EXPECT_EQ (collector.service.receivedAt (envelopePath).size(), 1u);
}

TEST (CrashReport, WithoutADsnOnlyTheNewestFewStay)
{
    CrashFolder folder;
    juce::StringArray newest;
    for (int i = 0; i < 8; ++i)
    {
        folder.write (reportName (crashTime + i), reportText (crashTime + i));
        // Times rise with i, so the last ones written are the newest. If the limit were 3, the
        // reports for i = 5, 6 and 7 would stay.
        if (i >= 8 - CrashReport::keptWithoutSending)
            newest.add (reportName (crashTime + i));
    }

    // Dropping the last four characters removes the end line. Its time is later than all the
    // others, so if it were counted before being parsed it would take the place of a valid report.
    folder.write (reportName (crashTime + 100), reportText().dropLastCharacters (4));
    // A temporary file is kept while it may still be written.
    folder.write (".000000000000001-7.tmp", "being written");
    // Differs from the file above in its age: unchanged for five minutes, it counts as abandoned
    // and is deleted, while the fresh one stays.
    folder.write (".000000000000002-7.tmp", "left by a process that died writing it")
        .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5));
    // A file whose name is not that of a report is neither sent nor deleted.
    folder.write ("notes.txt", "not ours");

    SentryConfig config ("", folder.scope.folder, folder.scope.folder, "3.2.1");
    config.initialise();

    // What must be left: the newest reports, the fresh temporary file and the foreign one. The cut
    // report and the old temporary file are missing from this list on purpose.
    newest.addArray ({ ".000000000000001-7.tmp", "notes.txt" });
    newest.sort (false);
    EXPECT_EQ (folder.names().joinIntoString (" "), newest.joinIntoString (" "));
}

TEST (CrashReport, AFolderThatAnotherProcessGoesThroughIsLeftToIt)
{
    CrashFolder folder;
    folder.write (reportName (crashTime), reportText());
    Collector collector;
    // Collecting is called directly here, with a client of its own, so that its return value can
    // be checked on both sides of the lock.
    const auto client = std::make_unique<ErrorReportClient> (ErrorReportDsn::parse (collector.dsn()), folder.scope.envelopes, "3.2.1",
                                                             nullptr);

    {
        // The lock is held by a child process for as long as this object lives. The block around
        // it ends the hold before the second attempt.
        const vardel::test::ChildLockHolder other (folder.reports.getChildFile (".collecting.lock"), 5000);
        ASSERT_TRUE (other.isHolding());
        // With the lock taken, collecting returns 0 without waiting for its turn, and the report
        // stays where it is. Going on regardless could send the same crash twice.
        EXPECT_EQ (CrashReport::collect (folder.reports, client.get()), 0);
        EXPECT_EQ (folder.names().size(), 1);
    }

    // The same call now gets the lock, returns 1 for the report it took and empties the folder, so
    // a folder passed over once is not lost to later attempts.
    EXPECT_EQ (CrashReport::collect (folder.reports, client.get()), 1);
    EXPECT_TRUE (folder.names().isEmpty());
    ASSERT_TRUE (collector.waitForEnvelopes (1));
    EXPECT_EQ (collector.event (0)["exception"]["values"][0]["type"].toString(), "SIGSEGV");
}
