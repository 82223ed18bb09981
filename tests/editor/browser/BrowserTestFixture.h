/*
 * Sets up the preset browser around a real PresetManager, so that tests can call natives by name
 * and compare the JSON replies as text. A call goes from call() through the bound functions to the
 * provider, which reaches the manager and the catalogue through callbacks that read the members at
 * that moment. Effects on the page become strings in followUps, in order of arrival. Work that a
 * native posts shows up there only once settle() has pumped the messages.
 */
#pragma once

#include "core/AlertSink.h"
#include "constants/StateIds.h"
#include "core/BundleTestPresets.h"
#include "core/DataFolders.h"
#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/PresetManager.h"
#include "bridge/PresetBrowserFunctions.h"
#include "editor/browser/PresetPageFunctions.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vardel::test
{
/** A catalogue, a preset manager that plays the module host, the provider over both, the
    favourites store and the registry with the preset page functions bound. */
class BrowserFixture : public testing::Test
{
protected:
    BrowserFixture()
    {
        getFactoryPresetFolder().createDirectory();
        getFactoryTemplateFolder().createDirectory();
        manager = std::make_unique<PresetManager>();
        /* The state tree is ignored and success returned, so no modules are needed. Passing the
           name on is what makes it readable later as the current preset. */
        manager->applyState = [this] (const juce::ValueTree&, const juce::String& name)
        {
            manager->triggerStateChanged (name);
            return true;
        };

        pageFunctions.bind (functions);
        pageFunctions.offerQuickTips = [this] (const juce::String& name, const juce::StringArray& tags)
        { followUps.add ("tips " + name + " [" + tags.joinIntoString (",") + "]"); };
        pageFunctions.showMissingAssets = [this] (const juce::String& missing) { followUps.add ("missing " + missing.trim()); };
        pageFunctions.showPackageRequiredPopup = [this] (const juce::String& package) { followUps.add ("package " + package); };
        pageFunctions.dismissQuickTip = [this] { followUps.add ("dismiss"); };
        pageFunctions.getFilterName = [this] { return filterName; };
        pageFunctions.sendPresetListChanged = [this] { followUps.add ("presetListChanged"); };
    }

    static juce::var json (const juce::String& text) { return juce::JSON::parse (text); }
    static juce::String compact (const juce::var& value) { return juce::JSON::toString (value, true); }

    /** A preset file as the product writes them; version "0.0.9" is refused. */
    static juce::File writePreset (const juce::File& file, const juce::StringArray& samples = {}, const juce::String& version = "3.2.1")
    {
        auto tree = bundles::presetOf ({ bundles::module ("CoreEngine", "engine1", {}, samples) });
        tree.getChildWithName (ids::PLUGINDATA).setProperty (ids::value, version, nullptr);
        /* Lets callers name a file in a subfolder that does not exist yet, such as
           Packs/Missing.vsp. */
        file.getParentDirectory().createDirectory();
        writePresetXml (tree, file);
        return file;
    }

    /** Calls a native as the page would; the reply, or "no reply". */
    juce::String call (const juce::String& name, const juce::Array<juce::var>& arguments = {})
    {
        juce::String reply = "no reply";
        /* The completion writes to a local by reference, so a native must answer before
           functions.call returns. */
        functions.call (name, arguments, NativeCompletion ([&reply] (const juce::var& value)
        {
            reply = value.isUndefined() ? juce::String ("undefined") : compact (value);
        }));
        return reply;
    }

    /* The condition is never true, so the pump runs up to its limit. */
    void settle() { pumpMessagesUntil ([] { return false; }, 50); }

    /* Declared first, so it exists before the folder getters in the initialisers below run, and is
       destroyed after their members. */
    const ScopedStudioRoot root;
    const AlertSink::Scoped alerts { [this] (const juce::String& title, const juce::String&) { followUps.add ("alert " + title); } };
    std::unique_ptr<PresetManager> manager;
    std::shared_ptr<PresetBrowserData> data = std::make_shared<PresetBrowserData> (getProductDataFolder().getChildFile ("BrowserCaches"));
    juce::String currentPresetFile;
    /* The manager is still null here and is made in the constructor's body, hence callbacks and
       not references. Resetting data in a test takes effect on the next call. */
    PresetBrowserProvider provider { PresetBrowserProvider::Services {
        [this]() -> PresetManager& { return *manager; },
        [this] { return data; },
        [this] (const juce::String& path) { currentPresetFile = path; } } };
    std::shared_ptr<FavouritesStore> favourites = std::make_shared<FavouritesStore> (getUserDataFolder().getChildFile ("favourites.json"));
    PresetBrowserFunctions functions;
    PresetPageFunctions pageFunctions { [this] { return &provider; }, favourites };
    juce::StringArray followUps;
    juce::String filterName;
};
}
