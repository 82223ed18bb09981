/*
 * Locates the preset and template folders of the product and of the user, and prepares them for
 * use. Paths are worked out afresh on each call; the only state kept is the set of folders whose
 * absence was already reported. Stored places translate between a preset file and a folder name
 * plus relative path, in both directions.
 */
#include "core/PresetFolders.h"

#include "VardelStudioResources.h"
#include "core/AlertSink.h"
#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "core/TextUtilities.h"
#include "constants/ModuleSystemConstants.h"
#include "platform/ChildFiles.h"

#include <mutex>
#include <set>

namespace
{
    const juce::String initPresetContext { "On load of init preset" };

    void createFolder (const juce::File& folder, const char* message, const char* context)
    {
        // A regular file at the folder's path counts as a failure at once, since no folder can be
        // made there.
        if (! folder.isDirectory() && (folder.existsAsFile() || folder.createDirectory().failed()))
            throw vardel::PresetException (message, context);
    }

    /** True the first time in this process that it is asked for the folder. */
    bool isFirstNoticeFor (const juce::File& folder)
    {
        static std::mutex mutex;
        static std::set<juce::String> noticed;

        // The lock covers the shared set, and insert reports true only for a path not yet in it,
        // so testing and marking are one step.
        const std::lock_guard<std::mutex> lock (mutex);
        return noticed.insert (folder.getFullPathName()).second;
    }

    void requireFolder (const juce::File& folder, const char* message, const char* context)
    {
        if (! folder.isDirectory())
            throw vardel::PresetException (message, context);
    }

    // These names are handed out by getStoredPresetPlace and matched exactly by
    // presetFolderOfPlace, so changing one makes places stored earlier unresolvable.
    const juce::String factoryPlace { "factory" }, userPlace { "user" };

    juce::File presetFolderOfPlace (const juce::String& place)
    {
        if (place == factoryPlace)
            return getFactoryPresetFolder();
        if (place == userPlace)
            return getUserPresetFolder();
        return {};
    }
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

    // A folder with the preset's name passes the check above and is caught here.
    if (! file.existsAsFile() || ! file.hasFileExtension (vardel::presetExtension))
        throw vardel::PresetException ("Error: Invalid init file", initPresetContext);

    return file;
}

bool installInitPresetIfMissing()
{
    const auto file = getFactoryPresetFolder().getChildFile (vardel::initPresetName + vardel::presetFileExtension);

    // Anything at the path counts as present, so nothing there is overwritten.
    if (file.exists())
        return true;

    // The folder has to exist before replaceFileContent can write into it; an existing one counts
    // as success.
    if (! file.getParentDirectory().createDirectory())
        return false;

    const auto text = juce::String::fromUTF8 (VardelStudioResources::VuvaZavovIravove_vsp,
                                              VardelStudioResources::VuvaZavovIravove_vspSize);
    return replaceFileContent (file, text) == FileReplacementResult::written;
}

void showStateValidationFailedAlert()
{
    vardel::AlertSink::showMessageBoxAsync ("Vardel Studio", stateValidationFailedMessage);
}

juce::File getUserPresetFolder()
{
    return getUserDataFolder().getChildFile ("Presets").getChildFile ("main");
}

StoredPresetPlace getStoredPresetPlace (const juce::File& preset)
{
    // The user folder is tried first. A file Deep.vsp directly in it gives "user" and "Deep.vsp".
    for (const auto& place : { userPlace, factoryPlace })
    {
        const auto folder = presetFolderOfPlace (place);
        if (preset.isAChildOf (folder))
            return { place, preset.getRelativePathFrom (folder) };
    }

    return {};
}

juce::File resolveStoredPresetPlace (const StoredPresetPlace& place)
{
    // An unknown folder name arrives here as an empty File.
    return vardel::platform::descendantAt (presetFolderOfPlace (place.folder), place.relativePath);
}

juce::File getUserTemplateFolder()
{
    return getUserDataFolder().getChildFile ("UITemplates");
}

juce::File getFactoryTemplateFolder()
{
    return getProductDataFolder().getChildFile ("UITemplates");
}

void initialisePresetFolders()
{
    createFolder (getUserPresetFolder(), "Error: Cannot find or create user preset directory", "On init of user preset dir");
    // Only checked, not created. When this throws, the user preset folder made above stays and the
    // template folder has not been attempted.
    requireFolder (getFactoryPresetFolder(), "Error: Factory preset folder does not exist", "On init of factory preset dir");
    createFolder (getUserTemplateFolder(), "Error: Cannot find or create user template directory", "On init of user template dir");

    // Templates come with factory content: a user who has installed none yet is told once.
    const auto templates = getFactoryTemplateFolder();

    // The folder is tested first, so the single notice is not used up while the folder exists.
    if (! templates.isDirectory() && isFirstNoticeFor (templates))
        printLine ("Notice: Factory template folder does not exist (no factory content installed)");
}
