/*
 * Checks SendToResolve from two sides. A fake script runner, linked into a temporary install
 * folder as fuscript, prints what control() orders, and the tests read the result, the reports and
 * the files the runner leaves beside the link. The Lua script that a send writes is also run by
 * lua5.1 against a stub of Resolve's scripting API, whose log shows the calls it made. The script
 * is written before the runner is started, so it can stay behind as a menu entry when the runner
 * can't do the work.
 */
#include "recorder/hostsend/SendToResolve.h"
#include "constants/ResolveTexts.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include "SendTestSupport.h"

#include <filesystem>

using namespace vardel;

namespace
{
    const auto& texts() { return constants::resolveTexts(); }

    /** A stand-in for Resolve's scripting API, in Lua 5.1. */
    const char* const stubText = R"LUA(-- A stand-in for Resolve's scripting API: runs the placement script given as the first argument
-- against one project with one timeline and records what the script asked for.
-- Arguments: script, output folder, timecode, frame-rate setting, page.
local scriptPath, outFolder, timecode, frameRate, page = arg[1], arg[2], arg[3], arg[4], arg[5]

local function write(name, text)
    local file = assert(io.open(outFolder .. "/" .. name, "wb"))
    file:write(text)
    file:close()
end

local log = {}
local function note(line)
    log[#log + 1] = line
end

-- Nothing but the API may run.
os.execute = function() note("os.execute") return 0 end
io.popen = function() note("io.popen") return nil end
loadstring = function() note("loadstring") return nil end

local busy = {
    GetStart = function(self) return 1790 end,
    GetEnd = function(self) return 1900 end,
}

local trackCount = 2
local timeline = {
    GetSetting = function(self, key)
        if key == "timelineFrameRate" then return frameRate end
        return nil
    end,
    GetCurrentTimecode = function(self) return timecode end,
    GetTrackCount = function(self, kind) return trackCount end,
    GetItemListInTrack = function(self, kind, index)
        if index == 1 then return { busy } end
        return {}
    end,
    AddTrack = function(self, kind, subType)
        note("AddTrack " .. kind .. " " .. subType)
        trackCount = trackCount + 1
        return true
    end,
}

local clip = { GetStart = function(self) return 0 end }
local mediaPool = {
    ImportMedia = function(self, paths)
        write("imported-path", paths[1])
        note("ImportMedia " .. #paths)
        return { { name = "item" } }
    end,
    AppendToTimeline = function(self, infos)
        local info = infos[1]
        note("AppendToTimeline track=" .. info.trackIndex .. " frame=" .. info.recordFrame
             .. " media=" .. info.mediaType .. " start=" .. info.startFrame .. " end=" .. tostring(info.endFrame))
        return { clip }
    end,
}

local project = {
    GetCurrentTimeline = function(self) return timeline end,
    GetMediaPool = function(self) return mediaPool end,
    GetSetting = function(self, key) return nil end,
    InsertAudioToCurrentTrackAtPlayhead = function(self, path, first, count)
        write("imported-path", path)
        note("InsertAudio " .. first .. " " .. count)
        return true
    end,
}

resolve = {
    GetProjectManager = function(self)
        return { GetCurrentProject = function(self) return project end }
    end,
    GetCurrentPage = function(self) return page end,
    OpenPage = function(self, name)
        note("OpenPage " .. name)
        return true
    end,
}

dofile(scriptPath)
write("log", table.concat(log, "\n"))
)LUA";

    juce::File writeStub (const juce::File& folder)
    {
        const auto stub = folder.getChildFile ("ResolveStub.lua");
        stub.replaceWithText (stubText);
        return stub;
    }

    struct ResolveFixture : ::testing::Test
    {
        // The install folder has to exist before the link can be made in it. The link puts the
        // fake tool where the sender expects fuscript, and the control, argument and pid files are
        // found by that path.
        ResolveFixture()
        {
            install.createDirectory();
            take = test::recordTake (root.getRoot().getChildFile ("takes"));
            test::findTestTool ("vardel_fake_fuscript").createSymbolicLink (runner, true);
        }

        // Without a name, a fresh UUID makes the process name match nothing that runs, so Resolve
        // counts as closed whatever is open on the machine. Passing the name of a live process
        // makes it count as running.
        platform::ResolveLocations locations (const juce::String& processName = {}) const
        {
            return { install, scriptFolder, runner, processName.isNotEmpty() ? processName : "vs-no-" + juce::Uuid().toString() };
        }

        // Writes the orders for the next run to fuscript.control.json, so it has to be called
        // before the send. The file also describes the audio, so a test that sends something other
        // than the take passes that file; channels and rate are fixed.
        void control (const juce::String& output, int sleepMs = 0, int fillerLines = 0, const juce::File& file = {}) const
        {
            const auto sent = file == juce::File() ? take : file;
            // Owned by the juce::var made below, which counts references to it.
            auto* object = new juce::DynamicObject();
            object->setProperty ("output", output);
            object->setProperty ("sleepMs", sleepMs);
            object->setProperty ("fillerLines", fillerLines);
            object->setProperty ("path", sent.getFullPathName());
            object->setProperty ("samples", juce::String (test::wavLength (sent)));
            object->setProperty ("channels", "2");
            object->setProperty ("rate", "48000");
            object->setProperty ("exitCode", 0);
            runner.withFileExtension (".control.json").replaceWithText (juce::JSON::toString (juce::var (object)));
        }

        // A missing or broken file parses to a void var of size 0, so a check for four arguments
        // fails when the runner wrote none.
        juce::var runnerArguments() const
        {
            return juce::JSON::parse (runner.withFileExtension (".args.json").loadFileAsString());
        }

        test::ScopedStudioRoot root;
        test::ScopedReportSink reports;
        juce::File install = root.getRoot().getChildFile ("Resolve");
        juce::File scriptFolder = root.getRoot().getChildFile ("Fusion/Scripts/Utility");
        juce::File runner = install.getChildFile ("fuscript");
        juce::File take;
    };

    /** Runs the written script with lua5.1 against the stub API; returns what it printed. */
    juce::String runWithStub (const juce::File& script, const juce::File& out, const char* timecode, const char* rate, const char* page)
    {
        out.createDirectory();
        juce::ChildProcess lua;
        // The order follows the stub's arg[1] to arg[5]. Standard error is captured too, so a Lua
        // error ends up in the returned text and breaks the comparison.
        EXPECT_TRUE (lua.start (juce::StringArray { "lua5.1", writeStub (out).getFullPathName(), script.getFullPathName(),
                                                    out.getFullPathName(), timecode, rate, page }));
        // Read before waiting: a child that fills the pipe would otherwise block and not end.
        const auto output = lua.readAllProcessOutput();
        EXPECT_TRUE (lua.waitForProcessToFinish (10000));
        return output;
    }
}

TEST_F (ResolveFixture, TheScriptsLastMarkerLineDecides)
{
    struct Row { const char* name; const char* output; int fillerLines; bool success; juce::String message; };
    // The last marker line wins, with blanks and CR trimmed; other lines, such as the timecode
    // notice, are passed over. The reason after VARDEL_ERR: goes behind a prefix and gets a full
    // stop, so an empty reason leaves the prefix and ".".
    const Row rows[] {
        { "placed", "VARDEL_OK\n", 0, true, "" },
        { "refused", "VARDEL_ERR:open a timeline, then send again\n", 0, false, texts().resolveRejectedText + "open a timeline, then send again." },
        { "ok, then an error", "VARDEL_OK\nVARDEL_ERR:it couldn't import the audio file\n", 0, false, texts().resolveRejectedText + "it couldn't import the audio file." },
        { "an error, then ok with blanks", "VARDEL_ERR:x\r\n  VARDEL_OK  \r\nInvalid timecode format\r\n", 0, true, "" },
        { "an empty reason", "VARDEL_ERR:", 0, false, texts().resolveRejectedText + "." },
        { "Resolve not open", "VARDEL_NO_RESOLVE\n", 0, false, texts().resolveNotOpenText },
        { "much output before the marker", "VARDEL_OK\n", 2000, true, "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        control (row.output, 0, row.fillerLines);
        // No process matches the generated name, so VARDEL_NO_RESOLVE gives the text for a closed
        // Resolve. With Resolve running, the same marker leads to the menu entry instead.
        SendToResolve sender (locations());
        const auto result = test::sendAndWait (sender, take);
        EXPECT_EQ (result.success, row.success);
        EXPECT_EQ (result.message, row.message);
        EXPECT_FALSE (result.needsManualStep);
        EXPECT_TRUE (reports.sink->getReports().empty());
        EXPECT_EQ (runnerArguments().size(), 4);
    }
}

TEST_F (ResolveFixture, NoMarkerIsReportedWithTheOutput)
{
    // A marker counts at the start of a line; this VARDEL_OK in the middle of one must not pass
    // for success.
    control ("note VARDEL_OK\nsomething else\n");
    SendToResolve sender (locations());
    const auto result = test::sendAndWait (sender, take);

    EXPECT_EQ (result.message, texts().resolveSendFailedText);
    const auto all = reports.sink->getReports();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].logger, "sendToResolve");
    EXPECT_EQ (all[0].message, "Send to DaVinci Resolve failed at run script");
    const auto detail = all[0].contexts.at ("resolve_send").at ("detail");
    EXPECT_TRUE (detail.startsWith ("exit code 0: ")) << detail;
    EXPECT_TRUE (detail.endsWith ("\nnote VARDEL_OK\nsomething else")) << "every line, joined by line feeds: " << detail;
}

