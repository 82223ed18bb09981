#pragma once

#include <juce_core/juce_core.h>

/** One content package as the web service's package list describes it (or a local archive
    and its manifest). */
struct PackageInfo
{
    struct Author
    {
        juce::String url, name, email;
    };

    juce::String name;
    juce::String slug;
    juce::String version;
    juce::String description;
    juce::StringArray categories;
    juce::StringArray tags;
    juce::Array<Author> authors;
    juce::String downloadUrl;
    juce::String maximumVersion;
    juce::String minimumVersion;
    juce::String checksum;
    juce::String size;
    bool isLocal = false;
};

/** The four content folders a package installs into. */
struct PackageDirectories
{
    juce::File factoryAssets;
    juce::File presets;
    juce::File thumbnails;
    juce::File manifests;

    bool isEmpty() const;
};

/** Fills info from a package-list entry (or, with isLocal, a manifest's object). The lists are
    appended to; a local entry keeps checksum, download address and size. */
void readPackageInfo (PackageInfo& info, const juce::var& entry, bool isLocal);

/** Information of a local archive: name and slug from its file name, its path as address,
    its MD5 and its size in bytes. */
PackageInfo makeLocalPackageInfo (const juce::File& archive);

/** The file name without extension of a path in either separator style: the text after the
    last separator up to the last dot (to the end when no dot follows). */
juce::String archiveBaseName (const juce::String& path);

/** Appends every element of a JSON array as text; anything else appends nothing. */
void appendTextsOf (juce::StringArray& target, const juce::var& values);

/** True for a version of dotted digits ("1", "1.0.0"; not "", "1.", "../x"). */
bool isDottedVersion (const juce::String& version);
