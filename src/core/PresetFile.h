#pragma once

#include "core/FrameworkExceptions.h"

#include <juce_data_structures/juce_data_structures.h>

// Preset files (".vsp"): the state tree of the module host as an XML document in JUCE's default
// text format (UTF-8 declaration, indented elements, attribute lists wrapped at 60 characters,
// "\r\n" line ends). Both operations keep no state and may run on any thread.

/** The state tree of a preset file. Throws vardel::PresetException when the file does not parse
    as XML (a missing or empty file included); any well-formed document reads. */
juce::ValueTree loadPresetXml (const juce::File& file);

/** Writes the tree as XML through a temporary file that then replaces the target, so a failed
    write leaves the previous file as it was. Throws vardel::PresetException for a tree that cannot
    be turned into XML and for a file that could not be written. */
void writePresetXml (const juce::ValueTree& tree, const juce::File& file);