TEST_F (ResolveFixture, ResolveRunningButRefusingOutsideScriptsLeavesTheMenuEntry)
{
    // A process of the configured name: a copy of sleep under that name.
    const auto name = "vsfake" + juce::String (juce::Random::getSystemRandom().nextInt (100000));
    const auto fake = root.getRoot().getChildFile (name);
    std::filesystem::copy_file ("/bin/sleep", fake.getFullPathName().toStdString());
    control ("VARDEL_NO_RESOLVE\n");
    SendToResolve sender (locations (name));
    // Checked before the start as well, so the change seen below is due to the new process.
    EXPECT_TRUE (sender.isResolveNotRunning());

    juce::ChildProcess resolveProcess;
    ASSERT_TRUE (resolveProcess.start (juce::StringArray { fake.getFullPathName(), "30" }));
    // The child carries its new name once its exec is done.
    ASSERT_TRUE (test::pumpMessagesUntil ([&sender] { return ! sender.isResolveNotRunning(); }, 5000));
    const auto result = test::sendAndWait (sender, take);
    resolveProcess.kill();

    // Resolve is open, yet the script could not reach it from outside, so the user is pointed to
    // the entry in Resolve's own menu.
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.needsManualStep);
    EXPECT_EQ (result.message, texts().resolvePlaceAudioHint);
    EXPECT_TRUE (reports.sink->getReports().empty());
}

