/*
 * Pins down how SharedJsonFile behaves when several instances or processes use one JSON file. A
 * modifier receives the current status and document; an object it returns is written, a void
 * return leaves the file alone. reloadIfChanged is expected to call back for readable content that
 * is new to that instance, which includes what another instance wrote but not its own writes. The
 * fixture gives each test a fresh folder and an error sink of its own, so warnings can be compared
 * as complete lists.
 */
#include "core/SharedJsonFile.h"
#include "support/ChildLockHolder.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vardel::test;

namespace
{
class SharedJsonFileTest : public testing::Test
{
protected:
    // install hands back the sink it replaces. TearDown must put that one back, or later tests
    // would go on reporting into this fixture's sink.
    void SetUp() override { previous = ErrorReportSink::install (reports); }
    void TearDown() override { ErrorReportSink::install (previous); }

    juce::StringArray reportLines() const { return reports->getLines ("sharedJsonFile"); }

    static juce::var object (const juce::String& json) { return juce::JSON::parse (json); }

    const juce::File file = makeTemporaryFolder ("shared-").getChildFile ("favourites.json");
    std::shared_ptr<LocalErrorReportSink> reports = std::make_shared<LocalErrorReportSink>();
    std::shared_ptr<ErrorReportSink> previous;
};

// Keeps the status and document a callback or modifier was handed.
struct Seen
{
    // Callbacks that replace the whole struct pass calls + 1 along, so a second call shows up as 2
    // instead of being overwritten.
    int calls = 0;
    SharedJsonFile::Status status {};
    juce::String document;
};
}

TEST_F (SharedJsonFileTest, AFirstModifyOfAMissingFileCreatesItAndIsThenSeen)
{
    // The folder sub does not exist yet, so the write has to create it along with the file.
    const auto nested = file.getParentDirectory().getChildFile ("sub").getChildFile ("favourites.json");
    SharedJsonFile shared (nested);
    Seen seen;

    const bool changed = shared.modify ([&] (SharedJsonFile::Status status, const juce::var& document) {
        seen = { seen.calls + 1, status, juce::JSON::toString (document, true) };
        return object (R"({"presets": ["a"]})");
    });

    // The result tells whether the file was news to this instance, not whether something was
    // written. To a new instance even a missing file is news.
    EXPECT_TRUE (changed);
    EXPECT_EQ (seen.calls, 1);
    EXPECT_EQ (seen.status, SharedJsonFile::missing);
    // A missing file is handed over as a void var, which prints as null.
    EXPECT_EQ (seen.document, "null");
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (nested.loadFileAsString()), true), R"({"presets": ["a"]})");
    // An instance counts its own write as seen, so this callback must not run.
    EXPECT_FALSE (shared.reloadIfChanged ([] (auto, auto&) { ADD_FAILURE(); }));
    EXPECT_TRUE (findTemporaryFiles (nested.getParentDirectory()).isEmpty());
    EXPECT_TRUE (reportLines().isEmpty());
}

TEST_F (SharedJsonFileTest, AnUnreadableFileIsReportedOncePerVersionAndKeptAsideWhenWrittenOver)
{
    // This is valid JSON, yet unreadable here because the top level is an array and not an object.
    writeRawFile (file, "[1, 2]");
    SharedJsonFile shared (file);
    const auto noCallback = [] (SharedJsonFile::Status, const juce::var&) { ADD_FAILURE() << "callback for an unreadable file"; };

    EXPECT_FALSE (shared.reloadIfChanged (noCallback));
    EXPECT_FALSE (shared.reloadIfChanged (noCallback));
    // Two attempts on the same content leave one line. Replacing the text below makes a new
    // version, which earns a second one.
    EXPECT_EQ (reportLines(), juce::StringArray ("warning: favourites.json could not be read"));

    writeRawFile (file, "not json at all");
    EXPECT_FALSE (shared.reloadIfChanged (noCallback));
    EXPECT_EQ (reportLines().size(), 2);

    Seen seen;
    shared.modify ([&] (SharedJsonFile::Status status, const juce::var&) {
        seen.status = status;
        return object (R"({"presets": []})");
    });

    EXPECT_EQ (seen.status, SharedJsonFile::unreadable);
    // The copy holds the text found at the time of the write, not the [1, 2] that was reported
    // first.
    EXPECT_EQ (file.getSiblingFile ("favourites.unreadable.json").loadFileAsString(), "not json at all");
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (file.loadFileAsString()), true), R"({"presets": []})");
}

