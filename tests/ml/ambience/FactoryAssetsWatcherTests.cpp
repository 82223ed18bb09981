/*
 * Runs FactoryAssetsWatcher on a temporary folder of sound files and reads back the two files it
 * leaves: the cache of embeddings and the status with the folder's date and size. Most tests start
 * the watcher through WatcherRig, poll until the files show the expected state, then destroy the
 * watcher before comparing, so that nothing is written during the comparison. The last test starts
 * two separate processes on the same folders instead.
 */
#include "core/BoundedJson.h"
#include "ml/FactoryAssetsWatcher.h"
#include "support/AmbienceFixtures.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
    const juce::StringArray names { "AMBUrbn_Traffic", "RAIN_Rain", "WIND_Wind" };

    // The watcher is declared after the rig and so is destroyed before it, while the generator and
    // the folders it uses still exist.
    struct WatcherRig
    {
        AmbienceGeneratorRig rig;
        std::unique_ptr<FactoryAssetsWatcher> watcher;

        WatcherRig()
        {
            // The named files go into a subfolder, so the watcher finds them only by walking below
            // the top folder. With Readme.wav there are four files in the folder size but three in
            // the cache.
            rig.make (names);
            for (const auto& name : names)
                makeSparseFile (rig.sounds.getChildFile ("sub").getChildFile (name + ".wav"), AmbienceCatalogue::minimumAssetBytes);
            // Not a CatID: never embedded.
            makeSparseFile (rig.sounds.getChildFile ("Readme.wav"), AmbienceCatalogue::minimumAssetBytes);
        }

        juce::File status() const { return rig.resources.getChildFile (".ttfStatus"); }
        juce::File cache() const { return rig.resources.getChildFile (".ttfEmbCache"); }

        // Sorted, so the order of entries in the cache does not matter. Duplicates are kept, so a
        // file entered twice would fail a comparison. A document without the list gives an empty
        // result.
        juce::StringArray cachedFileNames() const
        {
            juce::StringArray cached;
            const auto document = readBoundedJsonFile (cache());
            if (const auto* list = document["FilesEmbeddings"].getArray())
                for (const auto& element : *list)
                    cached.add (juce::File (element["fileName"].toString()).getFileName());
            cached.sort (false);
            return cached;
        }

        void start (int intervalMs = 50) { watcher = std::make_unique<FactoryAssetsWatcher> (rig.sounds, intervalMs, rig.generator); }

        // Tests the predicate at once and then about every 10 ms on the calling thread. False
        // means the time ran out, so callers wrap the call in an ASSERT.
        template <typename Predicate>
        static bool waitFor (Predicate predicate, int timeoutMs = 10000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (! predicate())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;
                juce::Thread::sleep (10);
            }
            return true;
        }

        /** Marks the folder changed, as adding or removing a file does, at a time of its own. */
        void touchFolder (int secondsLater)
        {
            // Set by hand to a future time, so it differs from the recorded one even when the
            // test's steps follow each other within a moment.
            rig.sounds.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (secondsLater));
        }
    };
}

TEST (FactoryAssetsWatcher, AFirstStartEmbedsEveryListedFileAndWritesTheStatus)
{
    WatcherRig w;
    w.start();
    // The size is checked as well as the existence, because a file can be visible before its
    // content has been written.
    ASSERT_TRUE (WatcherRig::waitFor ([&] { return w.status().existsAsFile() && w.status().getSize() > 0; }));
    w.watcher.reset();

    EXPECT_EQ (w.cachedFileNames(), juce::StringArray ({ "AMBUrbn_Traffic.wav", "RAIN_Rain.wav", "WIND_Wind.wav" }));
    const auto status = readBoundedJsonFile (w.status());
    EXPECT_EQ (status["date modified"].toString(), FactoryAssetsWatcher::getFolderModificationText (w.rig.sounds));
    // Four files of equal size: the three embedded ones and Readme.wav, which counts towards the
    // size although it is not embedded.
    EXPECT_EQ (status["folder size"].toString(), juce::String (4 * AmbienceCatalogue::minimumAssetBytes));
    EXPECT_EQ (w.rig.generator->getCatalogue().getAssetTexts().size(), 3u);
}

TEST (FactoryAssetsWatcher, ARemovalTakesTheEntryOutOfTheCacheAndTheCatalogue)
{
    WatcherRig w;
    w.start();
    ASSERT_TRUE (WatcherRig::waitFor ([&] { return w.status().getSize() > 0; }));

    w.rig.sounds.getChildFile ("sub").getChildFile ("RAIN_Rain.wav").deleteFile();
    // Deleting a file in "sub" changes the time of "sub", not that of the top folder, so the top
    // folder's time is moved on separately.
    w.touchFolder (120);
    ASSERT_TRUE (WatcherRig::waitFor ([&] { return w.cachedFileNames().size() == 2; }));
    // The status from the first pass already has content, so its size says nothing here. The wait
    // is for the new total: two named files and Readme.wav make three.
    ASSERT_TRUE (WatcherRig::waitFor ([&]
    {
        return readBoundedJsonFile (w.status())["folder size"].toString() == juce::String (3 * AmbienceCatalogue::minimumAssetBytes);
    }));
    w.watcher.reset();

    EXPECT_EQ (w.cachedFileNames(), juce::StringArray ({ "AMBUrbn_Traffic.wav", "WIND_Wind.wav" }));
    // The generator no longer offers the vanished file.
    for (const auto& text : w.rig.generator->getCatalogue().getAssetTexts())
        EXPECT_FALSE (text.contains ("rain")) << text;
}

