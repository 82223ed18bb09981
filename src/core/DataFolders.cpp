/*
 * Works out where the product keeps its data, and records and moves the folders that can be
 * changed. The factory-asset root is kept in samplesPath.txt and the recordings folder in
 * SettingsStore; both are looked up again at each call, so a change shows at the next one.
 * moveFactoryAssets either just records a new root or copies, compares, records and deletes, in
 * that order. initialiseDataFolders belongs before the functions that change a folder, since these
 * throw when the file they update does not exist. The tree helpers report failure as false, and
 * their callers turn it into an AssetException for the user.
 */
#include "core/DataFolders.h"

#include "core/FileReplacement.h"
#include "core/SettingsStore.h"
#include "constants/ContentLibraryKeys.h"
#include "platform/DataFolders.h"
#include "platform/StoredPaths.h"
#include "core/Profiler.h"

#include <filesystem>

namespace
{
    const juce::String& factoryAssetsName = vardel::constants::contentLibraryKeys().factoryAssetsFolderName;
    const juce::String& factoryCollectionName = vardel::constants::contentLibraryKeys().factoryContentSlug;
    constexpr const char* moveContext = "Try to moveFactoryAssets";
    const juce::Identifier dragAndDropKey (settings_keys::drag_and_drop_path);
    const juce::Identifier userAssetsKey (settings_keys::aag_user_assets_path);

    using vardel::AssetException;

    /** The folder a stored text names; no file at all for an empty or relative text. */
    juce::File asFile (const juce::String& path)
    {
        // juce::File expects an absolute path and asserts in debug builds on other text, so the
        // path is tested first.
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    /** A child of a root given as text, whether or not the root ends with a separator. */
    juce::File childOfRoot (const juce::String& root, const juce::String& child)
    {
        return juce::File::isAbsolutePath (root) ? juce::File (root).getChildFile (child) : juce::File();
    }

    bool writeSamplesPath (const juce::String& root)
    {
        return replaceFileContent (getSamplesPathFile(), root) == FileReplacementResult::written;
    }

    // Resolves links and ".." parts, so that two spellings of one folder compare equal. With
    // /music linking to /mnt/disk, both give /mnt/disk. If the path cannot be resolved, the folder
    // is returned as it was given.
    juce::File canonicalFolder (const juce::File& folder)
    {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);
        return error ? folder : juce::File (juce::String::fromUTF8 (path.c_str()));
    }

    // Links are recreated as links, never entered: the walk cannot loop and a move keeps them links.
    void listChildren (const juce::File& folder, juce::Array<juce::File>& filesAndLinks, juce::Array<juce::File>& folders)
    {
        // isDirectory() is also true for a link to a folder, hence the second test. Hidden files
        // are found too, so they are copied and compared like the rest.
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            (child.isDirectory() && ! child.isSymbolicLink() ? folders : filesAndLinks).add (child);
    }

    // Copies into whatever is already at the target and stops at the first failure, leaving there
    // what was copied so far.
    bool copyTree (const juce::File& from, const juce::File& to)
    {
        if (to.createDirectory().failed())
            return false;

        juce::Array<juce::File> items, folders;
        listChildren (from, items, folders);

        for (const auto& item : items)
        {
            const auto target = to.getChildFile (item.getFileName());
            // The link's stored text is copied, not the place it leads to, so a relative link
            // stays relative and is resolved from its new folder.
            const bool copied = item.isSymbolicLink()
                                  ? juce::File::createSymbolicLink (target, item.getNativeLinkedTarget(), true)
                                  : item.copyFileTo (target);
            if (! copied)
                return false;
        }

        for (const auto& folder : folders)
            if (! copyTree (folder, to.getChildFile (folder.getFileName())))
                return false;

        return true;
    }

