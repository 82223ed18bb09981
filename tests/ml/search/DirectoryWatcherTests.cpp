/*
 * Runs DirectoryWatcher over real folders with a TextToPreset behind it and judges it from
 * outside, by the files it writes and by how often the embedder was called. The usual course is to
 * add presets, move the folder time on, start a watcher and poll until the status or cache file
 * shows the expected state. SlowEmbedder reports into a counter owned by the fixture, which the
 * test reads while background threads raise it. A separate test covers the text form of
 * modification times.
 */
#include "ml/search/DirectoryWatcher.h"

#include "ml/search/ModificationText.h"
#include "ml/search/SearchTestSupport.h"
#include "support/FileChecks.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vardel::test;
using vardel::ml::DirectoryWatcher;
using vardel::ml::TextToPreset;

namespace
{
// In milliseconds. The fixed sleeps below are multiples of it, so they still span several checks
// if it is changed.
constexpr int interval = 100;

/** The hashing embedder, slowed down so that a rebuild can be caught half-way. */
struct SlowEmbedder final : vardel::ml::TextEmbedder
{
    SlowEmbedder (int msToUse, std::atomic<int>& counter) : ms (msToUse), count (counter) {}
    std::vector<float> embed (std::string text) override
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        // Raised after the sleep, so the counter shows embeddings that have run their full time,
        // not ones just begun.
        ++count;
        return HashingEmbedder::vectorOf (text);
    }
    int getDimension() const override { return HashingEmbedder::dimension; }
    // The same stamp each time, so a cache written through one index matches the encoder of the
    // next.
    vardel::ml::EncoderStamp getModelStamp() const override { return { HashingEmbedder::dimension, 1234, 5678 }; }

    int ms;
    // Refers to the fixture's counter, which has to outlive every index; atomic because other
    // threads raise it while the test reads.
    std::atomic<int>& count;
};

struct WatcherFixture : ::testing::Test
{
    ScopedStudioRoot root;
    juce::File resources = root.getRoot().getChildFile ("ttpResources");
    juce::File presets = root.getRoot().getChildFile ("Presets/main");
    std::atomic<int> embedCount { 0 };
    std::atomic<int>* embeds = &embedCount;
    juce::int64 folderSecond = 1700000000;

    TextToPreset::Files files() const
    {
        return { resources.getChildFile (".ttpEmbCache"), resources.getChildFile (".ttpStatus"), resources.getChildFile (".ttpmodel"), 2000 };
    }

    void installModel() { writeRawFile (files().model, "model"); }

    // Each call gives a new index, so successive watchers in a test share state only through the
    // files on disk.
    std::shared_ptr<TextToPreset> makeIndex (int embedMs = 0)
    {
        return std::make_shared<TextToPreset> (std::make_unique<SlowEmbedder> (embedMs, embedCount), files());
    }

    void addPreset (const juce::String& name)
    {
        writeRawFile (presets.getChildFile (name), "<?xml version=\"1.0\"?>\n<PLUGIN><VWIDGETS/></PLUGIN>\n");
    }

    // Folder times are whole seconds in the status text: move the folder on by one each time.
    void touchFolder()
    {
        // The counter is in seconds and juce::Time takes milliseconds, so the first call sets
        // 1700000001000. Call this after adding or deleting presets, since those changes set the
        // folder's time themselves.
        ASSERT_TRUE (presets.setLastModificationTime (juce::Time (++folderSecond * 1000)));
    }

    // Reads the file, not the index. A missing or unparsable cache gives an empty list, so this
    // can be polled while a watcher is at work. The order is that of the file, which the list
    // comparisons therefore check too.
    juce::StringArray cachedNames() const
    {
        juce::StringArray names;
        const auto document = juce::JSON::parse (files().cache.loadFileAsString());
        if (const auto* list = document["PresetsTagEmbeddings"].getArray())
            for (const auto& e : *list)
                names.add (e["presetName"].toString());
        return names;
    }

    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
        {
            if (condition())
                return true;
            juce::Thread::sleep (10);
        }
        // One last look, so that a condition met during the final sleep still counts.
        return condition();
    }
};
}

TEST (ModificationText, TwelveHourClockWithoutLeadingZero)
{
    // juce::Time counts months from 0, so 11 is December. Hour 0 becomes 12am, 12 stays 12pm and
    // 13 becomes 1pm; minutes and seconds keep their leading zeros.
    EXPECT_EQ (vardel::ml::toModificationText (juce::Time (2026, 11, 9, 0, 5, 9)), "9 Dec 2026 12:05:09am");
    EXPECT_EQ (vardel::ml::toModificationText (juce::Time (2026, 0, 19, 12, 0, 0)), "19 Jan 2026 12:00:00pm");
    EXPECT_EQ (vardel::ml::toModificationText (juce::Time (2026, 6, 1, 13, 7, 0)), "1 Jul 2026 1:07:00pm");
}

