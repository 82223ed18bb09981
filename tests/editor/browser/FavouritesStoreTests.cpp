/*
 * Runs FavouritesStore against files on disk: the rules for adding, removing and importing, the
 * revision count, failed writes, a held lock and two processes writing at once. A test puts a file
 * in place, changes it through the store, then compares the file's compact JSON with the store's
 * lists, revision and listener calls. The report sink installed around each test lets lines() show
 * what the shared JSON file logged.
 */
#include "editor/browser/FavouritesStore.h"

#include "core/DataFolders.h"
#include "support/ChildLockHolder.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
struct CountingListener : FavouritesStore::Listener
{
    void favouritesChanged() override { ++calls; }
    int calls = 0;
};

class FavouritesTest : public testing::Test
{
protected:
    // install() hands back the sink that was active, which TearDown needs to put back.
    void SetUp() override { previous = ErrorReportSink::install (reports); }
    void TearDown() override { ErrorReportSink::install (previous); }

    static juce::var json (const juce::String& text) { return juce::JSON::parse (text); }
    static juce::String compact (const juce::var& value) { return juce::JSON::toString (value, true); }
    // Reads the file again on each call, so it shows what was written and not what a store holds
    // in memory.
    juce::var onDisk() const { return json (file.loadFileAsString()); }
    juce::String lines() const { return reports->getLines ("sharedJsonFile").joinIntoString ("|"); }

    // Only a path: the file does not exist until a test or a store writes it.
    const juce::File file = makeTemporaryFolder ("favourites-").getChildFile ("favourites.json");
    std::shared_ptr<LocalErrorReportSink> reports = std::make_shared<LocalErrorReportSink>();
    std::shared_ptr<ErrorReportSink> previous;
};
}

