#include "core/PresetBundleImport.h"

#include "core/CheckedZipExtraction.h"
#include "core/DataFolders.h"
#include "constants/ModuleSystemConstants.h"

namespace
{
    constexpr const char* importFolderName = "BundleImport";
    constexpr const char* unableToOpenText = "Vardel Studio was unable to open the bundle file.";
    constexpr const char* notABundleText = "The file does not appear to be a valid Vardel Studio preset bundle.";
}

juce::File getBundleImportFolder()
{
    return getUserDataFolder().getChildFile (importFolderName);
}

juce::File getBundleImportFolderFor (const juce::File& bundleFile)
{
    const auto name = juce::File::createLegalFileName (bundleFile.getFileNameWithoutExtension());
    if (name.isEmpty() || name.containsOnly ("."))
        return {};

    const auto root = getBundleImportFolder();
    const auto folder = root.getChildFile (name);
    return folder.getParentDirectory() == root ? folder : juce::File();
}

juce::File openBundle (const juce::File& bundleFile)
{
    const auto dest = getBundleImportFolderFor (bundleFile);
    if (dest == juce::File())
        throw vardel::PresetException ("The bundle file name \"" + bundleFile.getFileName()
                                           + "\" cannot be used to name its import folder. Rename the file and import it again.",
                                       "openBundle");

    const auto root = getBundleImportFolder();

    // The archive is extracted beside the earlier import of the same name, which is replaced only
    // once the new one proved to be a bundle: a refused import leaves it as it was.
    const auto staging = root.getNonexistentChildFile ("." + dest.getFileName() + "-import", {}, false);
    const auto discardStaging = [&staging, &root]
    {
        if (staging.getParentDirectory() == root)
            staging.deleteRecursively();
    };

    // Every entry is checked before anything is written; a damaged or unwritable entry keeps nothing.
    if (const auto problem = extractZipChecked (bundleFile, staging); problem.isNotEmpty())
    {
        discardStaging();
        throw vardel::PresetException (unableToOpenText, problem);
    }

    if (checkBundleFolder (staging).isNotEmpty())
    {
        discardStaging();
        throw vardel::PresetException (notABundleText, "openBundle");
    }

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

    for (const auto& entry : juce::RangedDirectoryIterator (presets, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        return entry.getFile();

    return {};
}
