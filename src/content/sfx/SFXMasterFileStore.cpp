/*
 * Keeps sound files on disk, in one folder per asset id below a root folder. A file is first
 * written under a ".part" name and gets its final name only when commitPart() or commitRendered()
 * accepts it. Both put an ".unclaimed" marker beside it first; claim() removes that marker when
 * the file is taken into use, and prune() deletes the oldest files still marked once they exceed a
 * size limit. Paths are worked out anew from asset id and display name on each call, so the same
 * pair must be passed throughout.
 */
#include "content/sfx/SFXMasterFileStore.h"

#include "core/DataFolders.h"
#include "platform/ChildFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    const juce::String rootFolderName { "sfx_drag" };
    const juce::String partSuffix { ".part" };
    const juce::String unclaimedSuffix { ".unclaimed" };
    const juce::String pitchSuffixPrefix { "_PITCH" };
    // Counted in characters and applied to pitched names only; the byte limit below applies as
    // well.
    constexpr int maxFileNameLength = 128;
    // ext4 takes 255 bytes a name; ".unclaimed" and ".part" must still fit behind it.
    constexpr int maxFileNameBytes = 200;

    using vardel::platform::childNamed;

    // An empty file stays empty, so a refused name doesn't turn into a path made of the suffix
    // alone.
    juce::File withSuffix (const juce::File& file, const juce::String& suffix)
    {
        return file == juce::File() ? juce::File() : juce::File (file.getFullPathName() + suffix);
    }

    bool hasMasterExtension (const juce::String& name)
    {
        for (auto* extension : { ".wav", ".mp3", ".flac" })
            if (name.endsWithIgnoreCase (extension))
                return true;

        return false;
    }

    // The playback speed as a rounded percentage: 12 semitones give 200, -12 give 50, and 7 give
    // 150 (from 149.83). The limit keeps extreme values within the integer's range.
    juce::int64 speedPercent (int semitones)
    {
        const auto percent = std::nearbyint (100.0 * std::exp2 (semitones / 12.0));
        return (juce::int64) juce::jlimit (0.0, 1.0e18, percent);
    }

    juce::String withoutControlCharacters (const juce::String& text)
    {
        juce::String kept;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x20 && *p != 0x7f)
                kept << juce::String::charToString (*p);
        return kept;
    }

    /** The longest start of the text that takes at most maxBytes of UTF-8. */
    juce::String cutToBytes (const juce::String& text, int maxBytes)
    {
        int bytes = 0, characters = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++characters)
        {
            // The cut falls before the character that would pass the limit, so no character is
            // split: "aéb" at 2 bytes gives "a", because "é" takes two.
            bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
            if (bytes > maxBytes)
                return text.substring (0, characters);
        }
        return text;
    }

    int utf8Bytes (const juce::String& text) { return (int) text.getNumBytesAsUTF8(); }

    /** The name within maxFileNameBytes, keeping a short extension. */
    juce::String cutNameToBytes (const juce::String& name)
    {
        if (utf8Bytes (name) <= maxFileNameBytes)
            return name;

        const auto dot = name.lastIndexOfChar ('.');
        // The dot counts among the 12 characters, and a dot at the very start begins no extension.
        // A name of 250 ASCII letters plus ".flac" keeps 195 letters and the ending, 200 bytes in
        // all.
        const auto extension = dot > 0 && name.length() - dot <= 12 ? name.substring (dot) : juce::String();
        return cutToBytes (name.dropLastCharacters (extension.length()), maxFileNameBytes - utf8Bytes (extension)) + extension;
    }

    /** Two downloads may make the same parent folders at once: JUCE reports the mkdir that
        lost the race as a failure, so a folder that exists afterwards counts, and one more
        try makes what the lost race left out. */
    bool makeFolder (const juce::File& folder)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (folder.createDirectory().wasOk() || folder.isDirectory())
                return true;

        return folder.isDirectory();
    }

    // What prune() noted about one marked file during its search; the file may have been claimed
    // since.
    struct UnclaimedEntry
    {
        juce::File ready, marker;
        SFXMasterFileStore::AssetId assetId = 0;
        juce::int64 size = 0, modified = 0;
    };
}

