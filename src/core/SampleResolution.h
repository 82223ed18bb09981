#pragma once

#include "core/SampleRelinks.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Stored sample paths of presets turned into files that exist now, missing-sample reports
// (one line per missing path, each ending in "\n"; empty when nothing is missing) and relink
// proposals for files found again.

/** A stored sample path in this machine's form: paths written on Windows (drive letters,
    backslashes, the Windows data folders) or under the macOS data folder become paths of
    the local data folders; local paths are unchanged. */
juce::String toWindowsDataPath (const juce::String& path);

/** The local path from its first "Factory Assets" (any case) on, under the current factory-asset
    root; the root alone when the path holds no "Factory Assets". */
juce::String reRootFactoryPath (const juce::String& localPath);

/** The file a stored path means now; a factory path (one containing "Factory Assets") is
    re-rooted under the current factory-asset root. No file for an empty or relative path. */
juce::File resolveStoredSamplePath (const juce::String& storedPath);

/** The inputs that exist now, in input order: existing files, and folders that hold at least
    one audio file somewhere below them. */
juce::Array<juce::File> loadFiles (const juce::StringArray& storedPaths);

/** One report line for a stored path that cannot be found (after relinks, for non-factory
    paths), or the empty text. */
juce::String checkSamplePaths (const juce::String& storedPath, bool isFactoryPath);

/** The missing-sample report of a preset file; a file that does not parse gives the empty text. */
juce::String findMissingSamples (const juce::File& presetFile);
juce::String findMissingSamplesInState (const juce::ValueTree& state);

/** Folder relinks proposed from missing paths and the full paths a search found. */
std::vector<SampleRelink> findRelinkCandidates (const juce::StringArray& missingPaths, const juce::StringArray& foundPaths);

