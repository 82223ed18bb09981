/*
 * Covers what the user meets when a preset's samples are missing: the window's wording and
 * buttons, the grouping by folder, the detection of disconnected drives, and the search that
 * relinks what it finds. Mount tables are passed in as text, so the drives of the machine running
 * the tests don't enter the window's wording. A search runs on a thread: tests start it through
 * the window, pump messages until it is over and read the outcome from the status text. The
 * recheck callback plays the reloaded preset and returns the paths still missing, an empty text
 * meaning none.
 */
#include "library/MissingAssetsWindow.h"
#include "library/MissingSamplesSearch.h"

#include "core/DataFolders.h"
#include "core/SampleRelinks.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vardel::test;
using missing_volumes::MountTables;

namespace
{
    // Only the root is mounted here, so a path under /media or /mnt counts as lying on a drive
    // that is not connected.
    const juce::String mountinfoHeader = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

    // The first text is the fstab, here empty, and the second the mountinfo.
    MountTables noVolumes() { return { "", mountinfoHeader }; }

    juce::File makeFile (const juce::File& file)
    {
        // Creates the parents too, so that a test can name a deep path in one go. The search goes
        // by name, so the content does not matter.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        return file;
    }

    /** A library root in the studio root with a "Factory Assets" folder, set as the location. */
    juce::File makeLibrary (const ScopedStudioRoot& root)
    {
        const auto library = root.getRoot().getChildFile ("Library");
        library.getChildFile ("Factory Assets").createDirectory();
        getSamplesPathFile().getParentDirectory().createDirectory();
        // The stored location is the folder above "Factory Assets", not that folder itself.
        getSamplesPathFile().replaceWithText (library.getFullPathName());
        return library;
    }
}

TEST (MissingAssets, Paragraphs)
{
    ScopedStudioRoot root;
    const auto library = makeLibrary (root);
    const auto lib = library.getFullPathName() + "/Factory Assets/DIZadozed/";

    struct Case { juce::String list; MountTables tables; bool libraryInPlace; const char* paragraph; bool locate; bool locateLibrary; };
    // Counts are of distinct, non-blank paths: the last row lists one file twice plus a blank line
    // and comes to 1. In the first row 2 of the 3 lie in the library, so both pieces of advice
    // appear. The fourth has nothing but a library sound, so the plain Locate button gives way to
    // the one for the library folder.
    const std::vector<Case> cases {
        { "/home/ann/Samples/kick.wav\n" + lib + "a.wav\n" + lib + "b.wav", noVolumes(), true,
          "This preset loaded, but 3 of its samples couldn't be found. If they've moved, use Locate... to search a folder for them. "
          "2 of these are Vardel Studio library sounds that aren't installed. Install them from the Content Library.", true, false },
        { "/media/ann/Drums/kick.wav\n/media/ann/Drums/snare.wav", noVolumes(), true,
          "This preset loaded, but 2 of its samples couldn't be found. The drive \"/media/ann/Drums\" isn't connected. "
          "Reconnect it and load the preset again, or use Locate... if the samples have moved.", true, false },
        { "/run/user/1000/gvfs/smb-share:server=nas,share=fx/a.wav\n/mnt/archive/b.wav", noVolumes(), true,
          "This preset loaded, but 2 of its samples couldn't be found. The drives \"/run/user/1000/gvfs/smb-share:server=nas,share=fx\", "
          "\"/mnt/archive\" aren't connected. Reconnect them and load the preset again, or use Locate... if the samples have moved.", true, false },
        { lib + "a.wav", noVolumes(), false,
          "This preset loaded, but 1 of its samples couldn't be found. It's a Vardel Studio library sound, and the library isn't at its "
          "set location. Use Locate Library Folder... to restore all library sounds at once.", false, true },
        { "/home/ann/a.wav\n/home/ann/a.wav\n  \n", noVolumes(), true,
          "This preset loaded, but 1 of its samples couldn't be found. If they've moved, use Locate... to search a folder for them.", true, false },
    };

    for (const auto& c : cases)
    {
        // The folder is not put back afterwards, so the rows depend on their order: one that needs
        // the library in place has to come before the row that deletes it. The window is built
        // after this step, as its text reflects the state found then.
        if (! c.libraryInPlace)
            library.getChildFile ("Factory Assets").deleteRecursively();

        MissingAssetsWindow window (c.list, c.tables);
        EXPECT_EQ (window.getMessage(), c.paragraph);
        EXPECT_EQ (window.getLocateButton().isVisible(), c.locate) << c.paragraph;
        EXPECT_EQ (window.getLocateLibraryButton().isVisible(), c.locateLibrary) << c.paragraph;
    }
}