TEST_F (FavouritesTest, ChangesFollowTheFavouritesRules)
{
    struct Case
    {
        const char* what;
        const char* fileBefore;   // nullptr: no file
        std::function<void (FavouritesStore&)> act;
        const char* fileAfter;    // the document, compact
        // A store starts at 1 and each change that is written adds one. Un-favouriting A and then
        // importing B therefore ends at 3, while favouriting Rain twice ends at 2.
        int revisionAfter;
    };

    // The name is there to show that a sound is stored as the whole record and not just its id.
    const auto sound = [] (const char* id) { return json (juce::String ("{\"id\": \"") + id + "\", \"name\": \"n\"}"); };

    // The removed lists are what an import is checked against. In the third case, un-favouriting A
    // moves it to removed_presets, so importing A and B skips A and adds B alone. The deleted file
    // case shows that a change starts from the file as it is now: Old and s0 do not come back from
    // memory.
    const Case cases[] = {
        { "favourited twice: one write, one revision", nullptr,
          [] (FavouritesStore& s) { s.setPresetFavourite ("Rain", true); s.setPresetFavourite ("Rain", true); },
          R"({"favourites_version": 1, "presets": ["Rain"], "sounds": [], "removed_presets": [], "removed_sounds": []})", 2 },
        { "un-favouriting a non-favourite records it", R"({"presets": ["Wind"]})",
          [] (FavouritesStore& s) { s.setPresetFavourite ("Rain", false); },
          R"({"favourites_version": 1, "presets": ["Wind"], "sounds": [], "removed_presets": ["Rain"], "removed_sounds": []})", 2 },
        { "an import after un-favouriting A adds only B", R"({"presets": ["A"]})",
          [] (FavouritesStore& s) { s.setPresetFavourite ("A", false); s.importFavourites (json (R"({"presets": ["A", "B"]})")); },
          R"({"favourites_version": 1, "presets": ["B"], "sounds": [], "removed_presets": ["A"], "removed_sounds": []})", 3 },
        { "favouriting A again takes it off the removed list", R"({"removed_presets": ["A"]})",
          [] (FavouritesStore& s) { s.setPresetFavourite ("A", true); },
          R"({"favourites_version": 1, "presets": ["A"], "sounds": [], "removed_presets": [], "removed_sounds": []})", 2 },
        { "a deleted file, then a sound favourited, holds only it", R"({"presets": ["Old"], "sounds": [{"id": "s0"}]})",
          [&] (FavouritesStore& s) { file.deleteFile(); s.setSoundFavourite (sound ("s1"), true); },
          R"({"favourites_version": 1, "presets": [], "sounds": [{"id": "s1", "name": "n"}], "removed_presets": [], "removed_sounds": []})", 2 },
        { "a record without an id is ignored", R"({"presets": ["P"]})",
          [] (FavouritesStore& s) { s.setSoundFavourite (json (R"({"name": "x"})"), true); s.setSoundFavourite (juce::var ("s"), true);
                                    // None of the four records has a usable id: two have no id,
                                    // one is plain text and one has an empty id. The file keeps
                                    // its short text, without the keys that a write would add.
                                    s.importFavourites (json (R"({"sounds": [{"name": "x"}, {"id": ""}]})")); },
          R"({"presets": ["P"]})", 1 },
        { "any version loads as 1", R"({"favourites_version": 7, "presets": ["P", "P", ""], "sounds": [{"id": "a"}, {"id": "a"}, 3]})",
          [] (FavouritesStore& s) { s.setSoundFavourite (json (R"({"id": "a"})"), false); },
          R"({"favourites_version": 1, "presets": ["P"], "sounds": [], "removed_presets": [], "removed_sounds": ["a"]})", 2 },
    };

    for (const auto& c : cases)
    {
        // The cases share one path, so the previous case's file has to go before the store is
        // made.
        file.deleteFile();
        if (c.fileBefore != nullptr)
            ASSERT_TRUE (file.replaceWithText (c.fileBefore));

        FavouritesStore store (file);
        CountingListener listener;
        store.addListener (&listener);
        c.act (store);

        // Compared as text, so the order of the keys counts too.
        EXPECT_EQ (compact (onDisk()), c.fileAfter) << c.what;
        EXPECT_EQ (store.getRevision(), c.revisionAfter) << c.what;
        // The first load gives revision 1 without a call to this listener, so the calls are one
        // behind the revision.
        EXPECT_EQ (listener.calls, c.revisionAfter - 1) << c.what;

        const auto state = store.getState();
        auto* properties = state.getDynamicObject();
        ASSERT_NE (properties, nullptr);
        // Exactly three properties: the removed lists stay in the file and are not part of the
        // state.
        EXPECT_EQ (properties->getProperties().size(), 3) << c.what;
        EXPECT_EQ (properties->getProperties().getName (0).toString(), "revision");
        EXPECT_EQ (properties->getProperties().getName (1).toString(), "presets");
        EXPECT_EQ (properties->getProperties().getName (2).toString(), "sounds");
        EXPECT_EQ (compact (state["presets"]), compact (onDisk().getProperty ("presets", juce::Array<juce::var>()))) << c.what;
        // The revision counts changes within one store. Another store on the same file starts
        // again at 1.
        EXPECT_FALSE (file.loadFileAsString().contains ("revision"));
        // The listener is declared after the store and is destroyed first, so it has to be off the
        // list by then.
        store.removeListener (&listener);
    }
}

TEST_F (FavouritesTest, AStartAnswersRevisionOneForAReadableOrMissingFileAndZeroForAnUnreadableOne)
{
    // Each check makes a store of its own, so no revision carries over from the one before.
    EXPECT_EQ (FavouritesStore (file).refresh(), 1);
    ASSERT_TRUE (file.replaceWithText (R"({"presets": ["A"]})"));
    EXPECT_EQ (FavouritesStore (file).refresh(), 1);
    // Valid JSON, but the root is an array and not an object, which counts as unreadable.
    ASSERT_TRUE (file.replaceWithText ("[1, 2]"));
    EXPECT_EQ (FavouritesStore (file).refresh(), 0);
}

