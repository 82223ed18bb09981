/*
 * Reads a package's manifest.json and ties it to the files on disk. The PackageManifest
 * constructor parses the file, requires the identifying fields and a resource list, gathers the
 * listed presets, images and audio files, and refuses unsafe paths by their text alone. A Package
 * is then built from a manifest and the content folders: it resolves each path against its folder
 * and requires the file to exist. Both constructors report failure by throwing, so a Package that
 * exists had its files in place when it was built.
 */
#include "content/packages/PackageManifest.h"
#include "core/BoundedJson.h"

#include "core/TextUtilities.h"
#include "constants/ContentLibraryKeys.h"
#include "constants/KeyCatalogues.h"

namespace
{
    const auto& contentKeys() { return vardel::constants::contentLibraryKeys(); }
    const auto& keys() { return vardel::constants::keyCatalogues(); }

    juce::String manifestMessage (int type, const juce::String& detail, const juce::File& file)
    {
        auto message = "Error: Manifest '" + file.getFullPathName() + "' - " + ManifestException::getTypeText (type);
        if (detail.isNotEmpty())
            message << ": " << detail;
        return message;
    }

    // Judges the text alone, so a drive letter or a leading backslash counts as absolute on each
    // platform: "C:kit.wav" is refused on macOS as well.
    bool isAbsoluteText (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('\\')
            || (path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':');
    }

    // With 100 missing files the exception still lists them; with 101 it gives just the count.
    constexpr int maximumListedMissingFiles = 100;
}

ManifestException::ManifestException (int t, const juce::String& detail, const juce::File& file)
    : std::runtime_error (manifestMessage (t, detail, file).toStdString()), type (t)
{
}

juce::String ManifestException::getTypeText (int type)
{
    switch (type)
    {
        case fileNotFound: return "File not found";
        case invalidJson:  return "Invalid JSON format";
        case missingField: return "Missing required field";
        case unsafePath:   return "Unsafe path";
        default:           return "Unknown error";
    }
}

PackageException::PackageException (const juce::String& detail)
    : std::runtime_error (("Package missing asset file(s):\n\t" + detail).toStdString())
{
}

// "Keys/Soft/Pad.v2.preset" gives the folder "Keys", the first part only, and the name "Pad", cut
// at the first dot of the file name. Text without a slash serves as its own folder.
PackageManifest::PresetEntry::PresetEntry (const juce::String& text)
    : path (text)
{
    folder = text.containsChar ('/') ? text.upToFirstOccurrenceOf ("/", false, false) : text;
    const auto fileName = text.fromLastOccurrenceOf ("/", false, false);
    name = fileName.containsChar ('.') ? fileName.upToFirstOccurrenceOf (".", false, false) : fileName;
}

// Parts between slashes of either kind are compared whole: "a/../b" is refused although it would
// stay inside, while "a..b" passes.
bool isSafeRelativePath (const juce::String& path, const juce::File& folder)
{
    if (path.isEmpty())
        return true;

    // A leading "~" would be read as a home folder.
    if (isAbsoluteText (path) || path.startsWithChar ('~') || juce::StringArray::fromTokens (path, "/\\", "").contains (".."))
        return false;

    // With an empty folder only the text can be judged.
    return folder == juce::File() || folder.getChildFile (path).isAChildOf (folder);
}

