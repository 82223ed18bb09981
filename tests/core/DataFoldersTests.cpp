/*
 * Follows two stored locations through start-up, change and failure: a text file with the root
 * that contains Factory Assets, and a setting with the folder for recordings. Tests usually plant
 * one of them, call the function and read back both the stored value and the disk. Moves of the
 * library are judged by checksums taken beforehand, because a successful move removes the source.
 * Refused operations throw an exception whose whole message is compared, while a missing library
 * at start-up yields a notice and lets the program go on.
 */
#include "core/AssetManager.h"
#include "core/DataFolders.h"
#include "core/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace vardel::test;

namespace
{
class DataFoldersTest : public testing::Test
{
protected:
    // A void value also becomes an empty string here, so this cannot tell a missing setting from
    // an empty one.
    static juce::String storedSetting (const char* key)
    {
        return SettingsStore::getInstance().getValue (key).toString();
    }

    // Writes the record directly instead of through the functions under test. What it holds is the
    // parent of Factory Assets, not that folder itself.
    static void recordRoot (const juce::File& root)
    {
        writeRawFile (getSamplesPathFile(), root.getFullPathName());
    }

    // Relative path -> SHA-256 of every file below the folder (links by their target).
    static std::map<juce::String, juce::String> checksums (const juce::File& folder)
    {
        // The map orders by path, so two folders compare equal whatever order they were walked in.
        // Plain folders get no entry, which is why an empty one needs a check of its own.
        std::map<juce::String, juce::String> sums;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::findDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto& file = entry.getFile();
            const auto name = file.getRelativePathFrom (folder);
            // Links are handled first because existsAsFile follows them: a link would otherwise be
            // recorded by its target's content, and a broken one would be left out.
            if (file.isSymbolicLink())
                sums[name] = "link to " + file.getNativeLinkedTarget();
            else if (file.existsAsFile())
                sums[name] = juce::SHA256 (file).toHexString();
        }
        return sums;
    }

    // A factory library: nested folders, a hidden file, an empty folder and a link.
    static juce::File makeLibrary (const juce::File& root)
    {
        // The returned folder is the library itself; callers record root, one level above.
        const auto assets = root.getChildFile ("Factory Assets");
        writeRawFile (assets.getChildFile ("DIZadozed/Drums/kick.wav"), "RIFF kick");
        writeRawFile (assets.getChildFile ("DIZadozed/Drums/Deeper/snare.wav"), "RIFF snare, longer");
        writeRawFile (assets.getChildFile ("DIZadozed/.index"), "hidden");
        assets.getChildFile ("Empty").createDirectory();
        // The target is relative, so the link still resolves after a move and its text is the same
        // in the checksums before and after.
        juce::File::createSymbolicLink (assets.getChildFile ("DIZadozed/latest.wav"), "Drums/kick.wav", false);
        return assets;
    }

    // The failure is added only if the function returns normally. An exception of another type is
    // not caught here and reaches the test framework.
    static void expectAssetFailure (const std::function<void()>& function, const juce::String& message)
    {
        try
        {
            function();
            ADD_FAILURE() << "no exception, expected: " << message;
        }
        catch (const vardel::AssetException& e)
        {
            EXPECT_EQ (juce::String (e.what()), message);
        }
    }

    // A new fixture object is made for each test, so this lives from before the test body until
    // after it.
    const ScopedStudioRoot root;
};
}

