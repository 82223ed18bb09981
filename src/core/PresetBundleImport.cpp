#include "core/PresetBundleImport.h"

#include "core/CheckedZipExtraction.h"
#include "core/DataFolders.h"
#include "core/PresetBundler.h"
#include "core/PresetFile.h"
#include "constants/ModuleSystemConstants.h"

namespace
{
    constexpr const char* importFolderName = "BundleImport";
    constexpr const char* unableToOpenText = "Vardel Studio was unable to open the bundle file.";
    constexpr const char* notABundleText = "The file does not appear to be a valid Vardel Studio preset bundle.";
    constexpr const char* cancelledText = "The bundle import was cancelled.";

    /** Bundles of a preset without audio were exported with no entry for the empty audio folder:
        only a preset that plays audio files, or that cannot be read, needs that folder. */
    bool needsAudioFolder (const juce::File& presetFile)
    {
        if (! presetFile.hasFileExtension (vardel::presetFileExtension))
            return true;

        try
        {
            return ! findBundledAudioPaths (loadPresetXml (presetFile)).isEmpty();
        }
        catch (const vardel::PresetException&)
        {
            return true;
        }
    }

    juce::String describeSize (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

    /** The directory's counts against the caps and the free space, before anything is written. */
    void checkBundleDirectory (const juce::File& bundleFile, const juce::File& root)
    {
        const auto summary = summariseZipDirectory (bundleFile);

        // An unreadable directory is the extraction's to describe.
        if (summary.problem.isNotEmpty())
            return;

        if (summary.entries > vardel::maxBundleEntries)
            throw vardel::PresetException ("Error: The bundle holds " + juce::String (summary.entries) + " files, more than the "
                                               + juce::String (vardel::maxBundleEntries) + " a bundle may hold.",
                                           "openBundle");

        if (summary.unpackedBytes > vardel::maxBundleUnpackedBytes)
            throw vardel::PresetException ("Error: The bundle unpacks to " + describeSize (summary.unpackedBytes) + ", more than the "
                                               + describeSize (vardel::maxBundleUnpackedBytes) + " a bundle may hold.",
                                           "openBundle");

        if (const auto free = root.getBytesFreeOnVolume(); summary.unpackedBytes > free)
            throw vardel::PresetException ("Error: Importing the bundle needs " + describeSize (summary.unpackedBytes)
                                               + " of free disk space, " + describeSize (free) + " are free.",
                                           "openBundle");
    }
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
    return openBundle (bundleFile, {}, {});
}

juce::File openBundle (const juce::File& bundleFile, const std::function<void (double)>& progress,
                       const std::function<bool()>& shouldStop)
{
    const auto dest = getBundleImportFolderFor (bundleFile);
    if (dest == juce::File())
        throw vardel::PresetException ("The bundle file name \"" + bundleFile.getFileName()
                                           + "\" cannot be used to name its import folder. Rename the file and import it again.",
                                       "openBundle");

    const auto root = getBundleImportFolder();
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };
    checkBundleDirectory (bundleFile, root);

    // The archive is extracted beside the earlier import of the same name, which is replaced only
    // once the new one proved to be a bundle: a refused import leaves it as it was.
    const auto staging = root.getNonexistentChildFile ("." + dest.getFileName() + "-import", {}, false);
    const auto discardStaging = [&staging, &root]
    {
        if (staging.getParentDirectory() == root)
            staging.deleteRecursively();
    };

    // The caps hold during the extraction too: the archive may change after its check.
    ZipExtractionOptions options;
    options.maxEntries = vardel::maxBundleEntries;
    options.maxUnpackedBytes = vardel::maxBundleUnpackedBytes;
    options.shouldStop = stopped;
    options.progress = progress;

    // Every entry is checked before anything is written; a damaged or unwritable entry keeps nothing.
    if (const auto problem = extractZipChecked (bundleFile, staging, options); problem.isNotEmpty())
    {
        discardStaging();

        if (stopped())
            throw vardel::BundleImportCancelled (cancelledText, "openBundle");

        throw vardel::PresetException (unableToOpenText, problem);
    }

    if (checkBundleFolder (staging).isNotEmpty())
    {
        discardStaging();
        throw vardel::PresetException (notABundleText, "openBundle");
    }

    if (stopped())
    {
        discardStaging();
        throw vardel::BundleImportCancelled (cancelledText, "openBundle");
    }

    // An import always has its audio folder, which the preset's relative sample paths start from.
    if (const auto audio = staging.getChildFile (vardel::bundleAudioFolder); ! audio.isDirectory() && audio.createDirectory().failed())
    {
        discardStaging();
        throw vardel::PresetException (unableToOpenText, "The folder " + audio.getFullPathName() + " could not be made");
    }

    // The earlier import steps aside until the new one is in its place, and comes back if it cannot be.
    const auto earlier = dest.exists() ? root.getNonexistentChildFile ("." + dest.getFileName() + "-earlier", {}, false) : juce::File();
    if (earlier != juce::File() && ! dest.moveFileTo (earlier))
    {
        discardStaging();
        throw vardel::PresetException (unableToOpenText, "The earlier import in " + dest.getFullPathName() + " could not be replaced");
    }

    if (! staging.moveFileTo (dest))
    {
        if (earlier != juce::File())
            earlier.moveFileTo (dest);

        discardStaging();
        throw vardel::PresetException (unableToOpenText, "The bundle could not be moved into " + dest.getFullPathName());
    }

    if (earlier.getParentDirectory() == root)
        earlier.deleteRecursively();

    return dest;
}

juce::String checkBundleFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return "Not a valid directory";

    juce::StringArray problems;

    const auto presetFile = findFilesInPresetsFolder (folder);
    if (! presetFile.hasFileExtension (vardel::presetFileExtension))
        problems.add ("Invalid preset file extension");

    if (! folder.getChildFile (vardel::bundlePresetFolder).isDirectory())
        problems.add ("Preset directory does not exist");

    if (! folder.getChildFile (vardel::bundleAudioFolder).isDirectory() && needsAudioFolder (presetFile))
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
