// Steps 6 to 12 of the install: checksum, unpacking, manifest, contents, moving the files into
// the content folders, removing the cache and marking the new presets.

#include "content/packages/PackageInstaller.h"

#include "core/CheckedZipExtraction.h"
#include "core/TextUtilities.h"
#include "constants/ContentLibraryKeys.h"
#include "content/packages/ArchiveChecksum.h"
#include "platform/ChildFiles.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <set>

namespace
{
    // Looked for directly inside the extraction folder, and the last part of the path the manifest
    // is installed under.
    constexpr const char* manifestFileName = "manifest.json";
    const juce::String& assetsFolderName = vardel::constants::contentLibraryKeys().factoryAssetsFolderName;
    constexpr const char* presetsFolderName = "Presets";
    constexpr const char* thumbnailsFolderName = "Thumbnail Resources";

    /** Files placed beside their destinations first, then renamed into place together: a failure
        before the last rename leaves the content folders as they were. */
    class StagedMoves
    {
    public:
        // Removes the hidden copies that were not renamed into place, so each early return in
        // copyPackageData() cleans up after itself.
        ~StagedMoves()
        {
            for (const auto& move : moves)
                if (! move.placed)
                    move.temporary.deleteFile();
        }

        // Moves the source to a hidden file beside its destination. An empty destination means the
        // path was refused and fails the install; a source that already is its destination, or was
        // staged before, counts as done.
        bool stage (const juce::File& source, const juce::File& destination)
        {
            if (destination == juce::File())
                return false;

            // The insert also records the source. A file listed twice has already left its place
            // after the first move, so without this the second mention would fail the existence
            // check below.
            if (source.getFullPathName().equalsIgnoreCase (destination.getFullPathName())
                || ! staged.insert (source.getFullPathName()).second)
                return true;

            if (! source.existsAsFile() || destination.getParentDirectory().createDirectory().failed())
                return false;

            // A fixed name: what an interrupted install left is replaced by the next one.
            const auto temporary = destination.getSiblingFile ("." + destination.getFileName() + ".installing");
            // A rename on one volume, a copy into the hidden file otherwise.
            if (! source.moveFileTo (temporary))
            {
                // A move across volumes can fail halfway through the copy, so a partial hidden
                // file is removed.
                temporary.deleteFile();
                return false;
            }

            moves.push_back ({ temporary, destination });
            return true;
        }

        bool placeAll()
        {
            for (auto& move : moves)
            {
                if (std::rename (move.temporary.getFullPathName().toRawUTF8(), move.destination.getFullPathName().toRawUTF8()) != 0)
                    return false;
                // From here the destructor leaves this entry alone.
                move.placed = true;
            }
            return true;
        }

    private:
        struct Move
        {
            juce::File temporary, destination;
            bool placed = false;
        };

        std::vector<Move> moves;
        std::set<juce::String> staged;
    };
}

// Compares the archive's MD5 with the one in the package information and records both in the error
// context. A mismatch also clears the cache, so a bad download is not picked up again.
bool PackageInstaller::checkPackageIntegrity()
{
    const bool exists = archiveFile != juce::File() && archiveFile.existsAsFile();
    auto& context = errorContexts["checksum_context"];
    context = { { "file_exists", exists ? "True" : "False" } };

    if (! exists)
        return false;

    // A digest already at hand from the download saves reading the whole archive again.
    const auto measured = downloadedDigest.has_value() ? *downloadedDigest : md5OfFile (archiveFile);
    context["file_size"] = juce::String (archiveFile.getSize());
    context["measured_checksum"] = measured;
    context["expected_checksum"] = info.checksum;

    // An empty measurement fails even when the expected checksum is empty too; the comparison
    // alone would accept that pair.
    if (measured.isNotEmpty() && measured.equalsIgnoreCase (info.checksum))
        return true;

    deleteCachedData();
    return false;
}

// Unpacks into the staging folder, then moves the result to extractFolder, which the later steps
// read. The problem text is kept in extractError under its lock, and an empty text means success.
bool PackageInstaller::decompressPackage()
{
    setState (Decompressing);

    const auto caches = vardel::constants::contentLibraryKeys().packageCachesFolder();
    const auto unpackRoot = vardel::platform::childNamed (caches, ".unpack");
    // Unpacked into a fresh hidden folder, which only a complete unpacking turns into the
    // extraction folder; what an interrupted install left there goes first.
    const auto staging = vardel::platform::childNamed (unpackRoot, info.slug);
    extractFolder = isSafeSlug (info.slug) ? vardel::platform::childNamed (caches, info.slug) : juce::File();

    if (extractFolder == juce::File() || staging == juce::File())
    {
        // Left empty so that deleteCachedData() has no folder to delete for a refused name.
        extractFolder = juce::File();
        const std::lock_guard<std::mutex> guard (extractErrorLock);
        extractError = "The package name " + info.slug + " cannot name a folder";
        return false;
    }

    vardel::platform::deleteRecursivelyInside (staging, unpackRoot);
    // The callback lets a request to stop the thread end a long extraction.
    auto problem = extractZipChecked (archiveFile, staging, [this] { return threadShouldExit(); });

    if (problem.isEmpty())
    {
        // The previous extraction is dropped only once the new one is complete.
        vardel::platform::deleteRecursivelyInside (extractFolder, caches);
        // The files are taken from a top folder named after the slug. An archive without one moves
        // nothing, and parseManifest() then finds no manifest to read.
        const auto unpacked = vardel::platform::childNamed (staging, info.slug);
        if (unpacked.isDirectory() && ! unpacked.moveFileTo (extractFolder))
            problem = "The unpacked package could not be moved to " + extractFolder.getFullPathName();
    }

    // Runs after success and failure alike, since whatever is still in staging is of no further
    // use.
    vardel::platform::deleteRecursivelyInside (staging, unpackRoot);
    unpackRoot.deleteFile();   // only when empty

    const std::lock_guard<std::mutex> guard (extractErrorLock);
    extractError = problem;
    return problem.isEmpty();
}