TEST_F (DataFoldersTest, AFirstStartRecordsTheFactoryRootAndCreatesTheRecordingFolders)
{
    // Constructing the manager is what runs the start-up that the expectations below inspect.
    const AssetManager manager;

    EXPECT_EQ (manager.getStartupNotice(), "");
    EXPECT_EQ (getSamplesPathFile().loadFileAsString(), getProductDataFolder().getFullPathName());
    const auto dragAndDrop = getDefaultDragAndDropFolder();
    EXPECT_EQ (dragAndDrop, getUserDataFolder().getChildFile ("OutputAssets"));
    EXPECT_TRUE (dragAndDrop.getChildFile ("Mix").isDirectory());
    EXPECT_TRUE (dragAndDrop.getChildFile ("Stem").isDirectory());
    EXPECT_EQ (storedSetting ("drag_and_drop_path"), dragAndDrop.getFullPathName());
    // Asks for a string of any content, since a void value would mean that the setting was not
    // stored.
    EXPECT_TRUE (SettingsStore::getInstance().getValue ("aag_user_assets_path").isString());
    EXPECT_EQ (getMixRecordingsFolder(), dragAndDrop.getChildFile ("Mix"));
    EXPECT_EQ (getStemRecordingsFolder(), dragAndDrop.getChildFile ("Stem"));

    // A record left empty by a first start that was cut short is written again.
    writeRawFile (getSamplesPathFile(), "");
    // Reading an empty record already gives the default root; the start-up after it puts that root
    // back into the file.
    EXPECT_EQ (readSamplesPath(), getProductDataFolder().getFullPathName());
    EXPECT_EQ (initialiseDataFolders(), "");
    EXPECT_EQ (getSamplesPathFile().loadFileAsString(), getProductDataFolder().getFullPathName());
}

TEST_F (DataFoldersTest, AFactoryRootThatIsGoneDoesNotStopStartUpAndTellsWhereTheLibraryIsExpected)
{
    for (const auto* stored : { "/media/unplugged/Vardel Library", "E:\\Vardel Library" })
    {
        SCOPED_TRACE (stored);
        writeRawFile (getSamplesPathFile(), stored);

        juce::String notice;
        // The notice leaves through the captured reference, because captureStdout itself returns
        // the printed text.
        const auto printed = captureStdout ([&] { notice = AssetManager().getStartupNotice(); });

        // The Windows path is expected without its drive and with a forward slash. Comparing
        // through juce::String compares the text, where two plain pointers would compare
        // addresses.
        const auto expectedAt = stored == juce::String ("E:\\Vardel Library") ? "/Vardel Library" : stored;
        EXPECT_TRUE (notice.startsWith ("Error: Factory asset folder does not exist.")) << notice;
        EXPECT_TRUE (notice.contains (juce::String ("\n") + expectedAt + "\n")) << notice;
        EXPECT_EQ (printed, notice + "\n");
        EXPECT_EQ (getSamplesPathFile().loadFileAsString(), stored) << "the user's choice is kept";
        EXPECT_TRUE (getDefaultDragAndDropFolder().getChildFile ("Stem").isDirectory());
    }
}

TEST_F (DataFoldersTest, ADragAndDropSettingThatNamesNoFolderFallsBackToTheDefault)
{
    const auto aFile = makeTemporaryFolder ("dnd-").getChildFile ("note.txt");
    aFile.replaceWithText ("x");

    // Three ways to name no folder: a path to a file, a path to nothing and an empty string.
    for (const auto& stored : { aFile.getFullPathName(), aFile.getSiblingFile ("gone").getFullPathName(), juce::String() })
    {
        SCOPED_TRACE (stored);
        SettingsStore::getInstance().setValue ("drag_and_drop_path", stored);
        EXPECT_EQ (getDragAndDropFolder(), getDefaultDragAndDropFolder());

        // The getter above falls back by itself; start-up must also replace the stored value with
        // the default.
        initialiseDataFolders();
        EXPECT_EQ (storedSetting ("drag_and_drop_path"), getDefaultDragAndDropFolder().getFullPathName());
    }

    // The folder does not exist yet, so the call has to create it together with its subfolders.
    const auto chosen = makeTemporaryFolder ("dnd-").getChildFile ("Recordings");
    EXPECT_TRUE (setDragAndDropFolder (chosen));
    EXPECT_EQ (getMixRecordingsFolder(), chosen.getChildFile ("Mix"));
    EXPECT_TRUE (chosen.getChildFile ("Stem").isDirectory());

    // With the file gone the setter must report it, even though the settings store object is still
    // in use.
    SettingsStore::getInstance().getFile().deleteFile();
    expectAssetFailure ([&] { setDragAndDropFolder (chosen); }, "Error: Missing settings.json file,\nplease restart the plugin");
}