juce::File SFXMasterFileStore::defaultRootProvider()
{
    return childNamed (getTempFolder(), rootFolderName);
}

SFXMasterFileStore::SFXMasterFileStore (RootProvider provider) : rootProvider (std::move (provider))
{
}

// Turns a display name into the file name used on disk. The same input gives the same name, which
// lets the other methods find a file again without storing its path.
juce::String SFXMasterFileStore::fileNameFor (AssetId assetId, const juce::String& displayName)
{
    // Trimmed a second time because the cut can leave a space at the end.
    auto name = cutNameToBytes (withoutControlCharacters (juce::File::createLegalFileName (displayName)).trim()).trim();

    // Also true for an empty name, so "", "." and ".." all become "sound_" plus the id, and ".wav"
    // is added below.
    if (name.containsOnly ("."))
        name = "sound_" + juce::String (assetId);

    // A leading "~" names no file here (it would read as a home folder).
    if (name.startsWithChar ('~'))
        name = "_" + name.substring (1);

    // Another ending is kept and extended: "boom.ogg" becomes "boom.ogg.wav". Four bytes are held
    // back for the addition.
    if (! hasMasterExtension (name))
        name = cutToBytes (name, maxFileNameBytes - 4) + ".wav";

    return name;
}

// "Kick.wav" at 12 semitones becomes "Kick_PITCH200.wav". At 0 the display name comes back
// untouched, since no separate file is needed.
juce::String SFXMasterFileStore::pitchedFileName (AssetId assetId, const juce::String& displayName, int semitones)
{
    if (semitones == 0)
        return displayName;

    const auto master = fileNameFor (assetId, displayName);
    const auto suffix = pitchSuffixPrefix + juce::String (speedPercent (semitones));
    const auto base = master.upToLastOccurrenceOf (".", false, false);
    // Shortens the base and never the suffix, which tells the pitches apart. With "_PITCH200" 115
    // characters remain, and the byte limit is applied after that.
    const auto keep = juce::jmax (maxFileNameLength - 4 - suffix.length(), 1);

    return cutToBytes (base.substring (0, keep), maxFileNameBytes - 4 - utf8Bytes (suffix)) + suffix + ".wav";
}

juce::File SFXMasterFileStore::assetFolder (AssetId assetId) const
{
    return childNamed (rootProvider(), juce::String (assetId));
}

juce::File SFXMasterFileStore::fileFor (AssetId assetId, const juce::String& name) const
{
    return childNamed (assetFolder (assetId), fileNameFor (assetId, name));
}

juce::File SFXMasterFileStore::partFile (AssetId assetId, const juce::String& name) const
{
    return withSuffix (fileFor (assetId, name), partSuffix);
}

juce::File SFXMasterFileStore::unclaimedMarkerFor (AssetId assetId, const juce::String& name) const
{
    return withSuffix (fileFor (assetId, name), unclaimedSuffix);
}

// An empty file counts as missing.
juce::File SFXMasterFileStore::existingFile (AssetId assetId, const juce::String& name) const
{
    const auto file = fileFor (assetId, name);
    return file.existsAsFile() && file.getSize() > 0 ? file : juce::File();
}

std::unique_ptr<juce::FileOutputStream> SFXMasterFileStore::openPartStream (AssetId assetId, const juce::String& name) const
{
    const auto part = partFile (assetId, name);

    if (part == juce::File() || ! makeFolder (part.getParentDirectory()))
        return nullptr;

    auto stream = std::make_unique<juce::FileOutputStream> (part, 16384);

    // JUCE opens an existing file for appending, so what an earlier attempt left must be cut off
    // or the new data would follow it.
    if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
        return nullptr;

    return stream;
}

// Accepts a part file only at exactly the expected size; any other size deletes it and returns an
// empty file.
juce::File SFXMasterFileStore::commitPart (AssetId assetId, const juce::String& name, juce::int64 expectedBytes) const
{
    const auto part = partFile (assetId, name);

    if (! part.existsAsFile() || part.getSize() != expectedBytes)
    {
        if (part.exists())
            part.deleteFile();

        return {};
    }

    const auto ready = fileFor (assetId, name);

    if (ready.exists() && ! ready.deleteFile())
        return {};

    // Marked before the rename, so the finished file never stands there without its marker and
    // prune() can account for it. A marker without a file does no harm, since prune() passes over
    // it.
    markUnclaimed (assetId, name);
    return part.moveFileTo (ready) ? ready : juce::File();
}

