/*
 * Turns a preset and the audio files it names into one ZIP archive. The preset must first be taken
 * in by initialise, which records the preset, the list of source files with their places in the
 * bundle, and the name of a temporary folder. createBundle then works from that stored state: it
 * copies the audio into the temporary folder, writes a changed copy of the preset beside it, packs
 * the folder and removes it. The same walk over modules, properties and lines serves both finding
 * the paths and rewriting them.
 */
#include "core/PresetBundler.h"

#include "constants/ContentLibraryKeys.h"
#include "core/DataFolders.h"
#include "core/PresetFile.h"
#include "core/SampleResolution.h"
#include "core/FrameworkExceptions.h"
#include "constants/ModuleSystemConstants.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"

#include <map>

namespace
{
    namespace ids = vardel::ids;

    constexpr const char* tempFolderPrefix = "presetbundler";
    const juce::String& factoryAssetsName = vardel::constants::contentLibraryKeys().factoryAssetsFolderName;
    constexpr juce::int64 bytesPerMebibyte = 1048576;
    constexpr int zipBufferSize = 16384;

    const juce::String cannotWriteBundleText {
        "\nThe export bundle could not be created, this might be caused by the chosen output folder "
        "becoming inaccessible or by lack of available memory" };

    // A path that is not absolute gives an empty File, which never exists as a file, so callers
    // need no separate check for relative or empty text.
    juce::File asFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    bool isExistingFile (const juce::String& path)
    {
        return asFile (path).existsAsFile();
    }

    /** Applies a change to each line of a multi-line value (a line's "\r" is kept), or to the
        value itself when it holds no line feed. */
    juce::String mapPathLines (const juce::String& value, const std::function<juce::String (const juce::String&)>& change)
    {
        // Without a line feed the whole value goes to the change as it is, a trailing "\r"
        // included.
        if (! value.containsChar ('\n'))
            return change (value);

        // Empty tokens are kept, so joining gives back the same line structure: "a\r\n\nb" becomes
        // "a\r", "" and "b", and blank lines survive.
        auto lines = juce::StringArray::fromTokens (value, "\n", "");
        for (auto& line : lines)
        {
            // The "\r" is taken off first because it would otherwise be part of the file name, and
            // neither the extension test nor the path lookup would match.
            const bool carriageReturn = line.endsWithChar ('\r');
            const auto path = carriageReturn ? line.dropLastCharacters (1) : line;
            line = change (path) + (carriageReturn ? "\r" : "");
        }
        return lines.joinIntoString ("\n");
    }

    /** Every property of the node and of all nodes below it. */
    void forEachValue (juce::ValueTree node, const std::function<void (juce::ValueTree&, const juce::Identifier&)>& visit)
    {
        // A ValueTree is a handle to shared data, so the visitor changes the real node although it
        // was passed by value. Visitors may set the property they are given, but adding or
        // removing properties here would shift the indices.
        for (int i = 0; i < node.getNumProperties(); ++i)
            visit (node, node.getPropertyName (i));

        for (auto child : node)
            forEachValue (child, visit);
    }

    /** The custom parameters of every module, nested modules first. */
    void forEachModuleParameters (const juce::ValueTree& modules, bool skipReverbs, const std::function<void (juce::ValueTree)>& visit)
    {
        for (const auto& module : modules)
        {
            // Skipping a reverb also skips the modules nested in it, since the recursion comes
            // after this line.
            if (skipReverbs && module.getProperty (ids::id).toString().containsIgnoreCase (vardel::types::ConvolutionReverb))
                continue;

            // A missing child comes back as an invalid tree with no children and no properties,
            // which ends the recursion and makes the visit below a harmless no-op.
            forEachModuleParameters (module.getChildWithName (ids::VWIDGETS), skipReverbs, visit);
            visit (module.getChildWithName (ids::CUSTOMPARAMS));
        }
    }

    /** Points every value naming a bundled file at its copy, line by line in multi-line values. */
    void rewriteSamplePaths (juce::ValueTree preset, const std::map<juce::String, juce::String>& bundlePathBySource)
    {
        const auto rewrite = [&bundlePathBySource] (const juce::String& path)
        {
            if (! vardel::isAudioFile (path))
                return path;

            // The map's keys went through the same conversion in writeBundle, so both sides
            // compare in one form. A path without an entry stays as it was.
            const auto found = bundlePathBySource.find (toWindowsDataPath (path));
            return found == bundlePathBySource.end() ? path : found->second;
        };

        // Reverbs are included here, unlike in the search: one that names a file bundled for
        // another module gets the new path too, while its other paths have no entry and stay.
        forEachModuleParameters (preset.getChildWithName (ids::VWIDGETS), false, [&rewrite] (juce::ValueTree parameters)
        {
            forEachValue (parameters, [&rewrite] (juce::ValueTree& node, const juce::Identifier& name)
            {
                const auto value = node.getProperty (name).toString();
                const auto rewritten = mapPathLines (value, rewrite);
                // Values were read as text, so writing back unchanged ones would turn numbers into
                // strings.
                if (rewritten != value)
                    node.setProperty (name, rewritten, nullptr);
            });
        });
    }