TEST (MissingAssets, GroupsByFolderInOrderOfFirstAppearance)
{
    MissingAssetsWindow window ("/a/x.wav\n/b/y.wav\n/a/z.wav\nloose.wav\n/top.wav", noVolumes());
    const auto& groups = window.getGroups();
    // Five paths make four groups: both files of /a join although /b comes between them. A bare
    // name has no folder and becomes its own heading, and a file directly in the root goes under
    // "/".
    ASSERT_EQ (groups.size(), 4u);
    EXPECT_EQ (groups[0].folder, "/a");
    EXPECT_EQ (groups[0].files, juce::StringArray ({ "x.wav", "z.wav" }));
    EXPECT_EQ (groups[1].folder, "/b");
    EXPECT_EQ (groups[2].folder, "loose.wav");
    EXPECT_EQ (groups[3].folder, "/");
    EXPECT_EQ (groups[3].files, juce::StringArray ({ "top.wav" }));
    // 24, then 22 for each line, then a gap of 10 between groups. /a has a heading and two files,
    // the other three groups count two lines each: 24 + 66 + 132 + 30 = 252.
    EXPECT_EQ (window.getFileList().getIdealHeight(), 24 + 22 * 3 + 22 * 2 + 22 * 2 + 22 * 2 + 3 * 10);
}

TEST (MissingAssets, VolumesFromTheMountTables)
{
    const auto temp = juce::File::createTempFile ("volumes");
    const auto share = temp.getChildFile ("run/user/1000/gvfs/smb-share:server=nas,share=fx");
    share.createDirectory();

    // fstab writes a space as \040, so the mount point has to be decoded before it can match
    // "/home/ann/NAS Music".
    const juce::String fstab = "# comment\nUUID=1 / ext4 defaults 0 1\n//nas/music /home/ann/NAS\\040Music cifs noauto 0 0\n/dev/sdb1 /srv/data ext4 defaults 0 2\n";
    // The fifth field of a mountinfo line is the mount point. The NAS share is listed in the fstab
    // alone and so counts as disconnected, while /srv/data is in both.
    const juce::String mountinfo = mountinfoHeader
                                 + "40 22 8:17 / /media/ann/Mounted rw - ext4 /dev/sdb1 rw\n"
                                 + "41 22 8:18 / /mnt/archive rw - ext4 /dev/sdc1 rw\n"
                                 + "42 22 8:19 / /srv/data rw - ext4 /dev/sdb1 rw\n";
    const MountTables tables { fstab, mountinfo };

    struct Case { juce::String path; juce::String volume; bool disconnected; };
    const std::vector<Case> cases {
        { "/media/ann/Gone/kick.wav", "/media/ann/Gone", true },             // udisks folder gone
        { "/run/media/ann/Left/kick.wav", "/run/media/ann/Left", true },     // a leftover folder, nothing mounted
        { "/media/ann/Mounted/sub/kick.wav", "/media/ann/Mounted", false },
        { "/mnt/archive/kick.wav", "/mnt/archive", false },
        { "/mnt/offline/kick.wav", "/mnt/offline", true },
        { "/home/ann/NAS Music/kick.wav", "/home/ann/NAS Music", true },    // an fstab share in the home folder
        { "/srv/data/kick.wav", "/srv/data", false },
        { "/home/ann/Samples/kick.wav", "", false },                         // a plain home path
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (missing_volumes::findVolume (c.path, tables), c.volume) << c.path;
        // A path on no volume gives an empty name. The extra isNotEmpty() makes such a row come
        // out as not disconnected whatever contains() says about an empty string.
        EXPECT_EQ (missing_volumes::findDisconnectedVolumes ({ c.path }, tables).contains (c.volume) && c.volume.isNotEmpty(), c.disconnected) << c.path;
    }

    // A network share counts as connected while its folder exists.
    const auto sharePath = share.getFullPathName();
    EXPECT_TRUE (missing_volumes::findDisconnectedVolumes ({ sharePath + "/a.wav" }, tables).isEmpty());
    EXPECT_EQ (missing_volumes::findDisconnectedVolumes ({ "/run/user/1000/gvfs/smb-share:server=gone,share=x/a.wav" }, tables),
               juce::StringArray ({ "/run/user/1000/gvfs/smb-share:server=gone,share=x" }));
    temp.deleteRecursively();
}