    // Compares in one direction: each file and link below the first folder must have its equal
    // below the second. Additional files in the second go unnoticed, so a destination that already
    // held something can still match.
    bool isSameTree (const juce::File& from, const juce::File& to)
    {
        juce::Array<juce::File> items, folders;
        listChildren (from, items, folders);

        for (const auto& item : items)
        {
            const auto target = to.getChildFile (item.getFileName());
            // A plain file must not be matched by a link. Its content would be read through the
            // link, possibly from the source itself, and would be gone once the source is deleted.
            const bool same = item.isSymbolicLink()
                                ? target.isSymbolicLink() && target.getNativeLinkedTarget() == item.getNativeLinkedTarget()
                                : ! target.isSymbolicLink() && target.existsAsFile() && item.hasIdenticalContentTo (target);
            if (! same)
                return false;
        }

        for (const auto& folder : folders)
        {
            const auto target = to.getChildFile (folder.getFileName());
            // The same rule for folders: a linked folder could lead back into the tree that is
            // about to be removed.
            if (target.isSymbolicLink() || ! isSameTree (folder, target))
                return false;
        }

        return true;
    }

    // create() also succeeds for a file that already exists and makes missing parent folders. A
    // test file left behind earlier is therefore no obstacle, and the parent folders stay after
    // the test.
    bool canCreateAndDelete (const juce::File& file)
    {
        return file.create().wasOk() && file.deleteFile();
    }

    // Tries both sides before anything is copied: the old root needs delete rights as well,
    // because the move ends by removing the source there.
    void testFactoryAssetsMove (const juce::File& current, const juce::File& desired)
    {
        const auto testFile = [] (const juce::File& root) { return root.getChildFile (factoryAssetsName).getChildFile ("samplesPath.test"); };

        if (! canCreateAndDelete (testFile (current)))
            throw AssetException ("Error: Test move failed due to access issue with current asset path", "Test move factory assets");

        if (! canCreateAndDelete (testFile (desired)))
            throw AssetException ("Error: Test move failed due to access issue with desired asset path", "Test move factory assets");
    }

    /** Stores a root; a path that ends in the Factory Assets folder is stored as its parent. */
    bool recordFactoryRoot (const juce::String& newRoot)
    {
        auto root = newRoot;
        // Cuts the text where the folder name begins, so a root of "/lib/" followed by that name
        // is stored as "/lib/". The separator left at the end does no harm, as childOfRoot takes
        // roots with or without one.
        if (root.contains (factoryAssetsName))
            root = root.substring (0, root.indexOfIgnoreCase (factoryAssetsName));

        if (! writeSamplesPath (root))
            throw AssetException ("Error: Writing new asset path failed", "Try to write new factory assets path");

        return true;
    }

    // Does the whole move or throws. Up to the point where the new root is written, a failure
    // leaves the old assets and the recorded root in use, though a partial copy may remain at the
    // new place.
    bool moveFactoryAssetsFolder (const juce::String& currentRoot, const juce::String& newRoot)
    {
        const auto current = asFile (currentRoot), desired = asFile (newRoot);
        // Both roots must exist already; a mistyped destination is reported, not created.
        if (! current.isDirectory() || ! desired.isDirectory())
            throw AssetException ("Error: Missing source or destination asset directory", moveContext);

        const auto currentFolder = canonicalFolder (current), desiredFolder = canonicalFolder (desired);
        // Without this test, a second name for the same folder would have the assets copied onto
        // themselves and then deleted. The recorded text is left alone, so it keeps its old
        // spelling.
        if (currentFolder == desiredFolder)
            return true;   // the same folder under another name: nothing to move

        const auto source = currentFolder.getChildFile (factoryAssetsName);
        const auto destination = desiredFolder.getChildFile (factoryAssetsName);
        // If the new root lay inside the old assets folder, the copy would be placed in the tree
        // being copied and would be deleted with it at the end.
        if (destination.isAChildOf (source) || source.isAChildOf (destination))
            throw AssetException ("Error: The new asset location lies inside the current one, or the other way round.\n"
                                  "Please choose a folder outside of both.", moveContext);

        testFactoryAssetsMove (currentFolder, desiredFolder);

        // Nothing at the old root is touched until the copy is complete, checked and recorded.
        if (! copyTree (source, destination) || ! isSameTree (source, destination))
            throw AssetException ("Error: Moving assets failed due to issue copying to new location.\n"
                                  "Check permissions on destination folder.", moveContext);

        // Recorded before the old folder is deleted, so the stored root leads to a complete set of
        // assets at each step. The text is stored as the caller gave it, not in its resolved form.
        if (! writeSamplesPath (newRoot))
            throw AssetException ("Error: Writing new asset path failed!", moveContext);

        // The new root is already in use here, so a failure concerns leftovers only. exists()
        // follows links and is false for a broken one, which is why the link test is added. Links
        // inside the folder are removed without being followed.
        if (! source.deleteRecursively (false) || source.exists() || source.isSymbolicLink())
            throw AssetException ("Error: Deleting old asset path failed.\nMove was successful, please try manual deletion.", moveContext);

        return true;
    }
}