TEST_F (SharedJsonFileTest, ChangesByAnotherWriterAreSeenOnceAndAVoidModifierWritesNothing)
{
    SharedJsonFile shared (file), otherInstance (file);
    shared.modify ([] (auto, auto&) { return object (R"({"n": 1})"); });

    // The numbers 1, 22 and 333 make each version one character longer than the last, so the
    // versions differ in size as well as in content.
    otherInstance.modify ([] (auto, auto&) { return object (R"({"n": 22})"); });
    const auto otherText = file.loadFileAsString();

    // A modifier that writes nothing still tells that the file had changed.
    EXPECT_TRUE (shared.modify ([] (auto, auto&) { return juce::var(); }));
    EXPECT_EQ (file.loadFileAsString(), otherText);
    // The call before has already taken note of the other writer's version, so with nothing new on
    // disk the same call now returns false.
    EXPECT_FALSE (shared.modify ([] (auto, auto&) { return juce::var(); }));

    otherInstance.modify ([] (auto, auto&) { return object (R"({"n": 333})"); });
    Seen seen;
    EXPECT_TRUE (shared.reloadIfChanged ([&] (SharedJsonFile::Status status, const juce::var& document) {
        seen = { seen.calls + 1, status, juce::JSON::toString (document, true) };
    }));
    // The reload above consumed the change. If this callback ran after all, calls would become 2
    // and the next check would fail too.
    EXPECT_FALSE (shared.reloadIfChanged ([&] (auto, auto&) { ++seen.calls; }));
    EXPECT_EQ (seen.calls, 1);
    EXPECT_EQ (seen.status, SharedJsonFile::loaded);
    EXPECT_EQ (seen.document, R"({"n": 333})");
}

TEST_F (SharedJsonFileTest, LockNamesCoverTheFullPath)
{
    // The name joins the base name with a hash of the full path, printed as hex without leading
    // zeros. For /a.b the hash multiplies by 101 and adds the next character: 47, 4844, 489290,
    // 49418388, which is 2f21094. Processes meet on this name, so two programs that computed it
    // differently would not exclude each other.
    EXPECT_EQ (SharedJsonFile::makeLockName (juce::File ("/a.b")), "Vardel_a_2f21094");
    EXPECT_EQ (SharedJsonFile::makeLockName (juce::File ("/x/favourites.json")), "Vardel_favourites_7a7b00f7207f7dee");
    EXPECT_NE (SharedJsonFile::makeLockName (juce::File ("/x/favourites.json")),
               SharedJsonFile::makeLockName (juce::File ("/y/favourites.json")));
}

TEST_F (SharedJsonFileTest, AWriterHoldingTheLockTooLongIsReportedAndTheWriteGoesOn)
{
    // Another process holds the lock file beside the JSON file. The hold has to outlast
    // lockTimeoutMs, or modify would simply get the lock and there would be no warning to check.
    const ChildLockHolder holder (file.getSiblingFile ("." + SharedJsonFile::makeLockName (file) + ".lock"), 5000);
    ASSERT_TRUE (holder.isHolding());

    SharedJsonFile shared (file);
    const auto started = juce::Time::getMillisecondCounter();
    shared.modify ([] (auto, auto&) { return object (R"({"written": true})"); });
    // Both readings are unsigned 32-bit values, so the difference stays right even if the counter
    // wraps in between.
    const auto waited = juce::Time::getMillisecondCounter() - started;

    EXPECT_GE (waited, (juce::uint32) SharedJsonFile::lockTimeoutMs);
    EXPECT_EQ (reportLines(), juce::StringArray ("warning: Timed out waiting for the lock on favourites.json"));
    EXPECT_TRUE (file.loadFileAsString().contains ("written"));
}