TEST (FactoryAssetsWatcher, TwoLinksToTheParentEndTheWalk)
{
    WatcherRig w;
    const auto sub = w.rig.sounds.getChildFile ("sub");
    // Both links lead back to the top, so a walk that followed them would double its paths at each
    // level: 2, 4, 8, and 1024 after ten levels. The time limit catches that growth, and the count
    // of 3 shows that no file was entered again under a linked path.
    ASSERT_EQ (::symlink (w.rig.sounds.getFullPathName().toRawUTF8(), sub.getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (w.rig.sounds.getFullPathName().toRawUTF8(), sub.getChildFile ("again").getFullPathName().toRawUTF8()), 0);

    const auto started = juce::Time::getMillisecondCounter();
    w.start();
    ASSERT_TRUE (WatcherRig::waitFor ([&] { return w.status().getSize() > 0; }, 20000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
    w.watcher.reset();
    EXPECT_EQ (w.cachedFileNames().size(), 3);
}

TEST (FactoryAssetsWatcher, WithoutAModelNothingIsTouched)
{
    WatcherRig w;
    w.rig.resources.getChildFile (".ttpmodel").deleteFile();
    w.start();
    // Absence cannot be polled for, so the test allows a fixed time, enough for several checks at
    // the 50 ms interval.
    juce::Thread::sleep (300);
    w.watcher.reset();
    EXPECT_FALSE (w.status().exists());
    EXPECT_FALSE (w.cache().exists());
}

// The rebuild waits for the generator's lock (a generation holds it through a whole exchange)
// in short tries: an exit request ends the wait, and the thread is never killed.
TEST (FactoryAssetsWatcher, DestroyedWhileItsRebuildWaitsForAGeneration)
{
    WatcherRig w;
    std::atomic<bool> holding { false }, release { false };
    // Stands in for a long generation by holding the generator's lock on another thread. The test
    // waits for holding before it starts the watcher, so the rebuild is sure to meet a lock
    // already taken.
    auto holder = std::thread ([&]
    {
        const juce::ScopedLock scope (w.rig.generator->lock);
        holding = true;
        while (! release)
            juce::Thread::sleep (5);
    });
    ASSERT_TRUE (WatcherRig::waitFor ([&] { return holding.load(); }));

    w.start();
    juce::Thread::sleep (300);
    const auto started = juce::Time::getMillisecondCounter();
    w.watcher.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);

    // Set only after the reset has been timed, so the watcher cannot have finished by getting the
    // lock. The holder must be joined before the rig, which owns the generator, goes away.
    release = true;
    holder.join();
    EXPECT_FALSE (w.status().exists());   // the failed update leaves no status behind
}

// Two instances on one data root check one at a time, so each file is embedded by one of them.
TEST (FactoryAssetsWatcher, TwoProcessesEmbedEachFileOnce)
{
    ScopedStudioRoot root;
    const auto resources = root.getRoot().getChildFile ("ttpResources");
    const auto sounds = root.getRoot().getChildFile ("Factory Assets");
    const auto go = root.getRoot().getChildFile ("go");
    resources.createDirectory();
    // The watcher does nothing without this file, as WithoutAModelNothingIsTouched shows, so the
    // processes need one in their shared folder.
    resources.getChildFile (".ttpmodel").replaceWithText ("model");
    for (const auto& name : names)
        makeSparseFile (sounds.getChildFile ("sub").getChildFile (name + ".wav"), AmbienceCatalogue::minimumAssetBytes);

    // Both processes get the same resources, sounds and go file, followed by the asset names. The
    // path of the go file is passed before the file exists.
    juce::StringArray arguments { findTestTool ("vardel_store_tool").getFullPathName(), "watch-embeds", resources.getFullPathName(),
                                  sounds.getFullPathName(), go.getFullPathName() };
    arguments.addArray (names);
    juce::ChildProcess first, second;
    ASSERT_TRUE (first.start (arguments));
    ASSERT_TRUE (second.start (arguments));
    // Both have loaded before either starts watching.
    juce::Thread::sleep (500);
    // Its appearance is the common starting signal, so that the two watchers compete for the same
    // files.
    go.create();

    int embedded = 0;
    juce::String outputs;
    for (auto* process : { &first, &second })
    {
        // Output is read to its end before the wait, since a child blocked on a full pipe would
        // not finish.
        const auto output = process->readAllProcessOutput();
        ASSERT_TRUE (process->waitForProcessToFinish (60000));
        EXPECT_EQ (process->getExitCode(), 0u) << output;
        // The count is the last line (log lines may come before it).
        embedded += juce::StringArray::fromLines (output.trim()).strings.getLast().getIntValue();
        outputs << output;
    }

    // The split between the processes is left open: 3 and 0 pass as well as 2 and 1. A sum above 3
    // would mean that a file was embedded twice.
    EXPECT_EQ (embedded, names.size()) << outputs;
    juce::StringArray cached;
    const auto cache = readBoundedJsonFile (resources.getChildFile (".ttfEmbCache"));
    if (const auto* list = cache["FilesEmbeddings"].getArray())
        for (const auto& element : *list)
            cached.add (juce::File (element["fileName"].toString()).getFileName());
    cached.sort (false);
    EXPECT_EQ (cached, juce::StringArray ({ "AMBUrbn_Traffic.wav", "RAIN_Rain.wav", "WIND_Wind.wav" }));
    // Three sizes here and not four, because this folder has no Readme.wav.
    EXPECT_EQ (readBoundedJsonFile (resources.getChildFile (".ttfStatus"))["folder size"].toString(),
               juce::String (3 * AmbienceCatalogue::minimumAssetBytes));
}
