#pragma once

#include "core/FrameworkExceptions.h"

#include <juce_core/juce_core.h>

// The factory preset folder, the init preset in it, and the alert shown when a state is refused.

/** Presets/main in the product data folder. */
juce::File getFactoryPresetFolder();

/** The init preset of the factory preset folder. Throws vardel::PresetException when nothing
    exists at its path, or when what exists there is not a ".vsp" file. */
juce::File getInitPresetFile();

/** Writes the init preset the program carries into the factory preset folder when no file is
    there (through a temporary file); an existing one is kept. False when it could not be written. */
bool installInitPresetIfMissing();

/** The text of the alert shown when a state fails validation. */
extern const juce::String stateValidationFailedMessage;

/** Shows that alert, titled with the product name, without waiting for it to close. Message thread. */
void showStateValidationFailedAlert();

// The user's preset and template folders and the factory template folder.

/** Presets/main in the user data folder. */
juce::File getUserPresetFolder();

/** A preset file named by the preset folder it lies in ("factory" or "user") and its path below
    that folder ("/" between the names), so that a state made under another home or user finds
    the file in this machine's folder. Both empty for a file in neither folder. */
struct StoredPresetPlace
{
    juce::String folder, relativePath;

    bool isEmpty() const noexcept { return folder.isEmpty() || relativePath.isEmpty(); }
};

StoredPresetPlace getStoredPresetPlace (const juce::File& preset);

/** The file a stored place names in this machine's preset folder; no file for an unknown folder
    or a path that cannot lie below it (empty, absolute, "..", a leading "~"). */
juce::File resolveStoredPresetPlace (const StoredPresetPlace& place);

/** UITemplates in the user data folder. */
juce::File getUserTemplateFolder();

/** UITemplates in the product data folder. */
juce::File getFactoryTemplateFolder();

/** Creates the user folders when missing and requires the factory preset folder, in the order
    user presets, factory presets, user templates; throws vardel::PresetException at the first
    failure. A missing factory template folder is no failure: the first call of the process that
    finds it missing prints a notice. */
void initialisePresetFolders();
