/*
 * Tests a table of folder pairs that sends a missing sample path to the place its folder was moved
 * to. The table lives in memory and in a JSON file: adding pairs writes the file, and
 * reloadIfChanged brings in what others wrote. The cases cover the choice of target, the replacing
 * of older pairs, damaged files, and several processes sharing the file through vardel_store_tool.
 */
#include "core/SampleRelinks.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
class SampleRelinksTest : public testing::Test
{
protected:
    juce::String path (const juce::String& relativePath) const { return work.getChildFile (relativePath).getFullPathName(); }

    juce::String makeFile (const juce::String& relativePath) const
    {
        const auto file = work.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("RIFF");
        return file.getFullPathName();
    }

    static juce::StringArray describe (const std::vector<SampleRelink>& relinks)
    {
        juce::StringArray lines;
        for (const auto& relink : relinks)
            lines.add (relink.from + " -> " + relink.to);
        return lines;
    }

    // Members are built in declaration order, so the root is in place before getDefaultFile is
    // asked for its path below.
    const ScopedStudioRoot root;
    const juce::File work = makeTemporaryFolder ("relinks-");
    const juce::File file = SampleRelinks::getDefaultFile();
};
}

TEST_F (SampleRelinksTest, TheDeepestRelinkedFolderWhoseTargetExistsWins)
{
    SampleRelinks relinks (file);
    // For D/Lib/Drums/k.wav the pairs lead to E/Lib/Drums/k.wav and F/Drums/k.wav. The second
    // comes from the deeper folder but counts only once that file exists, so the answer changes as
    // the files are made.
    relinks.addRelinks ({ { path ("D/Lib"), path ("E/Lib") }, { path ("D/Lib/Drums"), path ("F/Drums") } });
    const auto missing = path ("D/Lib/Drums/k.wav");

    EXPECT_EQ (relinks.resolve (missing), missing) << "no target exists yet";

    const auto second = makeFile ("E/Lib/Drums/k.wav");
    EXPECT_EQ (relinks.resolve (missing), second);

    const auto first = makeFile ("F/Drums/k.wav");
    EXPECT_EQ (relinks.resolve (missing), first);
    EXPECT_EQ (relinks.resolve (path ("d/lib/drums/k.wav")), first) << "folders compare ignoring case";

    // here.wav exists where it was stored, so the one in F/Drums is not used.
    const auto existing = makeFile ("D/Lib/Drums/here.wav");
    makeFile ("F/Drums/here.wav");
    for (const auto& unchanged : { existing, path ("D/Lib/Factory Assets/Drums/k.wav"), juce::String ("Lib/Drums/k.wav"), juce::String() })
        EXPECT_EQ (relinks.resolve (unchanged), unchanged);
}

TEST_F (SampleRelinksTest, AddedPairsReplaceTheirFolderAndTheFoldersBelowIt)
{
    SampleRelinks relinks (file);
    relinks.addRelinks ({ { "/D/Lib", "/E/Lib" }, { "/D/Lib/Drums", "/F/Drums" }, { "/D/Other", "/F/Other" } });
    // /d/lib matches /D/Lib ignoring case and also removes /D/Lib/Drums below it. A pair whose two
    // sides differ only in case, or that has an empty side, is not stored.
    relinks.addRelinks ({ { "/d/lib", "/G/Lib" }, { "/X/Same", "/x/same" }, { "", "/Y" }, { "/Z", "" } });

    EXPECT_EQ (describe (relinks.getRelinks()), juce::StringArray ("/d/lib -> /G/Lib", "/D/Other -> /F/Other"));

    const auto document = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ (juce::JSON::toString (document, true),
               R"({"mappings": [{"from": "/d/lib", "to": "/G/Lib"}, {"from": "/D/Other", "to": "/F/Other"}]})");
    EXPECT_TRUE (findTemporaryFiles (file.getParentDirectory()).isEmpty());
}