juce::String joinPath (const juce::String& first, const juce::String& second)
{
    return vardel::platform::joinNative (first, second);
}

juce::String joinPath (const juce::String& first, const juce::String& second, const juce::String& third)
{
    return vardel::platform::joinNative (first, second, third);
}

juce::File getProductDataFolder()      { return vardel::platform::productDataFolder(); }
juce::File getUserDataFolder()         { return vardel::platform::userDataFolder(); }
juce::File getTempFolder()             { return vardel::platform::temporaryFolder(); }
juce::File getManualFolder()           { return getProductDataFolder().getChildFile ("Documentation").getChildFile ("Manual"); }
juce::File getWebViewUserDataFolder()  { return getTempFolder().getChildFile ("WebView2UserData"); }
juce::File getSamplesPathFile()        { return getProductDataFolder().getChildFile ("samplesPath.txt"); }

juce::WebBrowserComponent::Options makeWebViewOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    // The platform's own web view; the WebView2 settings carry the folder and colour where it is used.
    return Options {}
        .withBackend (Options::Backend::defaultBackend)
        .withWinWebView2Options (Options::WinWebView2 {}
                                     .withUserDataFolder (getWebViewUserDataFolder())
                                     .withBackgroundColour (juce::Colour (0xff262e38)));
}

juce::String readSamplesPath()
{
    // Each call reads the file from disk, and this counter shows how often that happens while
    // profiling.
    if (Profiler::isEnabled())
        Profiler::getInstance().addToCounter ("samplesPath.read", 1);

    // An empty file (a first start cut short) counts as no file.
    if (const auto recorded = getSamplesPathFile().loadFileAsString(); recorded.isNotEmpty())
        return vardel::platform::toLocalPath (recorded);

    return getProductDataFolder().getFullPathName();
}

// A root that is empty or relative gives an empty juce::File, for which isDirectory() is false.
juce::File getFactoryAssetsFolder()
{
    return childOfRoot (readSamplesPath(), factoryAssetsName);
}

bool countFactoryAssetFolders()
{
    const auto collection = getFactoryAssetsFolder().getChildFile (factoryCollectionName);
    return collection.isDirectory() && collection.getNumberOfChildFiles (juce::File::findDirectories) > 1;
}

bool moveFactoryAssets (const juce::String& newRoot, bool shouldMove)
{
    const auto current = readSamplesPath();
    // Compares the texts only. Another spelling of the same folder goes on and is recognised in
    // moveFactoryAssetsFolder, provided a move was asked for.
    if (newRoot == current)
        return true;

    const auto samplesFile = getSamplesPathFile();
    // readSamplesPath falls back to a default when the file is missing, so getting a root from it
    // does not show that there is a file to update.
    if (! samplesFile.existsAsFile() || ! samplesFile.hasWriteAccess())
        throw AssetException ("Error: Missing samplesPath.txt,\nplease restart the plugin", moveContext);

    return shouldMove ? moveFactoryAssetsFolder (current, newRoot) : recordFactoryRoot (newRoot);
}

juce::File getDefaultDragAndDropFolder()
{
    return getUserDataFolder().getChildFile ("OutputAssets");
}

// A stored folder that no longer exists is passed over in favour of the default, but the setting
// itself is not changed here.
juce::File getDragAndDropFolder()
{
    const auto stored = asFile (SettingsStore::getInstance().getValue (dragAndDropKey).toString());
    return stored.isDirectory() ? stored : getDefaultDragAndDropFolder();
}

void createDragAndDropDirs (const juce::File& folder)
{
    // The folder comes first in the list, so an empty juce::File throws in the first round, before
    // any directory is created.
    for (const auto& dir : { folder, folder.getChildFile ("Mix"), folder.getChildFile ("Stem") })
        if (folder == juce::File() || dir.createDirectory().failed())
            throw AssetException ("Couldn't create the recordings folder:\n" + dir.getFullPathName()
                                      + "\n\nPlease choose a folder you can write to.",
                                  "On create of drag and drop dirs");
}

