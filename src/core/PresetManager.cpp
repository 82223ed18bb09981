/*
 * Runs each preset load through applyLoad, which calls a loader for the tree, passes the tree to
 * applyState and, once it is accepted, stores the name and file and notifies the listeners. Both
 * setCurrentPreset overloads reach it through a message queued by postLoad, while applyPresetNow
 * calls it directly. The loader decides whether the file is read at delivery or a tree read
 * earlier is used.
 */
#include "core/PresetManager.h"

#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/PresetVersion.h"
#include "core/TextUtilities.h"
#include "core/Profiler.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vardel
{
PresetManager::PresetManager()
{
    if (juce::PluginHostType().isPluginval())
        return;

    try
    {
        // The init preset the program carries makes the factory preset folder on a first start.
        if (! installInitPresetIfMissing())
            printLine ("Error: Cannot install init preset");

        initialisePresetFolders();
    }
    catch (const PresetException& failure)
    {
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
    postLoad (file, [file] { return loadPresetXml (file); });
}

void PresetManager::setCurrentPreset (const juce::File& file, const juce::ValueTree& tree)
{
    postLoad (file, [tree] { return tree; });
}

void PresetManager::applyPresetNow (const juce::File& file)
{
    applyLoad (file, [file] { return loadPresetXml (file); }, Profiler::getTime());
}

bool PresetManager::loadPresetFile (const juce::File& file, const juce::String& programVersion)
{
    const auto tree = loadPresetXml (file);

    if (! checkPresetVersion (tree, programVersion))
        return false;

    // The upgrade edits the shared data behind this handle, so the tree posted next already
    // carries the new Morphane record.
    checkMorphaneVersion (tree);
    setCurrentPreset (file, tree);
    return true;
}

void PresetManager::presetSaved (const juce::File& file, const juce::String& presetName)
{
    currentPresetFile = file;
    triggerStateChanged (presetName);
}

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

    // Tested again because applyPresetNow comes here without the test in postLoad, and a queued
    // load may arrive after applyState was cleared.
    if (! applyState)
        return;

    const auto name = file.getFileNameWithoutExtension();
    bool accepted = false;

    try
    {
        // The loader runs inside the try block, so a file that cannot be read ends here with a
        // printed message and the current preset stays.
        const auto tree = loader();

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

    // Both must match, since files in different folders can share a name. Applying the current
    // preset again still reaches applyState but sends no message.
    if (name == currentPresetName && file == currentPresetFile)
        return;

    currentPresetName = name;
    currentPresetFile = file;
    sendChangeMessage();
}
}
