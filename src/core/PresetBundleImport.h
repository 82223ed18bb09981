#pragma once

#include "core/FrameworkExceptions.h"

#include <juce_core/juce_core.h>

#include <functional>

// Importing preset bundles: each bundle is extracted into its own folder below the import root
// (user data folder / "BundleImport"), replacing an earlier import of the same name.

namespace vardel
{
    /** What a bundle may hold (presets and their samples), read from its directory before
        anything is written. */
    inline constexpr int maxBundleEntries = 10000;
    inline constexpr juce::int64 maxBundleUnpackedBytes = (juce::int64) 4 << 30;

    /** An import its caller stopped: nothing was changed. */
    class BundleImportCancelled : public PresetException
    {
    public:
        using PresetException::PresetException;
    };
}

juce::File getBundleImportFolder();

/** The import root's child named after the bundle file (without extension, made a legal file
    name); no file at all when that name is empty or only dots, so that an import can never
    clear the root or anything above it. */
juce::File getBundleImportFolderFor (const juce::File& bundleFile);

/** Extracts the bundle and returns the folder it went to. Throws vardel::PresetException when the
    bundle's name gives no import folder, when it holds more than maxBundleEntries entries or
    unpacks to more than maxBundleUnpackedBytes, when the disk has not the room, when an entry is
    unsafe (a link, an absolute path, a ".." part: nothing is extracted then) or fails to extract
    (also when it unpacks to more than its header says), and when the result is not a bundle. A
    refused import leaves the earlier import of the same name as it was. Message thread. */
juce::File openBundle (const juce::File& bundleFile);

/** The same from any thread: progress is told the share done (0 to 1) and shouldStop is asked
    between blocks and entries; true ends the import with vardel::BundleImportCancelled. */
juce::File openBundle (const juce::File& bundleFile, const std::function<void (double)>& progress,
                       const std::function<bool()>& shouldStop);

/** Empty for a bundle folder, otherwise its problems, one a line. The audio folder may be missing
    when the preset plays no audio file. */
juce::String checkBundleFolder (const juce::File& folder);

/** The first file below the folder's "Presets" folder; no file when there is none. */
juce::File findFilesInPresetsFolder (const juce::File& folder);
