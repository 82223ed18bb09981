#include "library/MissingAssetsWindow.h"

#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    juce::File makeTree (int files)
    {
        const auto folder = juce::File::createTempFile ("concurrent-search");
        for (int i = 0; i < files; ++i)
        {
            const auto file = folder.getChildFile ("d" + juce::String (i % 40) + "/f" + juce::String (i) + ".wav");
            file.getParentDirectory().createDirectory();
            file.create();
        }
        return folder;
    }

    /** The threads of this process named as the search names its thread (cut to 15 characters). */
    int countSearchThreads()
    {
        int count = 0;
        for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            count += task.getFile().getChildFile ("comm").loadFileAsString().startsWith ("Missing samples") ? 1 : 0;
        return count;
    }
}

TEST (MissingSamplesSearchConcurrency, AWindowDestroyedWhileItsSearchPostsDropsTheMessages)
{
    ScopedStudioRoot root;
    const auto folder = makeTree (4000);

    for (int round = 0; round < 5; ++round)
    {
        auto window = std::make_unique<MissingAssetsWindow> ("/gone/f7.wav\n/gone/none.wav", missing_volumes::MountTables { "", "" });
        window->setSize (560, 300);
        window->startSearch (folder);
        pumpMessagesUntil ([] { return false; }, round * 3);
        window.reset();   // hands the search to StoppedSearches without waiting
        pumpMessagesUntil ([] { return false; }, 20);
    }

    // Late progress and result messages find no window.
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_GE (StoppedSearches::getInstance().getHeldCount(), 1);
    folder.deleteRecursively();
}

TEST (MissingSamplesSearchConcurrency, StoppedSearchesEndTheirThreadsWhenDeleted)
{
    const auto folder = makeTree (2000);
    MissingAssetsWindow window ("/gone/f1.wav", missing_volumes::MountTables { "", "" });
    window.setSize (560, 300);

    for (int i = 0; i < 3; ++i)
    {
        window.startSearch (folder);
        window.cancelSearch();
    }
    EXPECT_GE (StoppedSearches::getInstance().getHeldCount(), 1);

    // A new search starts at once beside the stopped ones.
    window.startSearch (folder);
    EXPECT_TRUE (window.isSearching());
    window.stopSearch();

    // What JUCE's shut-down does: every held thread has ended once the registry is gone.
    delete &StoppedSearches::getInstance();
    EXPECT_EQ (countSearchThreads(), 0);
    folder.deleteRecursively();
}