TEST_F (ResolveFixture, ARunnerThatDoesNotEndIsStoppedAtTheLimit)
{
    // The limit leaves a sanitized runner time to start and write its pid on a loaded machine.
    control ("", 60000);
    // The runner would sleep for a minute, so an end within 5 s has to come from the 2.5 s limit.
    SendToResolve sender (locations(), 2500);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = test::sendAndWait (sender, take);

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_EQ (result.message, texts().resolveNoAnswerText);
    EXPECT_EQ (reports.sink->getLines ("sendToResolve"), juce::StringArray ("warning: Send to DaVinci Resolve failed at run script"));
    EXPECT_EQ (reports.sink->getReports()[0].contexts.at ("resolve_send").at ("detail"), "timed out");

    // A killed process keeps its /proc entry until its parent has waited for it, so this covers
    // both the kill and the wait.
    const auto pid = runner.withFileExtension (".pid").loadFileAsString().trim();
    ASSERT_TRUE (pid.isNotEmpty());
    EXPECT_FALSE (juce::File ("/proc/" + pid).exists()) << "the runner is gone, not left as a zombie";
}

TEST_F (ResolveFixture, ClosingDuringARunStopsTheRunner)
{
    control ("", 60000);
    auto sender = std::make_unique<SendToResolve> (locations());
    auto calls = std::make_shared<int> (0);
    auto result = std::make_shared<HostSender::Result>();
    sender->send (take, [calls, result] (const HostSender::Result& r) { ++*calls; *result = r; });

    // The pid file shows that the runner is up; closing earlier could test a send that has not
    // started it yet.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return runner.withFileExtension (".pid").existsAsFile(); }, 10000));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    sender.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    // The result arrives after the sender is gone, with the general failure text. Unlike the
    // time-out, a cancel leaves no report.
    ASSERT_TRUE (test::pumpMessagesUntil ([calls] { return *calls == 1; }, 2000));
    EXPECT_EQ (result->message, texts().resolveSendFailedText);
    EXPECT_TRUE (reports.sink->getReports().empty());
}

