/*
 * Unpacks a zipped preset bundle into a folder named after the file, below the user data folder.
 * openBundle works in stages: it derives the target name, checks every entry, extracts into a
 * staging folder, checks the layout there, and only then replaces the earlier import. Failures are
 * thrown as PresetException, whereas checkBundleFolder returns its findings as text, empty when
 * there are none.
 */
#include "app/PresetBundleImport.h"

#include "app/DataFolders.h"
#include "framework/ModuleSystemConstants.h"

namespace
{
    constexpr const char* importFolderName = "BundleImport";
    constexpr const char* unableToOpenText = "Vardel Studio was unable to open the bundle file.";
    constexpr const char* notABundleText = "The file does not appear to be a valid Vardel Studio preset bundle.";

    bool isAbsoluteEntryName (const juce::String& name)
    {
        return name.startsWithChar ('/')
            || (name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':');
    }

    /** Why an entry may not be extracted into the folder, or the empty text. */
    juce::String findEntryProblem (const juce::ZipFile::ZipEntry& entry, const juce::File& folder)
    {
        // Entry names may use either separator; with one form the checks below needn't handle
        // both.
        const auto name = entry.filename.replaceCharacter ('\\', '/');

        if (entry.isSymbolicLink)
            return "Entry " + name + " is a symbolic link";

        if (name.isEmpty())
            return {};

        // Whole path parts are compared, so "a/../b" is refused even though it resolves inside the
        // folder, while "a..b/c" passes this test. Absolute names are tested separately because
        // getChildFile returns such a path as it stands, ignoring the folder.
        if (isAbsoluteEntryName (name)
            || juce::StringArray::fromTokens (name, "/", "").contains ("..")
            || ! folder.getChildFile (name).isAChildOf (folder))
            return "Entry " + name + " is outside the target directory";

        return {};
    }
}

juce::File getBundleImportFolder()
{
    return getUserDataFolder().getChildFile (importFolderName);
}

juce::File getBundleImportFolderFor (const juce::File& bundleFile)
{
    const auto name = juce::File::createLegalFileName (bundleFile.getFileNameWithoutExtension());
    // A file called "...zip" has the base name "..", which would resolve to the parent of the
    // import folder. An empty File tells the caller that no usable name is left.
    if (name.isEmpty() || name.containsOnly ("."))
        return {};

    const auto root = getBundleImportFolder();
    const auto folder = root.getChildFile (name);
    // The result must sit directly below the import folder, since openBundle later deletes this
    // path recursively. Bundles with the same base name share one folder, whichever directory they
    // came from.
    return folder.getParentDirectory() == root ? folder : juce::File();
}

juce::File openBundle (const juce::File& bundleFile)
{
    const auto dest = getBundleImportFolderFor (bundleFile);
    if (dest == juce::File())
        throw vardel::PresetException ("The bundle file name \"" + bundleFile.getFileName()
                                           + "\" cannot be used to name its import folder. Rename the file and import it again.",
                                       "openBundle");

    // A file that isn't a zip yields no entries here, so both loops do nothing, no staging folder
    // appears, and the layout check reports it as not a bundle.
    juce::ZipFile zip (bundleFile);
    const auto root = getBundleImportFolder();

    // The archive is extracted beside the earlier import of the same name, which is replaced only
    // once the new one proved to be a bundle: a refused import leaves it as it was.
    const auto staging = root.getNonexistentChildFile ("." + dest.getFileName() + "-import", {}, false);
    const auto discardStaging = [&staging, &root]
    {
        // Limits the recursive delete to a direct child of the import folder.
        if (staging.getParentDirectory() == root)
            staging.deleteRecursively();
    };

    // The whole archive is checked before anything is written.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto problem = findEntryProblem (*zip.getEntry (i), staging); problem.isNotEmpty())
            throw vardel::PresetException (unableToOpenText, problem);

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto result = zip.uncompressEntry (i, staging, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no);
            result.failed())
        {
            discardStaging();
            throw vardel::PresetException (unableToOpenText, result.getErrorMessage());
        }

    if (checkBundleFolder (staging).isNotEmpty())
    {
        discardStaging();
        throw vardel::PresetException (notABundleText, "openBundle");
    }

    // The move needs a free target, so the earlier import goes first. Both folders share a parent,
    // which keeps the move within one directory.
    if (dest.getParentDirectory() == root)
        dest.deleteRecursively();

    if (! staging.moveFileTo (dest))
    {
        discardStaging();
        throw vardel::PresetException (unableToOpenText, "The bundle could not be moved into " + dest.getFullPathName());
    }

    return dest;
}

juce::String checkBundleFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return "Not a valid directory";

    juce::StringArray problems;

    // Only the one file that findFilesInPresetsFolder returns is tested. Without a preset folder
    // that is an empty File, so the text then holds both this problem and the next.
    if (! findFilesInPresetsFolder (folder).hasFileExtension (vardel::presetFileExtension))
        problems.add ("Invalid preset file extension");

    if (! folder.getChildFile (vardel::bundlePresetFolder).isDirectory())
        problems.add ("Preset directory does not exist");

    if (! folder.getChildFile (vardel::bundleAudioFolder).isDirectory())
        problems.add ("Audio assets directory does not exist");

    return problems.joinIntoString ("\n");
}

juce::File findFilesInPresetsFolder (const juce::File& folder)
{
    const auto presets = folder.getChildFile (vardel::bundlePresetFolder);
    if (! presets.isDirectory())
        return {};

    // Returns from the first pass of the recursive walk; which file that is depends on the order
    // the file system lists them.
    for (const auto& entry : juce::RangedDirectoryIterator (presets, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        return entry.getFile();

    return {};
}
