#pragma once

#include "content/packages/PackageInfo.h"

#include <stdexcept>
#include <vector>

/** A failure to read a package manifest. Types: 0 file not found, 1 invalid JSON,
    2 a required field missing, 3 a path that would leave its folder. */
class ManifestException : public std::runtime_error
{
public:
    enum Type
    {
        fileNotFound = 0,
        invalidJson = 1,
        missingField = 2,
        unsafePath = 3
    };

    ManifestException (int type, const juce::String& detail, const juce::File& file);

    int getType() const noexcept { return type; }

    static juce::String getTypeText (int type);

private:
    int type;
};

/** Files named by a manifest are missing. */
class PackageException : public std::runtime_error
{
public:
    explicit PackageException (const juce::String& detail);

    int getCode() const noexcept { return code; }

private:
    int code = 0;
};

/** A parsed manifest.json. */
struct PackageManifest
{
    struct PresetEntry
    {
        juce::String name, folder, path;

        explicit PresetEntry (const juce::String& text);
    };

    PackageManifest() = default;
    /** Reads the file; throws ManifestException. */
    explicit PackageManifest (const juce::File& manifestFile);

    int manifestVersion = 0;
    juce::String name;
    juce::String slug;
    juce::String version;
    juce::String description;
    juce::StringArray categories;
    juce::StringArray tags;
    juce::String author;
    bool assetsOnly = false;
    std::vector<PresetEntry> presets;
    juce::StringArray images;
    juce::StringArray audioAssets;
    juce::var json;
    juce::File file;
};

/** A package whose listed files were all found in its folders. */
struct Package
{
    /** Throws PackageException listing the missing files. */
    Package (PackageManifest manifest, PackageDirectories directories);

    /** Keeps the address up to (not including) its first "?". */
    void setDownloadUrl (const juce::String& url);

    std::vector<juce::File> audioAssetFiles;
    std::vector<juce::File> imageFiles;
    std::vector<juce::File> presetFiles;
    PackageManifest manifest;
    PackageDirectories directories;
    juce::String downloadUrl;
    juce::String slug;
};

/** True when a manifest's relative path stays inside the folder it is read against:
    not absolute, no ".." part, and its file below the folder (or the folder itself for ""). */
bool isSafeRelativePath (const juce::String& path, const juce::File& folder);