TEST_F (ResolveFixture, WithoutAnInstallNothingIsWritten)
{
    install.deleteRecursively();
    SendToResolve sender (locations());
    const auto result = test::sendAndWait (sender, take);

    EXPECT_EQ (result.message, texts().resolveNotFoundText);
    EXPECT_FALSE (result.needsManualStep);
    // The install is looked for before anything is written, so no menu entry appears for a program
    // that isn't there.
    EXPECT_FALSE (scriptFolder.exists());
    EXPECT_TRUE (reports.sink->getReports().empty());
}

TEST_F (ResolveFixture, WithoutARunnerTheScriptWaitsInTheMenu)
{
    runner.deleteFile();
    scriptFolder.createDirectory();
    // A script under this older name has to go when the new one is written, or both would stand in
    // the menu.
    const auto legacy = scriptFolder.getChildFile ("VardelStudioSpotToTimeline.lua");
    legacy.replaceWithText ("old");

    SendToResolve sender (locations());
    const auto result = test::sendAndWait (sender, take);

    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.needsManualStep);
    EXPECT_EQ (result.message, texts().resolvePlaceAudioHint);
    EXPECT_FALSE (legacy.exists());
    EXPECT_TRUE (reports.sink->getReports().empty());

    const auto script = scriptFolder.getChildFile ("Vardel Studio Send.lua");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (script.loadFileAsData (bytes));
    EXPECT_NE ((unsigned char) bytes[0], 0xEF) << "no byte-order mark";
    const auto text = bytes.toString();
    // With the CR LF pairs taken out, a line feed that is left must have stood alone.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    // The line end is part of the search, so a longer number that begins with the same digits
    // doesn't match.
    EXPECT_TRUE (text.contains ("local audioFileSampleCount = " + juce::String (test::wavLength (take)) + "\r\n"));
    EXPECT_TRUE (text.contains ("local audioFileSampleRate = 48000\r\n"));
    // A count of one also shows that the old script is gone. Hidden files are skipped here and
    // looked for in the next check.
    EXPECT_EQ (scriptFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
        << "no temporary file is left";
    EXPECT_EQ (scriptFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST_F (ResolveFixture, ARunnerThatCannotStartIsReportedAndLeavesTheMenuEntry)
{
    runner.deleteFile();
    // Unlike a missing runner, one that is there but can't be executed is reported. The script has
    // been written by then, so the menu entry is still offered.
    runner.replaceWithText ("not a program");
    SendToResolve sender (locations());
    const auto result = test::sendAndWait (sender, take);

    EXPECT_TRUE (result.needsManualStep);
    EXPECT_EQ (result.message, texts().resolvePlaceAudioHint);
    EXPECT_EQ (reports.sink->getLines ("sendToResolve"), juce::StringArray ("warning: Send to DaVinci Resolve failed at start fuscript"));
}

TEST_F (ResolveFixture, UnreadableAudioIsRefused)
{
    const auto notAudio = root.getRoot().getChildFile ("notes.wav");
    // Named like a recording, but not readable as one. The audio is checked before the script is
    // written, so no script may appear.
    notAudio.replaceWithText ("text");
    SendToResolve sender (locations());
    EXPECT_EQ (test::sendAndWait (sender, notAudio).message, texts().resolveUnreadableText);
    EXPECT_FALSE (scriptFolder.getChildFile ("Vardel Studio Send.lua").exists());
}

TEST_F (ResolveFixture, AnAwkwardPathIsOnlyEverData)
{
    const auto folder = root.getRoot().getChildFile (test::awkwardName());
    ASSERT_TRUE (folder.createDirectory());
    // The name holds a script variable in double angle brackets, as well as quotes. If it were
    // taken for a placeholder while the script is filled in, the path would change, and the
    // imported path compared below would show it.
    const auto awkward = folder.getChildFile ("<<audioFileSampleRate>> \"take\".wav");
    ASSERT_TRUE (take.copyFileTo (awkward));
    // Changed before locations() is called, so the script's own path is awkward too.
    scriptFolder = root.getRoot().getChildFile ("scripts " + test::awkwardName());

    control ("VARDEL_OK\n", 0, 0, awkward);
    SendToResolve sender (locations());
    const auto result = test::sendAndWait (sender, awkward);
    EXPECT_TRUE (result.success) << result.message;

    const auto arguments = runnerArguments();
    ASSERT_EQ (arguments.size(), 4);
    EXPECT_EQ (arguments[3].toString(), scriptFolder.getChildFile ("Vardel Studio Send.lua").getFullPathName());

    // The script itself hands the exact path to Resolve, and runs nothing else.
    const auto out = root.getRoot().getChildFile ("stub");
    const auto printed = runWithStub (sender.getScriptFile(), out, "00:00:01:00", "24", "edit");
    EXPECT_EQ (printed, "VARDEL_OK\n");
    juce::MemoryBlock imported;
    ASSERT_TRUE (out.getChildFile ("imported-path").loadFileAsData (imported));
    // The stub writes the path it was handed as raw bytes with no line end, so equality covers the
    // whole name.
    EXPECT_EQ (imported.toString(), awkward.getFullPathName());
    EXPECT_FALSE (out.getChildFile ("log").loadFileAsString().contains ("os.execute"));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (ResolveFixture, TheScriptFindsThePlayheadFrameAndAFreeTrack)
{
    // Without a runner the send just leaves the script, which the rows below then run against
    // different timecodes, rates and pages.
    runner.deleteFile();
    SendToResolve sender (locations());
    ASSERT_TRUE (test::sendAndWait (sender, take).needsManualStep);
    const auto clipFrames = [this] (double rate) { return (int) std::ceil ((double) test::wavLength (take) / 48000.0 * rate); };
    // The stub's busy item covers frames 1790 to 1900 on track 1. A clip of under 10 frames that
    // starts at 1800 lies inside it, so the first row has to move to track 2.
    ASSERT_LT (clipFrames (29.97), 10) << "the clip fits before the busy item's end";

    struct Row { const char* name; const char* timecode; const char* rate; const char* page; const char* printed; juce::String log; };
    // Drop-frame time skips two frame numbers at the first minute: 60 * 30 + 2 - 2 = 1800, inside
    // the busy item. At 24 the frame is 3600 * 24 + 12 = 86412, past the item, so track 1 is free.
    // An unreadable timecode prints a notice and falls back to frame 0. On the Fairlight page the
    // audio goes in at the playhead with its sample count, without a media import or a frame.
    const Row rows[] {
        { "drop frame, track 1 busy", "00:01:00;02", "29.97 DF", "edit", "VARDEL_OK\n", "ImportMedia 1\nAppendToTimeline track=2 frame=1800 media=2 start=0 end=nil" },
        { "whole rate", "01:00:00:12", "24", "edit", "VARDEL_OK\n", "ImportMedia 1\nAppendToTimeline track=1 frame=86412 media=2 start=0 end=nil" },
        { "bad timecode", "soon", "25", "edit", "Invalid timecode format\nVARDEL_OK\n", "ImportMedia 1\nAppendToTimeline track=1 frame=0 media=2 start=0 end=nil" },
        { "Fairlight", "00:00:00:00", "25", "fairlight", "VARDEL_OK\n",
          "OpenPage fairlight\nOpenPage fairlight\nInsertAudio 0 " + juce::String (test::wavLength (take)) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A new folder for each row, so a script that stops early can't pass with the log of the
        // row before; the stub writes its log after the script has returned.
        const auto out = root.getRoot().getChildFile ("stub").getNonexistentSibling();
        EXPECT_EQ (runWithStub (sender.getScriptFile(), out, row.timecode, row.rate, row.page), row.printed);
        EXPECT_EQ (out.getChildFile ("log").loadFileAsString(), row.log);
    }
}

TEST_F (ResolveFixture, AScriptThatCannotBeWrittenIsReported)
{
    // The parent has to exist, or the file that blocks the script folder could not be created.
    scriptFolder.getParentDirectory().createDirectory();
    scriptFolder.replaceWithText ("a file where the folder should be");
    SendToResolve sender (locations());
    const auto result = test::sendAndWait (sender, take);

    EXPECT_EQ (result.message, texts().resolveSendFailedText);
    // No script reached the menu, so there is no manual step to offer. The report's detail names
    // the path that could not be written.
    EXPECT_FALSE (result.needsManualStep);
    const auto all = reports.sink->getReports();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].message, "Send to DaVinci Resolve failed at write script");
    EXPECT_EQ (all[0].contexts.at ("resolve_send").at ("detail"), sender.getScriptFile().getFullPathName());
}
