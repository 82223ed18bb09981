/*
 * Queues preset loads for the message thread and hands the resulting tree to the applyState
 * callback. A load passes through postLoad, which captures a loader function, and then applyLoad,
 * which runs the loader, applies the tree and announces a change of preset. The current name and
 * file are updated only after the callback has accepted the state. The free functions below locate
 * the user and factory folders and prepare them at start-up.
 */
#include "app/PresetManager.h"

#include "app/AlertSink.h"
#include "app/DataFolders.h"
#include "app/PresetFile.h"
#include "app/PresetVersion.h"
#include "framework/ModuleSystemConstants.h"
#include "web/Profiler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
    void printLine (const juce::String& text)
    {
        std::fputs ((text + "\n").toRawUTF8(), stdout);
        // Flushed at once, as stdout may be buffered and the line would otherwise show up late.
        std::fflush (stdout);
    }

    juce::File presetsMainFolderIn (const juce::File& dataFolder)
    {
        return dataFolder.getChildFile ("Presets").getChildFile ("main");
    }

    void createFolder (const juce::File& folder, const char* message, const char* context)
    {
        // A plain file sitting at the folder's path is treated as a failure, just like a folder
        // that can't be created.
        if (! folder.isDirectory() && (folder.existsAsFile() || folder.createDirectory().failed()))
            throw vardel::PresetException (message, context);
    }

    void requireFolder (const juce::File& folder, const char* message, const char* context)
    {
        if (! folder.isDirectory())
            throw vardel::PresetException (message, context);
    }
}

namespace vardel
{
PresetManager::PresetManager()
{
    // Under pluginval the constructor leaves the disk alone: no folders are created or checked.
    if (juce::PluginHostType().isPluginval())
        return;

    try
    {
        initialisePresetFolders();
    }
    catch (const PresetException& failure)
    {
        // A missing folder doesn't stop construction; the message is printed and the manager
        // exists all the same.
        printLine (failure.what());
    }
}

PresetManager::~PresetManager()
{
    // Loads still queued find the weak reference cleared and do nothing.
    masterReference.clear();
}

void PresetManager::setCurrentPreset (const juce::File& file)
{
    // The file is read when the queued load runs, not now, so a read error surfaces in applyLoad
    // and never reaches this caller.
    postLoad (file, [file] { return loadPresetXml (file); });
}

void PresetManager::setCurrentPreset (const juce::File& file, const juce::ValueTree& tree)
{
    // The lambda's copy shares its data with the caller's tree, so edits made before the load runs
    // are applied too.
    postLoad (file, [tree] { return tree; });
}

// Reads the file on the calling thread, so a PresetException from loading goes to the caller. True
// means the load was handed to the queue, not that the state was accepted.
bool PresetManager::loadPresetFile (const juce::File& file, const juce::String& programVersion)
{
    const auto tree = loadPresetXml (file);

    if (! checkPresetVersion (tree, programVersion))
        return false;

    checkMorphaneVersion (tree);
    setCurrentPreset (file, tree);
    return true;
}

// Changes the name and tells listeners without applying any state; currentPresetFile keeps its old
// value.
void PresetManager::triggerStateChanged (const juce::String& presetName)
{
    if (presetName == currentPresetName)
        return;

    currentPresetName = presetName;
    sendChangeMessage();
}

void PresetManager::postLoad (const juce::File& file, Loader loader)
{
    if (! applyState)
        return;

    // The manager may be destroyed before the message arrives, so the lambda holds a weak
    // reference instead of this.
    juce::WeakReference<PresetManager> manager (this);
    const auto postedAt = Profiler::getTime();

    juce::MessageManager::callAsync ([manager, file, loader = std::move (loader), postedAt]
    {
        if (auto* target = manager.get())
            target->applyLoad (file, loader, postedAt);
    });
}

void PresetManager::applyLoad (const juce::File& file, const Loader& loader, double postedAt)
{
    if (Profiler::isEnabled())
        Profiler::getInstance().recordQueueWait (postedAt);

    ProfilerScope scope ("apply");

    // Checked again because the callback may have been removed between posting and running.
    if (! applyState)
        return;

    const auto name = file.getFileNameWithoutExtension();
    bool accepted = false;

    try
    {
        const auto tree = loader();

        // Set only while applyState runs, after the loader has finished, and restored even if the
        // callback throws. Listeners told of the change below therefore no longer see it.
        const juce::ScopedValueSetter<juce::File> applying (fileBeingApplied, file);
        accepted = applyState (tree, name);
    }
    catch (const PresetException& failure)
    {
        printLine (failure.what());
        return;
    }

    if (! accepted)
    {
        showStateValidationFailedAlert();
        return;
    }

    // Loading the current preset again has applied its state by now; only the announcement is left
    // out. Both parts must match, so a file of the same name from another folder still counts as a
    // change.
    if (name == currentPresetName && file == currentPresetFile)
        return;

    currentPresetName = name;
    currentPresetFile = file;
    sendChangeMessage();
}
}

juce::File getUserPresetFolder()
{
    return presetsMainFolderIn (getUserDataFolder());
}

juce::File getFactoryPresetFolder()
{
    return presetsMainFolderIn (getProductDataFolder());
}

juce::File getUserTemplateFolder()
{
    return getUserDataFolder().getChildFile ("UITemplates");
}

juce::File getFactoryTemplateFolder()
{
    return getProductDataFolder().getChildFile ("UITemplates");
}

juce::File getInitPresetFile()
{
    const juce::File file (joinPath (getFactoryPresetFolder().getFullPathName(),
                                     vardel::initPresetName + "." + vardel::presetExtension));

    if (! file.exists())
        throw vardel::PresetException ("Error: Cannot find init preset", "On load of init preset");

    // A folder of that name is no preset either.
    if (! file.existsAsFile() || ! file.hasFileExtension (vardel::presetExtension))
        throw vardel::PresetException ("Error: Invalid init file", "On load of init preset");

    return file;
}

// Stops at the first failure by throwing, so a missing factory preset folder also leaves the user
// template folder uncreated. User folders are created on demand, while factory folders must
// already be there.
void initialisePresetFolders()
{
    createFolder (getUserPresetFolder(), "Error: Cannot find or create user preset directory", "On init of user preset dir");
    requireFolder (getFactoryPresetFolder(), "Error: Factory preset folder does not exist", "On init of factory preset dir");
    createFolder (getUserTemplateFolder(), "Error: Cannot find or create user template directory", "On init of user template dir");
    requireFolder (getFactoryTemplateFolder(), "Error: Factory template folder does not exist", "On init of factory template dir");
}

void showStateValidationFailedAlert()
{
    vardel::AlertSink::show ("Vardel Studio",
                             "Error: Aborted state load,\nincoming state failed validation.\nLoading default preset...");
}