TEST_F (SampleRelinksTest, TheTableFollowsTheFile)
{
    SampleRelinks relinks (file);
    EXPECT_TRUE (relinks.isEmpty());
    EXPECT_FALSE (file.exists());

    writeRawFile (file, R"({"mappings": [{"from": "/a", "to": "/b"}]})");
    relinks.reloadIfChanged();
    EXPECT_EQ (describe (relinks.getRelinks()), juce::StringArray ("/a -> /b"));

    struct Case { const char* text; juce::StringArray loaded; };
    // One object goes through the rows, so each load has to replace the one before: the bare array
    // in the third row must clear /c -> /d. An entry that is no object ends the reading, so /c
    // after the 5 is lost, while an entry with an empty from is skipped and the next still loads.
    const Case cases[] = {
        { R"({"mappings": [{"from": "/a", "to": "/b"}, 5, {"from": "/c", "to": "/d"}]})", { "/a -> /b" } },
        { R"({"mappings": [{"from": "", "to": "/b"}, {"from": "/c", "to": "/d"}]})",        { "/c -> /d" } },
        { R"([{"from": "/a", "to": "/b"}])",                                                  {} },
        { R"({"mappings": {"from": "/a", "to": "/b"}})",                                      {} },
        { "not json",                                                                         {} },
    };

    for (const auto& c : cases)
    {
        writeRawFile (file, c.text);
        relinks.reloadIfChanged();
        EXPECT_EQ (describe (relinks.getRelinks()), c.loaded) << c.text;
    }
}

TEST_F (SampleRelinksTest, PairsAddedByOneProcessResolveInAnother)
{
    auto& relinks = SampleRelinks::getInstance();
    const auto target = makeFile ("new/Kit/k.wav");

    runTestTool ({ "vardel_store_tool", "relinks-add", path ("old"), path ("new") });
    EXPECT_EQ (relinks.resolve (path ("old/Kit/k.wav")), path ("old/Kit/k.wav")) << "not reloaded yet";
    relinks.reloadIfChanged();
    EXPECT_EQ (relinks.resolve (path ("old/Kit/k.wav")), target);

    const auto other = makeFile ("elsewhere/s.wav");
    relinks.addRelinks ({ { path ("gone"), path ("elsewhere") } });
    EXPECT_EQ (runTestTool ({ "vardel_store_tool", "relinks-resolve", path ("gone/s.wav") }), other);
    // The pair added here must not have dropped the one the tool wrote earlier.
    EXPECT_EQ (runTestTool ({ "vardel_store_tool", "relinks-resolve", path ("old/Kit/k.wav") }), target);
}

TEST_F (SampleRelinksTest, ConcurrentAddsFromSeveralProcessesKeepEveryPair)
{
    const auto tool = findTestTool ("vardel_store_tool").getFullPathName();
    std::vector<std::unique_ptr<juce::ChildProcess>> writers;

    for (const auto* name : { "first", "second", "third" })
    {
        juce::StringArray command (tool, "relinks-add");
        for (int i = 0; i < 8; ++i)
        {
            command.add ("/" + juce::String (name) + "/" + juce::String (i));
            command.add ("/to/" + juce::String (name) + juce::String (i));
        }

        writers.push_back (std::make_unique<juce::ChildProcess>());
        // Flags of 0 open no output pipes, so a writer can't stall on output that nobody reads.
        ASSERT_TRUE (writers.back()->start (command, 0));
    }

    SampleRelinks::getInstance().addRelinks ({ { "/mine", "/to/mine" } });

    for (auto& writer : writers)
    {
        ASSERT_TRUE (writer->waitForProcessToFinish (120000));
        EXPECT_EQ (writer->getExitCode(), 0u);
    }

    // A new object reads the pairs from the file rather than from the shared instance's memory.
    // Three writers with 8 pairs each plus the one added here make 25.
    SampleRelinks reread (file);
    EXPECT_EQ (reread.getRelinks().size(), 3u * 8u + 1u);
}