    bool writeArchive (const juce::File& folder, const juce::File& outputFile)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
        // Sorting makes the order of entries independent of the order in which the file system
        // lists them.
        files.sort();

        juce::ZipFile::Builder builder;
        for (const auto& file : files)
            builder.addFile (file, 0, file.getRelativePathFrom (folder));

        // An empty folder (no audio in the preset) is kept as a folder entry, so the bundle still
        // carries both folders that an import checks for.
        auto folders = folder.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no);
        folders.sort();
        // Only folders with nothing in them need an entry, as the others are implied by the paths
        // of their files. The trailing "/" marks the entry as a folder, and the builder takes
        // ownership of the stream.
        for (const auto& sub : folders)
            if (sub.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
                builder.addEntry (new juce::MemoryInputStream (nullptr, 0, false), 0,
                                  sub.getRelativePathFrom (folder).replaceCharacter ('\\', '/') + "/",
                                  sub.getLastModificationTime());

        // The previous bundle stays until the new one is complete.
        const juce::TemporaryFile temporary (outputFile, juce::TemporaryFile::useHiddenFile);
        {
            // The inner scope closes the stream before the temporary file replaces the target,
            // because an open file cannot be moved on every platform.
            juce::FileOutputStream out (temporary.getFile(), zipBufferSize);
            if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
                return false;

            // Buffered data may reach the disk only at this flush, so a full disk can show up here
            // after writeToStream has reported success.
            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary() && outputFile.existsAsFile();
    }
}

juce::StringArray findBundledAudioPaths (const juce::ValueTree& preset)
{
    juce::StringArray paths;

    forEachModuleParameters (preset.getChildWithName (ids::VWIDGETS), true, [&paths] (juce::ValueTree parameters)
    {
        forEachValue (parameters, [&paths] (juce::ValueTree& node, const juce::Identifier& name)
        {
            // The mapping is used only to visit the lines; its result is dropped and the tree is
            // not changed. Repeated paths stay in the list, and initialise removes the duplicates.
            mapPathLines (node.getProperty (name).toString(), [&paths] (const juce::String& path)
            {
                if (vardel::isAudioFile (path))
                    paths.add (path);
                return path;
            });
        });
    });

    return paths;
}

void PresetBundler::initialise (const juce::ValueTree& presetToExport)
{
    if (! presetToExport.isValid())
        throw vardel::PresetException ("Invalid preset value tree", "initialisation");

    // Must be set before the loop below, since resolveSourcePath reads it.
    factoryAssetsFolder = getFactoryAssetsFolder();
    // This shares the caller's tree instead of copying it, so edits made before createBundle reach
    // the bundle, while the asset list stays as collected here.
    preset = presetToExport;
    assets.clear();

    juce::StringArray sources;
    // Duplicates are dropped after resolving, so two stored paths that lead to the same file give
    // one asset.
    for (const auto& path : findBundledAudioPaths (preset))
        sources.addIfNotAlreadyThere (resolveSourcePath (path));

    for (int i = 0; i < sources.size(); ++i)
    {
        const auto fileName = sources[i].fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
        const auto name = juce::File::createLegalFileName (fileName);
        // The number keeps files of equal name apart: kick.wav from two folders becomes
        // "Asset1\kick.wav" and "Asset2\kick.wav".
        assets.push_back ({ sources[i], "Asset" + juce::String (i + 1) + "\\" + name });
    }

    tempFolderName = tempFolderPrefix + juce::Uuid().toString();
}

juce::String PresetBundler::resolveSourcePath (const juce::String& storedPath) const
{
    const auto local = toWindowsDataPath (storedPath);
    if (isExistingFile (local))
        return local;

    // A factory sample saved on another machine is taken from this machine's factory folder.
    const auto marker = juce::String (factoryAssetsName) + juce::File::getSeparatorString();
    // Whatever follows the marker is looked up below this machine's folder: a path ending in the
    // marker plus "kick.wav" is tried as "kick.wav" directly in the factory folder.
    const auto at = local.indexOf (marker);
    if (at < 0 || factoryAssetsFolder == juce::File())
        return local;

    const auto here = factoryAssetsFolder.getChildFile (local.substring (at + marker.length()));
    // When the factory folder lacks the file too, the original location is returned, so that the
    // missing-files message names it.
    return here.existsAsFile() ? here.getFullPathName() : local;
}