// Needs the extraction folder from decompressPackage(). Only a missing manifest clears the cache
// here; an unreadable one or a foreign slug just returns false.
bool PackageInstaller::parseManifest()
{
    setState (ParsingManifest);
    const auto file = extractFolder.getChildFile (manifestFileName);

    if (! file.existsAsFile())
    {
        deleteCachedData();
        return false;
    }

    try
    {
        manifest = std::make_unique<PackageManifest> (file);
    }
    catch (const ManifestException&)
    {
        return false;
    }

    // The package is installed and registered under this installer's slug.
    if (manifest->slug != slug)
        return false;

    if (info.isLocal)
        ::readPackageInfo (info, manifest->json, true);

    return true;
}

// Builds a Package over the extracted folders; an exception from its constructor is what marks the
// contents as bad. The file lists it holds are what copyPackageData() moves.
bool PackageInstaller::checkPackageContents()
{
    setState (CheckingPackageContents);

    if (manifest == nullptr)
        return false;

    try
    {
        stagedPackage = std::make_unique<Package> (*manifest, PackageDirectories { extractFolder.getChildFile (assetsFolderName),
                                                                                   extractFolder.getChildFile (presetsFolderName),
                                                                                   extractFolder.getChildFile (thumbnailsFolderName),
                                                                                   {} });
    }
    catch (const std::exception&)
    {
        return false;
    }

    return true;
}

// Stages presets, images, audio and manifest first and renames them only when all of them are
// staged. Afterwards manifest and installedPackage describe the installed files instead of the
// extracted ones.
bool PackageInstaller::copyPackageData()
{
    setState (CopyingData);

    if (stagedPackage == nullptr)
        return false;

    StagedMoves moves;
    bool ok = true;

    // Keeps each file's path relative to its source folder, so "A/b.wav" below from lands at
    // "A/b.wav" below to. Stops at the first file that can't be staged.
    const auto stageList = [&] (const std::vector<juce::File>& files, const juce::File& from, const juce::File& to)
    {
        for (const auto& file : files)
            if (! moves.stage (file, vardel::platform::descendantAt (to, file.getRelativePathFrom (from))))
                return false;
        return true;
    };

    ok = stageList (stagedPackage->presetFiles, stagedPackage->directories.presets, directories.presets)
      && stageList (stagedPackage->imageFiles, stagedPackage->directories.thumbnails, directories.thumbnails)
      && stageList (stagedPackage->audioAssetFiles, stagedPackage->directories.factoryAssets, directories.factoryAssets);

    // Each version has its own folder: slug "drums" at version "1.2.0" gives
    // "drums/1.2.0/manifest.json".
    const auto installedManifest = vardel::platform::descendantAt (directories.manifests, slug + "/" + manifest->version + "/" + manifestFileName);
    if (installedManifest == juce::File())
        return false;
    installedManifestFile = installedManifest.getFullPathName();

    // The manifest goes last: an installed manifest always names files that are in place.
    ok = ok && moves.stage (extractFolder.getChildFile (manifestFileName), installedManifest) && moves.placeAll();
    if (! ok)
        return false;

    try
    {
        // Read again from the new place, because staging moved the extracted files away.
        manifest = std::make_unique<PackageManifest> (installedManifest);
        installedPackage = std::make_unique<Package> (*manifest, directories);
        installedPackage->setDownloadUrl (info.downloadUrl);
    }
    catch (const std::exception&)
    {
        return false;
    }

    return true;
}

// When an extraction folder exists the result tells only whether that was deleted; otherwise it
// tells whether the archive was. False can therefore also mean there was nothing to delete.
bool PackageInstaller::deleteCachedData()
{
    setState (DeletingCachedData);

    bool archiveDeleted = false;
    // The archive of a local package is no download, so it stays.
    if (! info.isLocal && archiveFile.existsAsFile())
        archiveDeleted = archiveFile.deleteFile();

    if (extractFolder != juce::File() && extractFolder.isDirectory())
        return vardel::platform::deleteRecursivelyInside (extractFolder, vardel::constants::contentLibraryKeys().packageCachesFolder());

    return archiveDeleted;
}

// A package without presets has nothing to mark and succeeds at once.
bool PackageInstaller::updateBrowserData()
{
    setState (UpdatingBrowser);

    if (installedPackage == nullptr || installedPackage->presetFiles.empty())
        return true;

    if (manifest == nullptr || ! presetsInstalled)
        return false;

    juce::StringArray names;
    for (const auto& preset : manifest->presets)
        names.add (preset.name);

    // The callback and the names are captured by value, so the message thread doesn't touch this
    // installer. The step returns without waiting for the marking.
    juce::MessageManager::callAsync ([marker = presetsInstalled, names] { marker (names); });
    return true;
}