TEST (MissingAssets, LongFolderLabelsKeepTheirEnd)
{
    const juce::Font font (13.0f);
    const juce::String folder = "/home/ann/Projects/Film/Reel 4/Sound Design/Impacts/Metal";
    EXPECT_EQ (MissingAssetsWindow::fitFolderLabel (folder, font, 2000.0f), folder);

    // Half of the full width forces a cut, whereas the 2000 above leaves the label whole.
    const auto width = font.getStringWidthFloat (folder) / 2.0f;
    const auto label = MissingAssetsWindow::fitFolderLabel (folder, font, width);
    EXPECT_TRUE (label.startsWith (juce::String::charToString ((juce::juce_wchar) 0x2026))) << label;
    EXPECT_TRUE (folder.endsWith (label.substring (1))) << label;
    EXPECT_LE (font.getStringWidthFloat (label), width);
    // One character more would not fit.
    const auto longer = juce::String::charToString ((juce::juce_wchar) 0x2026) + folder.substring (folder.length() - label.length());
    // With N characters kept, the label is N + 1 long because of its ellipsis. Taking that length
    // from the folder's end therefore yields N + 1 characters, one more than the label shows.
    EXPECT_GT (font.getStringWidthFloat (longer), width);
}

TEST (MissingAssets, LibraryFolderChoices)
{
    ScopedStudioRoot root;
    const auto library = root.getRoot().getChildFile ("Moved Library");
    library.getChildFile ("Factory Assets/DIZadozed").createDirectory();
    const auto lib = root.getRoot().getChildFile ("Old/Factory Assets/DIZadozed/a.wav").getFullPathName();

    getSamplesPathFile().getParentDirectory().createDirectory();
    // "Old" is never created, so the library is missing from its set location and the sample from
    // its path.
    getSamplesPathFile().replaceWithText (root.getRoot().getChildFile ("Old").getFullPathName());
    MissingAssetsWindow window (lib, noVolumes());
    window.setSize (560, 400);
    window.setVisible (true);
    // The answer depends on the flag. The final check can find "/still/missing.wav" only if the
    // window passed true after changing the location; false would have reported that nothing is
    // missing.
    window.onRecheck = [] (bool changed) { return std::optional<juce::String> (changed ? "/still/missing.wav" : ""); };

    // This folder holds no "Factory Assets", so the window explains the choice as a warning.
    window.applyLibraryFolder (root.getRoot().getChildFile ("Elsewhere"));
    EXPECT_TRUE (window.isStatusWarning());
    EXPECT_EQ (window.getStatus(), "That folder doesn't contain the Vardel Studio library. Choose the folder that contains 'Factory Assets', "
                                   "or the 'Factory Assets' folder itself.");

    // The "Factory Assets" folder itself: its parent becomes the root.
    window.applyLibraryFolder (library.getChildFile ("Factory Assets"));
    EXPECT_EQ (readSamplesPath(), library.getFullPathName());
    EXPECT_EQ (window.getStatus(), "Library location set to " + library.getFullPathName() + ".");
    EXPECT_FALSE (window.isStatusWarning());
    EXPECT_EQ (window.getMissing(), juce::StringArray ({ "/still/missing.wav" }));
}

TEST (MissingAssets, KeysCloseTheWindowAndStopTheSearch)
{
    const auto folder = juce::File::createTempFile ("search");
    // Gives the search some work, as it should still be going when the keys are pressed.
    for (int i = 0; i < 200; ++i)
        makeFile (folder.getChildFile ("d" + juce::String (i % 20) + "/f" + juce::String (i) + ".wav"));

    MissingAssetsWindow window ("/gone/kick.wav", noVolumes());
    window.setSize (560, 300);
    window.setVisible (true);
    window.startSearch (folder);
    EXPECT_TRUE (window.isSearching());
    // The same button starts and cancels, so its text has to follow the state of the search.
    EXPECT_EQ (window.getLocateButton().getButtonText(), "Cancel Search");

    // A letter and Shift+Escape are returned as unused; Escape without modifiers is the key that
    // both stops the search and hides the window.
    EXPECT_FALSE (window.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window.isSearching());
    EXPECT_FALSE (window.isVisible());
    folder.deleteRecursively();
}

//==============================================================================
namespace
{
    // The studio root is a member, so it is in place before SetUp() and lasts beyond TearDown().
    // Relinks and settings written by a search fall within its lifetime.
    struct Search : ::testing::Test
    {
        void SetUp() override { folder = juce::File::createTempFile ("samples"); }
        void TearDown() override { folder.deleteRecursively(); }