bool setDragAndDropFolder (const juce::File& folder)
{
    auto& settings = SettingsStore::getInstance();
    if (! settings.getFile().existsAsFile())
        throw AssetException ("Error: Missing settings.json file,\nplease restart the plugin", "Try to editDragAndDropPath");

    // Created before the setting is stored: if this throws, the earlier folder stays in the
    // settings.
    createDragAndDropDirs (folder);
    settings.setValue (dragAndDropKey, folder.getFullPathName());
    return true;
}

juce::File getMixRecordingsFolder()   { return getDragAndDropFolder().getChildFile ("Mix"); }
juce::File getStemRecordingsFolder()  { return getDragAndDropFolder().getChildFile ("Stem"); }

juce::File getEmbeddingsCacheFile()   { return getProductDataFolder().getChildFile ("ttpResources").getChildFile (".ttfEmbCache"); }
juce::File getEmbeddingsStatusFile()  { return getProductDataFolder().getChildFile ("ttpResources").getChildFile (".ttfStatus"); }
juce::File getEncoderModelFile()      { return getProductDataFolder().getChildFile ("ttpResources").getChildFile (".ttpmodel"); }
// Differs by one letter from the .ttfEmbCache file in the same folder, as .ttpStatus does from
// .ttfStatus. Each name belongs to a separate index, so they must not be swapped.
juce::File getPresetTagCacheFile()    { return getProductDataFolder().getChildFile ("ttpResources").getChildFile (".ttpEmbCache"); }
juce::File getPresetTagStatusFile()   { return getProductDataFolder().getChildFile ("ttpResources").getChildFile (".ttpStatus"); }
juce::File getAudioDatasetFile()      { return getProductDataFolder().getChildFile ("ttpResources").getChildFile ("embeddings.json"); }

// deleteFile() is also true when there was no file, so deleting twice does not throw.
void deleteEmbeddingsCache()
{
    if (! getEmbeddingsCacheFile().deleteFile())
        throw AssetException ("Error: Cannot delete embeddings cache file", "On call of dev delete cache function");
}

void deleteEmbeddingsStatus()
{
    if (! getEmbeddingsStatusFile().deleteFile())
        throw AssetException ("Error: Cannot delete embeddings status file", "On call of dev delete status function");
}

juce::String initialiseDataFolders()
{
    auto& settings = SettingsStore::getInstance();
    const auto samplesFile = getSamplesPathFile();
    const auto root = readSamplesPath();
    const auto storedDragAndDrop = asFile (settings.getValue (dragAndDropKey).toString());
    // Falls back to the default when the stored folder is gone, whereas storedDragAndDrop keeps
    // what the settings say; the difference decides below whether the setting is rewritten.
    const auto dragAndDropFolder = getDragAndDropFolder();

    // An empty file counts as missing, as in readSamplesPath, so root is the product data folder
    // here and is written as the first record.
    if (! samplesFile.existsAsFile() || samplesFile.getSize() == 0)
    {
        if (samplesFile.create().failed())
            throw AssetException ("Error: Cannot create missing samplesPath.txt", "On init of AssetManager");

        recordFactoryRoot (root);
    }

    juce::String notice;
    if (! asFile (root).isDirectory())
        notice = "Error: Factory asset folder does not exist.\nThe factory library is expected at:\n" + root
                 + "\n\nConnect the drive that holds it, or choose its location in the library settings.";

    // Replaces a missing or vanished recordings folder in the settings with the default, so
    // reconnecting its drive later does not bring the old choice back. This throws when the
    // settings file does not exist.
    if (! storedDragAndDrop.isDirectory())
        setDragAndDropFolder (dragAndDropFolder);

    // Needed even when the stored folder was found, since its Mix and Stem folders may have been
    // removed.
    createDragAndDropDirs (dragAndDropFolder);

    // Only a value that was never set is void. It gets an empty text, while a path chosen earlier
    // is kept.
    if (settings.getValue (userAssetsKey).isVoid())
        settings.setValue (userAssetsKey, juce::String());

    return notice;
}

juce::String vardel::getImpulseResponseFolder()
{
    return joinPath (getFactoryAssetsFolder().getFullPathName(), "IRs");
}
