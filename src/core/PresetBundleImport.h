#pragma once

#include "core/FrameworkExceptions.h"

#include <juce_core/juce_core.h>

// Importing preset bundles: each bundle is extracted into its own folder below the import root
// (user data folder / "BundleImport"), replacing an earlier import of the same name. Message thread.

juce::File getBundleImportFolder();

/** The import root's child named after the bundle file (without extension, made a legal file
    name); no file at all when that name is empty or only dots, so that an import can never
    clear the root or anything above it. */
juce::File getBundleImportFolderFor (const juce::File& bundleFile);

/** Extracts the bundle and returns the folder it went to. Throws vardel::PresetException when the
    bundle's name gives no import folder, when an entry is unsafe (a link, an absolute path, a ".."
    part: nothing is extracted then) or fails to extract, and when the result is not a bundle. */
juce::File openBundle (const juce::File& bundleFile);

/** Empty for a bundle folder, otherwise its problems, one a line. */
juce::String checkBundleFolder (const juce::File& folder);

/** The first file below the folder's "Presets" folder; no file when there is none. */
juce::File findFilesInPresetsFolder (const juce::File& folder);