TEST_F (WatcherFixture, NewPresetsAreCachedAndTheStatusRecordsTheFolderTime)
{
    installModel();
    addPreset ("a.vsp");
    addPreset ("sub/b.vsp");
    addPreset ("c.VSP");
    touchFolder();

    auto watcher = std::make_unique<DirectoryWatcher> (presets.getFullPathName(), interval, makeIndex());
    // The status file serves as the sign that the rebuild is complete, so the watcher has to write
    // it after the cache.
    ASSERT_TRUE (waitFor ([this] { return files().status.existsAsFile(); }));
    // Subfolders are searched but the stored name drops the folder, and c.VSP is left out because
    // the extension is matched by case.
    EXPECT_EQ (cachedNames(), juce::StringArray ({ "a.vsp", "b.vsp" }));
    EXPECT_EQ (juce::JSON::parse (files().status.loadFileAsString())["date modified"].toString(), vardel::ml::getModificationText (presets));

    // A new preset with a new folder time, within one interval or so.
    addPreset ("d.vsp");
    touchFolder();
    ASSERT_TRUE (waitFor ([this] { return cachedNames().contains ("d.vsp"); }, 4 * interval));
    // Two from the first build plus d.vsp: presets already in the cache are not embedded again.
    EXPECT_EQ (embeds->load(), 3);

    // A deleted preset keeps its entry; a deleted cache is rebuilt from the presets there are.
    presets.getChildFile ("a.vsp").deleteFile();
    touchFolder();
    // That nothing changes cannot be polled for, so this waits long enough for several checks.
    juce::Thread::sleep (3 * interval);
    EXPECT_TRUE (cachedNames().contains ("a.vsp"));
    // The folder time is not moved here; the missing cache alone must set off the rebuild.
    ASSERT_TRUE (files().cache.deleteFile());
    ASSERT_TRUE (waitFor ([this] { return files().cache.existsAsFile(); }));
    // Stops the watcher first, so nothing is being written while the names and leftover temporary
    // files are checked.
    watcher.reset();
    EXPECT_EQ (cachedNames(), juce::StringArray ({ "b.vsp", "d.vsp" }));
    EXPECT_TRUE (findTemporaryFiles (resources).isEmpty());
}

TEST_F (WatcherFixture, WithoutAModelNothingIsTouched)
{
    addPreset ("a.vsp");
    {
        DirectoryWatcher watcher (presets.getFullPathName(), interval, makeIndex());
        juce::Thread::sleep (5 * interval);
    }
    EXPECT_FALSE (resources.exists());
    EXPECT_EQ (embeds->load(), 0);
}

TEST_F (WatcherFixture, AnUnreadablePresetIsRetriedOnceThenLeftOut)
{
    installModel();
    for (const auto* name : { "a.vsp", "c.vsp", "e.vsp" })
        addPreset (name);
    writeRawFile (presets.getChildFile ("b.vsp"), "<PLUGIN><unclosed>");
    touchFolder();

    DirectoryWatcher watcher (presets.getFullPathName(), interval, makeIndex());
    ASSERT_TRUE (waitFor ([this] { return files().status.existsAsFile(); }));
    EXPECT_EQ (cachedNames(), juce::StringArray ({ "a.vsp", "c.vsp", "e.vsp" }));

    // Every good preset was embedded once, and nothing runs again while the folder stays.
    EXPECT_EQ (embeds->load(), 3);
    juce::Thread::sleep (5 * interval);
    EXPECT_EQ (embeds->load(), 3);

    // Once it is repaired (a new stamp), it joins.
    addPreset ("b.vsp");
    touchFolder();
    ASSERT_TRUE (waitFor ([this] { return cachedNames().contains ("b.vsp"); }));
    // Only the repaired preset is embedded: 3 + 1.
    EXPECT_EQ (embeds->load(), 4);
}

TEST_F (WatcherFixture, DestroyedMidRebuildLeavesTheCacheAsItWas)
{
    installModel();
    addPreset ("first.vsp");
    touchFolder();
    {
        DirectoryWatcher watcher (presets.getFullPathName(), interval, makeIndex());
        ASSERT_TRUE (waitFor ([this] { return files().status.existsAsFile(); }));
    }
    const auto before = bytesOf (files().cache);

    // At 20 ms each, embedding these one after another takes about 6 s, far longer than the test
    // lets the watcher live.
    for (int i = 0; i < 300; ++i)
        addPreset ("p" + juce::String (i) + ".vsp");
    touchFolder();

    auto index = makeIndex (20);
    auto* counter = embeds;
    auto watcher = std::make_unique<DirectoryWatcher> (presets.getFullPathName(), interval, index);
    // Gives up the test's own share, so that it does not keep the index alive when the watcher
    // goes.
    index.reset();
    // The counter was not reset, so one of these five calls is first.vsp from the earlier run.
    ASSERT_TRUE (waitFor ([counter] { return counter->load() >= 5; }));

    const auto start = juce::Time::getMillisecondCounter();
    watcher.reset();
    // Well under the time the remaining presets would need, so the destructor must break off the
    // rebuild and not wait for it.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);

    EXPECT_EQ (bytesOf (files().cache), before);
    EXPECT_TRUE (findTemporaryFiles (resources).isEmpty());
}

TEST_F (WatcherFixture, ConcurrencyOfLoadRebuildAndDestruction)
{
    installModel();
    for (int i = 0; i < 20; ++i)
        addPreset ("p" + juce::String (i) + ".vsp");
    touchFolder();
    {
        DirectoryWatcher watcher (presets.getFullPathName(), interval, makeIndex());
        ASSERT_TRUE (waitFor ([this] { return files().status.existsAsFile(); }));
    }

    // The index loads the cache on its thread while the watcher rebuilds on its own.
    for (int round = 0; round < 5; ++round)
    {
        addPreset ("new" + juce::String (round) + ".vsp");
        touchFolder();
        DirectoryWatcher watcher (presets.getFullPathName(), interval, makeIndex (round));
        // Sleeps of 0, 30, 60, 90 and 120 ms make the destructor strike at different stages, from
        // before the first interval to just after it.
        juce::Thread::sleep (round * 30);
    }

    DirectoryWatcher watcher (presets.getFullPathName(), interval, makeIndex());
    ASSERT_TRUE (waitFor ([this] { return cachedNames().contains ("new4.vsp"); }));
    // The 20 first presets and 5 new ones: rounds cut short must neither lose a name nor enter one
    // twice.
    EXPECT_EQ (cachedNames().size(), 25);
}