        std::unique_ptr<MissingAssetsWindow> open (const juce::String& list)
        {
            auto window = std::make_unique<MissingAssetsWindow> (list, noVolumes());
            window->setSize (560, 400);
            // Shown from the start, so that isVisible() turning false tells a test that the window
            // closed itself.
            window->setVisible (true);
            return window;
        }

        static void waitForResult (MissingAssetsWindow& window)
        {
            // Pumps messages instead of sleeping, since the window learns of the result through
            // the loop. A timeout is not reported here; the checks after the call have to reveal
            // it.
            pumpMessagesUntil ([&] { return ! window.isSearching(); }, 10000);
        }

        ScopedStudioRoot root;
        juce::File folder;
    };
}

TEST_F (Search, FindsAMovedSampleWithoutRegardToCaseAndRelinksIt)
{
    // Two levels down and in lower case, while the missing path ends in "Kick.WAV".
    const auto moved = makeFile (folder.getChildFile ("sub/sub/kick.wav"));
    makeFile (folder.getChildFile ("other/snare.wav"));
    auto window = open ("/gone/Drums/Kick.WAV");

    // The preset reloaded with the relink finds everything.
    window->onRecheck = [] (bool) { return std::optional<juce::String> (juce::String()); };
    window->startSearch (folder);
    waitForResult (*window);

    EXPECT_FALSE (window->isVisible());
    // With nothing left missing the window closes without writing a result, so the text from the
    // start of the search remains.
    EXPECT_EQ (window->getStatus(), "Searching " + folder.getFullPathName() + "...");
    const auto relinks = SampleRelinks::getInstance().getRelinks();
    ASSERT_FALSE (relinks.empty());
    // Checks that the saved relinks mention "sub", the folder in which the sample was found,
    // without tying the test to the file's format.
    EXPECT_TRUE (SampleRelinks::getDefaultFile().loadFileAsString().contains (moved.getParentDirectory().getFileName()))
        << SampleRelinks::getDefaultFile().loadFileAsString();
}

TEST_F (Search, PartialAndEmptyResults)
{
    makeFile (folder.getChildFile ("Drums/one.wav"));
    makeFile (folder.getChildFile ("Drums/two.wav"));
    auto window = open ("/gone/Drums/one.wav\n/gone/Drums/two.wav\n/gone/Drums/three.wav");
    // Gives the same answer whatever the search found. Three paths were missing before and one is
    // afterwards, which makes "2 of 3".
    window->onRecheck = [] (bool) { return std::optional<juce::String> ("/gone/Drums/three.wav"); };

    window->startSearch (folder);
    waitForResult (*window);
    EXPECT_EQ (window->getStatus(), "Found 2 of 3 in " + folder.getFullPathName() + ". 1 is still missing.");
    EXPECT_TRUE (window->isStatusWarning());
    EXPECT_TRUE (window->isVisible());

    // The second search starts from the list left by the recheck, which is three.wav alone. No
    // such file exists in the folder, so the text says none and not "0 of 1".
    window->startSearch (folder);
    waitForResult (*window);
    EXPECT_EQ (window->getStatus(), "None of the missing samples were found in " + folder.getFullPathName() + ".");
    EXPECT_TRUE (window->isStatusWarning());
}

TEST (SearchWalk, StopsEarlyOnlyWhenItMeetsOneFileMoreThanTheLimit)
{
    const auto folder = juce::File::createTempFile ("limit");
    for (int i = 0; i < 30; ++i)
        makeFile (folder.getChildFile ("d" + juce::String (i % 3) + "/f" + juce::String (i)));

    struct Case { int limit; bool early; int checked; };
    // There are 30 files. A limit of 30 is met exactly and the walk is complete; with 29 the
    // thirtieth file ends it and is not counted; with 31 the walk runs out of files first.
    for (const auto& c : { Case { 30, false, 30 }, Case { 29, true, 29 }, Case { 31, false, 30 } })
    {
        const auto outcome = missing_samples_search::walk (folder.getFullPathName(), { "f1" }, {}, {}, 100, c.limit);
        EXPECT_EQ (outcome.stoppedEarly, c.early) << c.limit;
        EXPECT_EQ (outcome.filesChecked, c.checked) << c.limit;
    }
    folder.deleteRecursively();
}