PackageManifest::PackageManifest (const juce::File& manifestFile)
    : file (manifestFile)
{
    if (manifestFile == juce::File() || ! manifestFile.existsAsFile())
        throw ManifestException (ManifestException::fileNotFound, manifestFile.getFullPathName(), manifestFile);

    const auto parsed = parseBoundedJson (manifestFile.loadFileAsString(), json);
    if (parsed.failed())
        throw ManifestException (ManifestException::invalidJson, parsed.getErrorMessage(), manifestFile);

    // Going through text accepts the version as a number or a string, and a missing one reads as
    // 0. A newer format is only warned about and still parsed.
    manifestVersion = json[contentKeys().manifestFormatVersionKey].toString().getIntValue();
    if (manifestVersion > 1)
        juce::Logger::writeToLog ("Warning: Manifest file version is newer than version supported by the parser. File:\n"
                                  + manifestFile.getFileName());

    name = json[keys().manifestNameKey].toString();
    slug = json[keys().manifestSlugKey].toString();
    version = json[keys().manifestVersionKey].toString();
    description = json[keys().manifestDescriptionKey].toString();
    author = json[contentKeys().manifestAuthorKey].toString();
    // A JSON true becomes "1" and counts; the text "true" reads as 0 and does not.
    assetsOnly = json[contentKeys().manifestAssetsOnlyKey].toString().getIntValue() != 0;

    if (slug.isEmpty() || name.isEmpty() || version.isEmpty())
        throw ManifestException (ManifestException::missingField, "name, slug, version", manifestFile);

    // Slug and version name the installed manifest's folders.
    if (! isSafeSlug (slug))
        throw ManifestException (ManifestException::unsafePath, "slug " + slug, manifestFile);
    if (! isDottedVersion (version))
        throw ManifestException (ManifestException::unsafePath, "version " + version, manifestFile);

    appendTextsOf (categories, json[contentKeys().manifestCategoriesKey]);
    appendTextsOf (tags, json[contentKeys().manifestTagsKey]);

    // The list must be present but may be empty.
    const auto* resources = json[contentKeys().manifestResourcesKey].getArray();
    if (resources == nullptr)
        throw ManifestException (ManifestException::missingField, "resources", manifestFile);

    // Several resources add to the same lists, so which resource a path came from is not kept.
    for (const auto& resource : *resources)
    {
        if (! resource.isObject())
            continue;

        if (const auto* presetTexts = resource[contentKeys().manifestPresetsKey].getArray())
            for (const auto& text : *presetTexts)
                if (const auto path = text.toString(); path.isNotEmpty())
                    presets.emplace_back (path);

        appendTextsOf (images, resource[contentKeys().manifestImagesKey]);
        appendTextsOf (audioAssets, resource[keys().manifestAudioAssetsKey]);
    }

    // The content folders are not known here, so the paths are tested against an empty one;
    // Package tests them again with the real folder. One refused path rejects the whole manifest.
    const auto checkPaths = [&manifestFile] (const juce::StringArray& paths)
    {
        for (const auto& path : paths)
            if (! isSafeRelativePath (path, {}))
                throw ManifestException (ManifestException::unsafePath, path, manifestFile);
    };

    juce::StringArray presetPaths;
    for (const auto& preset : presets)
        presetPaths.add (preset.path);

    checkPaths (presetPaths);
    checkPaths (images);
    checkPaths (audioAssets);
}

// slug is copied from the manifest member, which is declared before it; the parameter has been
// moved from by then.
Package::Package (PackageManifest m, PackageDirectories folders)
    : manifest (std::move (m)), directories (std::move (folders)), slug (manifest.slug)
{
    juce::StringArray missing;

    // Notes a missing file instead of throwing at once, so that the exception can name them
    // together.
    const auto collect = [&missing] (const juce::File& folder, const juce::String& path, std::vector<juce::File>& into)
    {
        // The manifest's paths were checked when it was read; a folder moved below a link is checked here.
        const auto file = isSafeRelativePath (path, folder) ? folder.getChildFile (path) : juce::File();
        into.push_back (file);

        // existsAsFile() is false for a directory, so a path that resolves to a folder counts as
        // missing too. A refused path has no full path and is listed as it was written.
        if (file == juce::File() || ! file.existsAsFile())
            missing.add (file == juce::File() ? path : file.getFullPathName());
    };

    for (const auto& path : manifest.audioAssets)
        collect (directories.factoryAssets, path, audioAssetFiles);
    for (const auto& preset : manifest.presets)
        collect (directories.presets, preset.path, presetFiles);
    for (const auto& path : manifest.images)
        collect (directories.thumbnails, path, imageFiles);

    if (missing.size() > maximumListedMissingFiles)
        throw PackageException (juce::String (missing.size()) + " assets are missing, too many to list.");

    if (! missing.isEmpty())
        throw PackageException (missing.joinIntoString ("\n\t"));
}

void Package::setDownloadUrl (const juce::String& url)
{
    // "kit.zip?x=1" becomes "kit.zip"; text without a "?" is kept whole.
    downloadUrl = url.upToFirstOccurrenceOf ("?", false, false);
}