TEST_F (SharedJsonFileTest, AFileThatCannotBeOpenedIsNeverWrittenOver)
{
    // Root can open a file whatever its mode, so the condition under test could not be set up.
    if (permissionsAreIgnored())
        GTEST_SKIP() << "permissions do not apply to root";

    writeRawFile (file, R"({"presets": ["mine"]})");
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    SharedJsonFile shared (file);

    Seen seen;
    shared.modify ([&] (SharedJsonFile::Status status, const juce::var&) {
        seen.status = status;
        return object (R"({"presets": []})");
    });
    EXPECT_FALSE (shared.reloadIfChanged ([] (auto, auto&) { ADD_FAILURE(); }));

    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    // The checks wait until the mode is restored, because the test itself must be able to read the
    // file.
    EXPECT_EQ (seen.status, SharedJsonFile::inaccessible);
    // The object returned by the modifier is dropped. An unreadable file may be moved aside and
    // replaced, but one that cannot be opened is left as it is.
    EXPECT_EQ (file.loadFileAsString(), R"({"presets": ["mine"]})");
    EXPECT_EQ (reportLines(), juce::StringArray ("warning: favourites.json could not be read"));
}

TEST_F (SharedJsonFileTest, AModifySaysHowItsWriteEnded)
{
    using Write = SharedJsonFile::WriteResult;
    using Policy = SharedJsonFile::OnLockTimeout;

    struct Case
    {
        const char* what;
        // Runs before the SharedJsonFile is built, so that object meets the prepared state for the
        // first time and changedOnDisk is true in all cases.
        std::function<void()> arrange;
        bool returnsObject;
        Policy policy;
        Write expected;
        const char* textAfter;   // nullptr: no regular file afterwards
        const char* report;      // nullptr: none
    };

    // Declared outside the table because the last arrange function fills it by reference, and the
    // lock must stay held until the loop body has finished checking.
    std::unique_ptr<ChildLockHolder> holder;
    const auto lockFile = file.getSiblingFile ("." + SharedJsonFile::makeLockName (file) + ".lock");

    // The cases share one path and run in order: the folder made by the third is cleared away by
    // the deleteRecursively of the fourth. The first also fixes the layout on disk, which is
    // indented with CRLF line ends.
    const Case cases[] = {
        { "written", [&] { file.replaceWithText (R"({"n": 1})"); }, true, Policy::writeNothing, Write::written, "{\r\n  \"n\": 2\r\n}", nullptr },
        { "nothing to write", [&] { file.replaceWithText (R"({"n": 1})"); }, false, Policy::writeNothing, Write::nothingToWrite, R"({"n": 1})", nullptr },
        { "a folder at the path", [&] { file.deleteFile(); file.createDirectory(); }, true, Policy::writeNothing, Write::writeFailed, nullptr,
          "warning: favourites.json could not be written" },
        { "the lock held by another process", [&] { file.deleteRecursively(); file.replaceWithText (R"({"n": 1})");
                                                    holder = std::make_unique<ChildLockHolder> (lockFile, 3000); },
          true, Policy::writeNothing, Write::lockTimedOut, R"({"n": 1})", "warning: Timed out waiting for the lock on favourites.json" },
    };

    for (const auto& c : cases)
    {
        // All cases report into the fixture's one sink, so lines from an earlier case must go
        // first.
        reports->clear();
        c.arrange();
        SharedJsonFile shared (file);

        // With writeNothing a lock timeout leaves {"n": 1} in place, whereas the plain modify
        // tested above writes after the same warning.
        const auto outcome = shared.modifyWithOutcome ([&] (auto, auto&) { return c.returnsObject ? object (R"({"n": 2})") : juce::var(); }, c.policy);

        EXPECT_EQ (outcome.write, c.expected) << c.what;
        EXPECT_TRUE (outcome.changedOnDisk) << c.what << ": a new object has seen nothing yet";
        if (c.textAfter != nullptr)
            EXPECT_EQ (file.loadFileAsString(), c.textAfter) << c.what;
        else
            EXPECT_FALSE (file.existsAsFile()) << c.what;
        EXPECT_EQ (reportLines(), c.report != nullptr ? juce::StringArray (c.report) : juce::StringArray()) << c.what;
        holder.reset();
    }
}
