#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The version records a preset carries beside its state tree, and the rule that refuses presets
// saved by programs too old for this one. A record is a direct child of the root with the
// properties "id" and "value"; the first child with the record's id counts, whatever its type.

/** Records the version of the program that saves the preset as its one "PLUGINDATA"
    "PluginVersion" record (earlier records of that kind are replaced), the last child of the root. */
void stampPluginVersion (juce::ValueTree tree, const juce::String& version);

/** The saving program's version, or the empty text when the preset has no record. */
juce::String getPluginVersion (const juce::ValueTree& tree);

/** The Morphane format version of the preset, or the empty text. */
juce::String getMorphaneVersion (const juce::ValueTree& tree);

/** Sets the preset's "VWIDGETDATA" "MorphaneVersion" record to the current format version,
    adding the record when the preset has none. */
void setMorphaneVersion (juce::ValueTree tree);

/** Brings the Morphane record of a preset with a top-level Morphane module up to date;
    presets without one are left untouched. */
void checkMorphaneVersion (juce::ValueTree tree);

/** A version text as the rule reads it: the dots removed, then the leading integer, as the C
    library's atoi reads it (0 without digits; clamped to the int range). */
int readVersionDigits (const juce::String& version);

/** True when the preset may be loaded; otherwise shows the version alert and returns false.
    Message thread only. */
bool checkPresetVersion (const juce::ValueTree& tree, const juce::String& programVersion);

/** The text of the version alert. */
juce::String getPresetVersionMismatchMessage (const juce::String& programVersion, const juce::String& presetVersion);

/** Shows the version alert without waiting for it to close. Message thread only. */
void showPresetVersionMismatchAlert (const juce::String& programVersion, const juce::String& presetVersion);