TEST_F (FavouritesTest, AFailedWriteTakesTheChangeBackAndTheNextOneLands)
{
    // A file where the store's folder should be: every write fails.
    const auto folder = file.getParentDirectory().getChildFile ("blocked");
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    FavouritesStore store (folder.getChildFile ("favourites.json"));
    CountingListener listener;
    store.addListener (&listener);
    // Kept for comparison, so the test does not depend on which revision a store starts with at
    // such a path.
    const auto revision = store.getRevision();

    EXPECT_FALSE (store.setPresetFavourite ("B", true));
    EXPECT_EQ (compact (store.getState()["presets"]), "[]") << "the lists are the file's";
    EXPECT_EQ (store.getRevision(), revision);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_TRUE (lines().isNotEmpty()) << "the shared file reports it";

    // The same store is used on, to show that a failed write does not leave it stuck.
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_TRUE (store.setPresetFavourite ("C", true));
    // C alone: the failed B was dropped, not kept back for the next write.
    EXPECT_EQ (compact (json (store.getFile().loadFileAsString())["presets"]), R"(["C"])");
    EXPECT_EQ (store.getRevision(), revision + 1);
    store.removeListener (&listener);
}

TEST_F (FavouritesTest, AnotherInstanceHoldingTheLockPastTheTimeOutGetsNothingWritten)
{
    ASSERT_TRUE (file.replaceWithText (R"({"presets": ["A"]})"));
    FavouritesStore store (file);
    {
        // The path must be the very lock file the store waits for, or the write below would go
        // through. The inner scope ends the holder before the last write, which needs the lock.
        const ChildLockHolder holder (file.getSiblingFile ("." + SharedJsonFile::makeLockName (file) + ".lock"), 3000);
        ASSERT_TRUE (holder.isHolding());
        EXPECT_FALSE (store.setPresetFavourite ("B", true));
    }

    // The raw text is compared, since even a rewrite with the same favourites would add the
    // version and the empty lists.
    EXPECT_EQ (file.loadFileAsString(), R"({"presets": ["A"]})");
    EXPECT_EQ (compact (store.getState()["presets"]), R"(["A"])");
    EXPECT_EQ (lines(), "warning: Timed out waiting for the lock on favourites.json");
    EXPECT_TRUE (store.setPresetFavourite ("B", true));
    EXPECT_EQ (compact (onDisk()["presets"]), R"(["A", "B"])");
}

TEST_F (FavouritesTest, TheProcessSharesOneLivingStore)
{
    const ScopedStudioRoot root;
    auto first = FavouritesStore::getInstance();
    EXPECT_EQ (FavouritesStore::getInstance(), first);
    EXPECT_EQ (first->getFile(), getUserDataFolder().getChildFile ("favourites.json"));

    // A weak pointer does not keep the store alive, so it expires only if the process holds no
    // strong reference of its own.
    const std::weak_ptr<FavouritesStore> weak = first;
    first.reset();
    EXPECT_TRUE (weak.expired()) << "the store goes with its last holder";
}

TEST_F (FavouritesTest, TwoProcessesFavouritingAtOnceLoseNothing)
{
    FavouritesStore mine (file);
    CountingListener listener;
    mine.addListener (&listener);
    const auto revision = mine.refresh();

    const auto tool = findTestTool ("vardel_store_tool").getFullPathName();
    juce::ChildProcess a, b;
    // Both are started before either output is read, so that their writes overlap. Reading waits
    // for a process to end.
    ASSERT_TRUE (a.start (juce::StringArray { tool, "favourites-add", file.getFullPathName(), "a", "200" }));
    ASSERT_TRUE (b.start (juce::StringArray { tool, "favourites-add", file.getFullPathName(), "b", "200" }));
    const auto outputA = a.readAllProcessOutput(), outputB = b.readAllProcessOutput();
    ASSERT_TRUE (a.waitForProcessToFinish (60000) && a.getExitCode() == 0) << outputA;
    ASSERT_TRUE (b.waitForProcessToFinish (60000) && b.getExitCode() == 0) << outputB;

    const auto document = onDisk();
    ASSERT_TRUE (document.isObject()) << file.loadFileAsString();
    juce::StringArray names;
    // Duplicates are left out of the count, so a name stored twice cannot hide one that was lost.
    // 200 names from each process make 400.
    for (const auto& name : *document["presets"].getArray())
        names.addIfNotAlreadyThere (name.toString());
    EXPECT_EQ (names.size(), 400);

    // No refresh() comes in between, so the outside writes must be in by the time getState()
    // answers. They arrive as one change, hence a single listener call for 400 names.
    EXPECT_GT ((int) mine.getState()["revision"], revision);
    EXPECT_EQ (listener.calls, 1);
    mine.removeListener (&listener);
}
