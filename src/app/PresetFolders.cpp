/*
 * Locates the init preset among the factory presets and can write it there from a copy embedded in
 * the program. installInitPresetIfMissing has to succeed before getInitPresetFile can find
 * anything on a fresh installation, and both must build the same path.
 */
#include "app/PresetFolders.h"

#include "VardelStudioResources.h"
#include "app/AlertSink.h"
#include "app/DataFolders.h"
#include "app/FileReplacement.h"
#include "framework/ModuleSystemConstants.h"

namespace
{
    const juce::String initPresetContext { "On load of init preset" };
}

const juce::String stateValidationFailedMessage { "Error: Aborted state load,\nincoming state failed validation.\nLoading default preset..." };

juce::File getFactoryPresetFolder()
{
    return getProductDataFolder().getChildFile ("Presets").getChildFile ("main");
}

juce::File getInitPresetFile()
{
    const auto file = getFactoryPresetFolder().getChildFile (vardel::initPresetName + vardel::presetFileExtension);

    if (! file.exists())
        throw vardel::PresetException ("Error: Cannot find init preset", initPresetContext);

    // Reached when something of that name exists but is a folder, for instance.
    if (! file.existsAsFile() || ! file.hasFileExtension (vardel::presetExtension))
        throw vardel::PresetException ("Error: Invalid init file", initPresetContext);

    return file;
}

bool installInitPresetIfMissing()
{
    const auto file = getFactoryPresetFolder().getChildFile (vardel::initPresetName + vardel::presetFileExtension);

    // Anything already at this path is kept, so an existing preset is never overwritten.
    if (file.exists())
        return true;

    if (! file.getParentDirectory().createDirectory())
        return false;

    // The explicit size bounds the read, so the embedded bytes need no terminator.
    const auto text = juce::String::fromUTF8 (VardelStudioResources::VuvaZavovIravove_vsp,
                                              VardelStudioResources::VuvaZavovIravove_vspSize);
    // Every result other than written counts as failure.
    return replaceFileContent (file, text) == FileReplacementResult::written;
}

void showStateValidationFailedAlert()
{
    vardel::AlertSink::showMessageBoxAsync ("Vardel Studio", stateValidationFailedMessage);
}