// For output whose size isn't known beforehand: anything that isn't empty is accepted.
// moveFileTo() itself replaces an older file of that name, and a failed move deletes the part.
juce::File SFXMasterFileStore::commitRendered (AssetId assetId, const juce::String& name) const
{
    const auto part = partFile (assetId, name);

    if (! part.existsAsFile() || part.getSize() <= 0)
    {
        if (part.exists())
            part.deleteFile();

        return {};
    }

    const auto ready = fileFor (assetId, name);
    markUnclaimed (assetId, name);

    if (part.moveFileTo (ready))
        return ready;

    part.deleteFile();
    return {};
}

void SFXMasterFileStore::markUnclaimed (AssetId assetId, const juce::String& name) const
{
    if (const auto marker = unclaimedMarkerFor (assetId, name); marker != juce::File() && ! marker.exists())
        marker.create();
}

// Succeeds as well for a file that was claimed before. It fails when the file is missing or the
// marker can't be removed, because prune() could still delete a marked file.
bool SFXMasterFileStore::claim (AssetId assetId, const juce::String& name)
{
    // The lock prune() holds while deleting: a claim on this store either removes the marker
    // first, and the file is spared, or finds the file already gone and returns false.
    const juce::ScopedLock guard (lock);

    if (existingFile (assetId, name) == juce::File())
        return false;

    const auto marker = unclaimedMarkerFor (assetId, name);

    if (marker.exists())
        marker.deleteFile();

    return ! marker.exists();
}

// Returns the number of bytes deleted. Only marked files count towards the limit; claimed ones are
// neither measured nor touched.
juce::int64 SFXMasterFileStore::prune (const std::set<AssetId>& keep)
{
    const auto root = rootProvider();

    if (! root.isDirectory())
        return 0;

    std::vector<UnclaimedEntry> entries;
    juce::int64 total = 0;

    for (const auto& marker : root.findChildFiles (juce::File::findFiles, true, "*" + unclaimedSuffix,
                                                   juce::File::FollowSymlinks::no))
    {
        const auto folder = marker.getParentDirectory();
        // "Kick.wav.unclaimed" loses its last 10 characters and leads back to "Kick.wav".
        const auto ready = childNamed (folder, marker.getFileName().dropLastCharacters (unclaimedSuffix.length()));

        if (! ready.existsAsFile())
            continue;

        // The folder's name is the asset id, which is compared with keep below.
        entries.push_back ({ ready, marker, folder.getFileName().getLargeIntValue(), ready.getSize(),
                             ready.getLastModificationTime().toMilliseconds() });
        total += entries.back().size;
    }

    if (total <= unclaimedLimitBytes || entries.empty())
        return 0;

    // Oldest first, so the deletion below starts with the files that have waited longest.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const auto& a, const auto& b) { return a.modified < b.modified; });
    entries.pop_back();     // the newest unclaimed file always survives

    // Taken only after the search, so claims aren't held up by the disk scan. This is why each
    // marker is checked again in the loop.
    const juce::ScopedLock guard (lock);
    juce::int64 removed = 0;

    for (const auto& entry : entries)
    {
        // With a limit of 100 and files of 60, 50 and 40, oldest first, deleting the 60 leaves 90
        // and the loop ends.
        if (total <= unclaimedLimitBytes)
            break;

        // A claim since the search removed the marker: the file is in use now.
        if (keep.count (entry.assetId) > 0 || ! entry.marker.existsAsFile())
            continue;

        // The marker goes only after its file: if the deletion fails, the file stays marked and a
        // later call can try again.
        if (! entry.ready.deleteFile())
            continue;

        entry.marker.deleteFile();

        const auto folder = entry.ready.getParentDirectory();

        // Removes an asset's folder once nothing is left in it, but never the root.
        if (folder != root && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();

        total -= entry.size;
        removed += entry.size;
    }

    return removed;
}
