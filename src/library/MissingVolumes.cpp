/*
 * Works out which volume a path lies on and whether that volume is connected, from the texts of
 * the two mount tables. Candidate mount points come from the shape of the path itself and from the
 * fstab, and the longest one holding the path wins. That volume is then looked up among the
 * mounted points, except for network shares, which are tested on disk. The tables are passed in as
 * text, so the parsing works on any text given.
 */
#include "library/MissingVolumes.h"

namespace missing_volumes
{
namespace
{
    /** Undoes the octal escapes of the mount tables ("\\040" for a space). */
    juce::String unescape (const juce::String& field)
    {
        juce::String text;
        for (int i = 0; i < field.length(); ++i)
        {
            // Near the end of the field fewer than three characters remain, and the backslash is
            // copied as it stands. For "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a space. Decoded
            // text is not scanned again, so "\134040" gives a literal "\040".
            const auto digits = field.substring (i + 1, i + 4);
            if (field[i] == '\\' && digits.length() == 3 && digits.containsOnly ("01234567"))
            {
                text << juce::String::charToString ((juce::juce_wchar) ((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
            }
            else
            {
                text << juce::String::charToString (field[i]);
            }
        }
        return text;
    }

    juce::StringArray fstabMountPoints (const juce::String& fstab)
    {
        juce::StringArray points;
        for (const auto& line : juce::StringArray::fromLines (fstab))
        {
            const auto trimmed = line.trim();
            if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
                continue;
            auto fields = juce::StringArray::fromTokens (trimmed, " \t", {});
            fields.removeEmptyStrings();
            // Entries without a path, such as swap, and the root are no volumes. Unescaping comes
            // after the split, since a decoded space would break the field in two. Trailing
            // slashes go because the mounted points are compared as whole strings.
            if (fields.size() >= 2 && fields[1].startsWithChar ('/') && fields[1] != "/")
                points.add (unescape (fields[1]).trimCharactersAtEnd ("/"));
        }
        return points;
    }

    juce::StringArray mountedPoints (const juce::String& mountinfo)
    {
        juce::StringArray points;
        for (const auto& line : juce::StringArray::fromLines (mountinfo))
        {
            auto fields = juce::StringArray::fromTokens (line, " ", {});
            fields.removeEmptyStrings();
            // The fifth field of a mountinfo line is the mount point.
            if (fields.size() >= 5)
                points.add (unescape (fields[4]));
        }
        return points;
    }

    bool holds (const juce::String& mountPoint, const juce::String& path)
    {
        // The added slash keeps "/mnt/a" from holding "/mnt/ab/kick.wav".
        return mountPoint.isNotEmpty() && (path == mountPoint || path.startsWith (mountPoint + "/"));
    }

    /** The first parts of the path as a folder, when it has that many and more. */
    juce::String leading (const juce::StringArray& parts, int count)
    {
        // Something must follow the folder: with a count of 2, "/mnt/disk/kick.wav" gives
        // "/mnt/disk", but "/mnt/kick.wav" gives nothing.
        if (parts.size() <= count)
            return {};
        juce::String folder;
        for (int i = 0; i < count; ++i)
            folder << "/" << parts[i];
        return folder;
    }

    bool isNetworkShare (const juce::String& volume)
    {
        return volume.startsWith ("/run/user/") && volume.contains ("/gvfs/");
    }
}

MountTables MountTables::readSystem()
{
    return { juce::File ("/etc/fstab").loadFileAsString(), juce::File ("/proc/self/mountinfo").loadFileAsString() };
}

juce::String findVolume (const juce::String& path, const MountTables& tables)
{
    auto parts = juce::StringArray::fromTokens (path, "/", {});
    parts.removeEmptyStrings();

    juce::StringArray candidates;
    // Indexing past the end of a StringArray yields an empty string, so short or empty paths need
    // no size check here.
    if (parts[0] == "media")
        candidates.add (leading (parts, 3));
    if (parts[0] == "run" && parts[1] == "media")
        candidates.add (leading (parts, 4));
    if (parts[0] == "run" && parts[1] == "user" && parts[3] == "gvfs")
        candidates.add (leading (parts, 5));
    if (parts[0] == "mnt")
        candidates.add (leading (parts, 2));
    candidates.addArray (fstabMountPoints (tables.fstab));

    juce::String best;
    for (const auto& candidate : candidates)
        if (holds (candidate, path) && candidate.length() > best.length())
            best = candidate;
    return best;
}

juce::StringArray findDisconnectedVolumes (const juce::StringArray& paths, const MountTables& tables)
{
    const auto mounted = mountedPoints (tables.mountinfo);
    juce::StringArray volumes, disconnected;

    for (const auto& path : paths)
    {
        const auto volume = findVolume (path, tables);
        if (volume.isEmpty() || volumes.contains (volume))
            continue;
        // Noted whether connected or not, so each volume is checked once however many paths lie on
        // it.
        volumes.add (volume);

        // GVfs mounts one folder for all shares, so a single share has no mountinfo line of its
        // own and its folder is looked for instead.
        const bool connected = isNetworkShare (volume) ? juce::File (volume).isDirectory() : mounted.contains (volume);
        if (! connected)
            disconnected.add (volume);
    }
    return disconnected;
}
}