TEST_F (DataFoldersTest, RecordingANewRootWithoutMovingStoresItsParentFolder)
{
    const auto library = makeTemporaryFolder ("lib-");
    // No start-up has run in this test, so there is no record to change until
    // initialiseDataFolders writes one.
    expectAssetFailure ([&] { moveFactoryAssets (library.getFullPathName(), false); },
                  "Error: Missing samplesPath.txt,\nplease restart the plugin");

    initialiseDataFolders();
    const auto samplesFile = getSamplesPathFile();

    struct Case { juce::String newRoot, stored; };
    // A last part spelled exactly "Factory Assets" is cut off and the slash before it stays. The
    // lower-case spelling counts as an ordinary folder, so the library is then looked for in
    // "factory assets/Factory Assets". None of these folders needs to exist, because nothing is
    // moved.
    const Case cases[] = {
        { library.getFullPathName() + "/Sounds/Factory Assets",  library.getFullPathName() + "/Sounds/" },
        { library.getFullPathName() + "/Sounds/factory assets",  library.getFullPathName() + "/Sounds/factory assets" },
        { library.getFullPathName(),                             library.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (moveFactoryAssets (c.newRoot, false));
        EXPECT_EQ (samplesFile.loadFileAsString(), c.stored);
        EXPECT_EQ (getFactoryAssetsFolder(), juce::File (c.stored).getChildFile ("Factory Assets"));
    }

    // The current root again: nothing is written.
    ASSERT_TRUE (samplesFile.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    // The last row of the table left this root recorded, so the call asks for no change. A rewrite
    // would replace the old modification time set just before, January 2020, as months count from
    // 0.
    EXPECT_TRUE (moveFactoryAssets (library.getFullPathName(), false));
    EXPECT_EQ (samplesFile.getLastModificationTime(), juce::Time (2020, 0, 1, 0, 0));
    // No temporary file from the earlier writes may remain beside the record.
    EXPECT_TRUE (findTemporaryFiles (getProductDataFolder()).isEmpty());
}

TEST_F (DataFoldersTest, MovingTheFactoryAssetsCopiesChecksRecordsAndThenRemovesTheSource)
{
    const auto oldRoot = makeTemporaryFolder ("old-"), newRoot = makeTemporaryFolder ("new-");
    const auto source = makeLibrary (oldRoot);
    const auto before = checksums (source);
    recordRoot (oldRoot);

    EXPECT_TRUE (moveFactoryAssets (newRoot.getFullPathName(), true));

    EXPECT_EQ (checksums (newRoot.getChildFile ("Factory Assets")), before);
    // Three files, one of them hidden, and the link. The count also rules out that two empty maps
    // were compared above.
    EXPECT_EQ (before.size(), 4u);
    EXPECT_TRUE (newRoot.getChildFile ("Factory Assets/Empty").isDirectory());
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (getSamplesPathFile().loadFileAsString(), newRoot.getFullPathName());
    EXPECT_EQ (getFactoryAssetsFolder(), newRoot.getChildFile ("Factory Assets"));
}

TEST_F (DataFoldersTest, AMoveIntoOrAroundTheSourceIsRefusedAndTouchesNothing)
{
    const auto oldRoot = makeTemporaryFolder ("old-");
    const auto source = makeLibrary (oldRoot);
    const auto before = checksums (source);
    recordRoot (oldRoot);

    const auto inside = source.getChildFile ("DIZadozed");
    // A link from elsewhere into the library: its path shares no prefix with the source, so the
    // refusal requires the link to be resolved.
    const auto alias = makeTemporaryFolder ("alias-").getChildFile ("inside");
    ASSERT_TRUE (juce::File::createSymbolicLink (alias, inside.getFullPathName(), false));
    const auto outer = makeTemporaryFolder ("outer-");
    // Moving to outer would aim at outer's Factory Assets, which here already contains the current
    // library under Old.
    const auto nestedRoot = outer.getChildFile ("Factory Assets/Old");
    nestedRoot.createDirectory();
    makeLibrary (nestedRoot);
    const auto refused = "Error: The new asset location lies inside the current one, or the other way round.\n"
                         "Please choose a folder outside of both.";

    expectAssetFailure ([&] { moveFactoryAssets (inside.getFullPathName(), true); }, refused);
    expectAssetFailure ([&] { moveFactoryAssets (alias.getFullPathName(), true); }, refused);
    EXPECT_EQ (checksums (source), before);
    EXPECT_EQ (getSamplesPathFile().loadFileAsString(), oldRoot.getFullPathName());

    // The reverse: the current library inside the destination's Factory Assets.
    recordRoot (nestedRoot);
    expectAssetFailure ([&] { moveFactoryAssets (outer.getFullPathName(), true); }, refused);
    // makeLibrary writes the same content each time, so the checksums of the first library serve
    // for this one too.
    EXPECT_EQ (checksums (nestedRoot.getChildFile ("Factory Assets")), before);

    // Another name of the current root: nothing to move, nothing deleted.
    const auto sameRoot = makeTemporaryFolder ("same-").getChildFile ("root");
    ASSERT_TRUE (juce::File::createSymbolicLink (sameRoot, oldRoot.getFullPathName(), false));
    // The record still names the nested root and has to point at oldRoot before its alias is
    // tried.
    recordRoot (oldRoot);
    EXPECT_TRUE (moveFactoryAssets (sameRoot.getFullPathName(), true));
    // Copying the library onto itself and then removing the source would destroy it, so success
    // here must mean that no files were touched.
    EXPECT_EQ (checksums (source), before);
}

TEST_F (DataFoldersTest, AReadOnlyDestinationGivesTheTestMoveMessageAndKeepsTheSource)
{
    if (permissionsAreIgnored())
        GTEST_SKIP() << "permissions do not apply to root";

    const auto oldRoot = makeTemporaryFolder ("old-"), newRoot = makeTemporaryFolder ("new-");
    const auto source = makeLibrary (oldRoot);
    const auto before = checksums (source);
    recordRoot (oldRoot);
    // Mode 0555 lets the folder be listed and entered but not written to.
    ASSERT_EQ (::chmod (newRoot.getFullPathName().toRawUTF8(), 0555), 0);

    // Expected before any change to the library: the source and the record are compared with their
    // old state further down.
    expectAssetFailure ([&] { moveFactoryAssets (newRoot.getFullPathName(), true); },
                  "Error: Test move failed due to access issue with desired asset path");
    expectAssetFailure ([&] { createDragAndDropDirs (newRoot.getChildFile ("Recordings")); },
                  "Couldn't create the recordings folder:\n" + newRoot.getChildFile ("Recordings").getFullPathName()
                      + "\n\nPlease choose a folder you can write to.");

    ::chmod (newRoot.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (checksums (source), before);
    EXPECT_EQ (getSamplesPathFile().loadFileAsString(), oldRoot.getFullPathName());
    EXPECT_FALSE (newRoot.getChildFile ("Factory Assets").exists());
}

TEST_F (DataFoldersTest, PathsAndSmallFileOperations)
{
    EXPECT_EQ (joinPath ("/a/", "b"), "/a//b") << "parts are joined as they are";
    EXPECT_EQ (joinPath ("/a", "b", "c.json"), "/a/b/c.json");
    EXPECT_EQ (getManualFolder(), getProductDataFolder().getChildFile ("Documentation/Manual"));
    EXPECT_EQ (makeWebViewOptions().getWinWebView2BackendOptions().getUserDataFolder(),
               getTempFolder().getChildFile ("WebView2UserData"));

    const auto collection = getFactoryAssetsFolder().getChildFile ("DIZadozed");
    EXPECT_FALSE (countFactoryAssetFolders());
    collection.getChildFile ("One").createDirectory();
    writeRawFile (collection.getChildFile ("loose.wav"), "x");
    // One folder and a loose file still give false, and a second folder turns the answer to true,
    // so files do not count and two folders are needed.
    EXPECT_FALSE (countFactoryAssetFolders());
    collection.getChildFile ("Two").createDirectory();
    EXPECT_TRUE (countFactoryAssetFolders());

    // Nothing in this test creates the cache, so this checks that deleting a missing file does not
    // throw. The status file below is created first, to check a real deletion.
    EXPECT_NO_THROW (deleteEmbeddingsCache());
    getEmbeddingsStatusFile().create();
    EXPECT_NO_THROW (deleteEmbeddingsStatus());
    EXPECT_FALSE (getEmbeddingsStatusFile().exists());
    EXPECT_EQ (getEmbeddingsCacheFile(), getProductDataFolder().getChildFile ("ttpResources/.ttfEmbCache"));
}