juce::File PresetBundler::getTemporaryBundleFolder() const
{
    const auto temporaryRoot = getTempFolder();
    // An empty name, as before initialise, would make the result the temporary root itself, which
    // must never be filled or deleted as a bundle folder.
    if (temporaryRoot == juce::File() || tempFolderName.isEmpty())
        return {};

    return temporaryRoot.getChildFile (tempFolderName);
}

bool PresetBundler::createBundle (const juce::File& outputFile, juce::String& message)
{
    message.clear();

    if (! preset.isValid())
    {
        message = "Invalid preset value tree";
        return false;
    }

    const auto folder = getTemporaryBundleFolder();
    // Both folders are made even for a preset without audio; writeArchive then stores the empty
    // one as an entry.
    if (folder == juce::File()
        || folder.getChildFile (vardel::bundlePresetFolder).createDirectory().failed()
        || folder.getChildFile (vardel::bundleAudioFolder).createDirectory().failed())
    {
        message = "Failed to create bundle. Unable to make temp file " + folder.getFullPathName();
        removeTemporaryFolder();
        return false;
    }

    // The result is held so that the folder is removed after success and failure alike.
    const bool written = writeBundle (folder, outputFile, message);
    removeTemporaryFolder();
    return written;
}

bool PresetBundler::writeBundle (const juce::File& folder, const juce::File& outputFile, juce::String& message) const
{
    juce::int64 totalBytes = 0;
    for (const auto& asset : assets)
        if (isExistingFile (asset.source))
            totalBytes += asFile (asset.source).getSize();

    // Whole mebibytes, rounded down: with a limit of 1000, a total of 1000.9 passes and 1001 is
    // refused as 1MB over. Missing files count as nothing.
    const auto totalMB = totalBytes / bytesPerMebibyte;
    if (totalMB > sizeLimitMB)
    {
        message = "Audio files are too large - preset size over the size limit by " + juce::String (totalMB - sizeLimitMB) + "MB";
        return false;
    }

    juce::String missing;
    for (const auto& asset : assets)
        if (const auto source = toWindowsDataPath (asset.source); ! isExistingFile (source))
            missing += source + "\n";

    // Only a warning: the export goes on, and the text survives in message unless a later failure
    // replaces it.
    if (missing.isNotEmpty())
        message = "Files used in this preset could not be found:\n" + missing;

    // Only files that are in the bundle get their paths changed.
    const auto audioFolder = folder.getChildFile (vardel::bundleAudioFolder);
    std::map<juce::String, juce::String> bundlePathBySource;

    for (const auto& asset : assets)
    {
        const auto source = asFile (asset.source);
        if (! source.existsAsFile())
            continue;

        const auto target = audioFolder.getChildFile (toWindowsDataPath (asset.bundlePath));
        // The order matters: the target must prove to lie inside the audio folder before anything
        // is created or deleted, and its "Asset<i>" folder must exist before the copy.
        const bool copied = target.isAChildOf (audioFolder)
                         && target.getParentDirectory().createDirectory().wasOk()
                         && (! target.exists() || target.deleteFile())
                         && source.copyFileTo (target);
        if (! copied)
        {
            message = "Failed to create bundle. Unable to copy audio file " + asset.source;
            return false;
        }

        bundlePathBySource.emplace (toWindowsDataPath (asset.source), asset.bundlePath);
    }

    const auto presetFile = folder.getChildFile (vardel::bundlePresetFolder)
                                  .getChildFile (outputFile.getFileNameWithoutExtension() + vardel::presetFileExtension);
    // A deep copy, because rewriting paths in the shared tree would redirect the caller's preset
    // to bundle paths.
    auto bundledPreset = preset.createCopy();
    rewriteSamplePaths (bundledPreset, bundlePathBySource);

    // The exception becomes a message and false, so control returns to createBundle and its
    // cleanup.
    try
    {
        writePresetXml (bundledPreset, presetFile);
    }
    catch (const vardel::PresetException& e)
    {
        message = "Failed to create bundle. Unable to write preset file " + presetFile.getFullPathName() + " (" + e.what() + ")";
        return false;
    }

    if (outputFile.isDirectory() || ! writeArchive (folder, outputFile))
    {
        message = cannotWriteBundleText;
        return false;
    }

    return true;
}

void PresetBundler::removeTemporaryFolder() const
{
    const auto folder = getTemporaryBundleFolder();

    // Only ever this export's own folder inside the temporary folder.
    if (folder != juce::File() && folder.getParentDirectory() == getTempFolder()
        && folder.getFileName().startsWith (tempFolderPrefix) && folder.isDirectory())
        folder.deleteRecursively();
}
