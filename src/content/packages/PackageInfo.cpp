/*
 * Builds package information from two sources, a JSON entry or a local archive file, and holds the
 * small text helpers for names and versions. Both ways fill the same structure, so the install
 * steps can treat them alike and branch on isLocal.
 */
#include "content/packages/PackageInfo.h"

#include "content/packages/ArchiveChecksum.h"

bool PackageDirectories::isEmpty() const
{
    return factoryAssets == juce::File() && presets == juce::File() && thumbnails == juce::File() && manifests == juce::File();
}

void appendTextsOf (juce::StringArray& target, const juce::var& values)
{
    if (const auto* array = values.getArray())
        for (const auto& value : *array)
            target.add (value.toString());
}

void readPackageInfo (PackageInfo& info, const juce::var& entry, bool isLocal)
{
    // Indexing a missing property gives a void value, whose text is empty, so absent fields need
    // no checks.
    info.name = entry["name"].toString();
    info.slug = entry["slug"].toString();
    info.version = entry["version"].toString();
    info.description = entry["desc"].toString();
    appendTextsOf (info.categories, entry["categories"]);
    appendTextsOf (info.tags, entry["tags"]);

    if (const auto* authors = entry["author"].getArray())
        for (const auto& author : *authors)
            info.authors.add ({ author["url"].toString(), author["name"].toString(), author["email"].toString() });

    info.isLocal = isLocal;
    const auto requirements = entry["requirements"];
    info.maximumVersion = requirements["vs_maximum_version"].toString();
    info.minimumVersion = requirements["vs_minimum_version"].toString();

    // For a local archive these three come from the file itself, through makeLocalPackageInfo, and
    // must not be overwritten by its manifest.
    if (! isLocal)
    {
        info.checksum = entry["checksum"].toString();
        info.downloadUrl = entry["pkg_url"].toString();
        info.size = entry["pkg_size"].toString();
    }
}

juce::String archiveBaseName (const juce::String& path)
{
    // Without a separator both searches give -1, so the name starts at 0. "a\b/pack.v2.zip" gives
    // "pack.v2", as only the last dot ends it.
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

PackageInfo makeLocalPackageInfo (const juce::File& archive)
{
    PackageInfo info;
    info.name = info.slug = archiveBaseName (archive.getFullPathName());
    info.downloadUrl = archive.getFullPathName();
    info.checksum = md5OfFile (archive);
    info.size = juce::String (archive.getSize());
    info.isLocal = true;
    return info;
}

bool isDottedVersion (const juce::String& version)
{
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    if (version.isEmpty() || parts.isEmpty())
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return false;

    return true;
}