TEST (SearchWalk, HiddenEntriesLinksAndLoops)
{
    const auto folder = juce::File::createTempFile ("walk");
    makeFile (folder.getChildFile ("a/kick.wav"));
    makeFile (folder.getChildFile (".hidden/kick.wav"));
    makeFile (folder.getChildFile ("a/.kick.wav"));
    const auto outside = juce::File::createTempFile ("outside");
    makeFile (outside.getChildFile ("kick.wav"));
    folder.getChildFile ("b").createDirectory();
    // createSymbolicLink() is called on the target and given the place of the link, so b/kick.wav
    // points to a/kick.wav. The two links after it point to folders, one outside the tree and one
    // back to its top.
    folder.getChildFile ("a/kick.wav").createSymbolicLink (folder.getChildFile ("b/kick.wav"), true);
    outside.createSymbolicLink (folder.getChildFile ("toOutside"), true);
    folder.createSymbolicLink (folder.getChildFile ("a/loop"), true);

    const auto outcome = missing_samples_search::walk (folder.getFullPathName(), { "kick.wav" }, {}, {});
    juce::StringArray found (outcome.found);
    // The order of a walk depends on how the folders are listed, so the paths are sorted before
    // the comparison.
    found.sort (false);
    // A link to a file counts under its own path, hence two results. Links to folders are not
    // entered, which keeps the outside file out and the loop from going round, and names that
    // begin with a dot are skipped.
    juce::StringArray expected;
    expected.add (folder.getChildFile ("a/kick.wav").getFullPathName());
    expected.add (folder.getChildFile ("b/kick.wav").getFullPathName());
    EXPECT_EQ (found, expected);
    EXPECT_FALSE (outcome.stoppedEarly);
    folder.deleteRecursively();
    outside.deleteRecursively();
}

TEST_F (Search, AFolderOfExactlyTheLimitIsCompleteAndOneFileMoreStopsEarly)
{
    // 200 folders of 1,000 empty files.
    for (int d = 0; d < 200; ++d)
    {
        const auto sub = folder.getChildFile ("d" + juce::String (d));
        sub.createDirectory();
        for (int f = 0; f < 1000; ++f)
        {
            // Plain system calls, as 200,000 files are needed and empty ones will do. Each
            // descriptor is closed at once, or the process would run out of them.
            const int fd = ::open ((sub.getFullPathName() + "/f" + juce::String (f)).toRawUTF8(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE (fd, 0);
            ::close (fd);
        }
    }
    // Ties the loops above to the constant: if the limit changes, the number of files made here
    // has to change with it.
    ASSERT_EQ (missing_samples_search::fileLimit, 200 * 1000);
    auto window = open ("/gone/kick.wav");
    const auto none = "None of the missing samples were found in " + folder.getFullPathName() + ".";

    window->startSearch (folder);
    waitForResult (*window);
    EXPECT_EQ (window->getStatus(), none);

    // File number 200,001. It is not the missing sample, so the text begins as before and gains
    // the hint about the early stop.
    makeFile (folder.getChildFile ("d0/one more.wav"));
    window->startSearch (folder);
    waitForResult (*window);
    EXPECT_EQ (window->getStatus(), none + " That folder is very large, so the search stopped early. Try choosing a folder closer to the samples.");
}

TEST_F (Search, CancelEndsTheThreadAndANewSearchDropsTheOldProgress)
{
    // Enough files for the walk to be under way when it is cancelled.
    for (int i = 0; i < 3000; ++i)
        makeFile (folder.getChildFile ("d" + juce::String (i % 50) + "/f" + juce::String (i) + ".wav"));
    auto window = open ("/gone/kick.wav");

    window->startSearch (folder);
    // The raw pointer is used after cancelSearch(), when the thread has passed from the window to
    // StoppedSearches.
    auto* first = window->getSearchThread();
    ASSERT_NE (first, nullptr);
    window->cancelSearch();
    EXPECT_EQ (window->getStatus(), "Search cancelled.");
    EXPECT_EQ (window->getLocateButton().getButtonText(), "Locate...");

    const auto start = juce::Time::getMillisecondCounter();
    pumpMessagesUntil ([] { return false; }, 0);
    bool ended = false;
    while (juce::Time::getMillisecondCounter() - start < 100 && ! ended)
        ended = StoppedSearches::getInstance().getHeldCount() > 0 && ! first->isThreadRunning();
    EXPECT_TRUE (ended);

    // Gives late progress of the cancelled search time to arrive; it must not overwrite the
    // status.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (window->getStatus(), "Search cancelled.");

    // The window takes a new search right after a cancelled one, and the final text has to come
    // from this second walk.
    window->startSearch (folder);
    EXPECT_TRUE (window->isSearching());
    waitForResult (*window);
    EXPECT_EQ (window->getStatus(), "None of the missing samples were found in " + folder.getFullPathName() + ".");
}
