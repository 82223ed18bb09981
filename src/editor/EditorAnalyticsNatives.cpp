/*
 * Gives the preset browser page named functions that log analytics events, plus one that reports
 * which tab is open. A table pairs each logging name with an event number and, for some, the
 * property its first argument fills; one shared handler serves the whole table. The tab report
 * stores a label in currentBrowserTabLabel, which later log calls add to their properties, and
 * updates the editor when the page enters or leaves the sounds filters.
 */
#include "editor/EditorMenu.h"

#include "core/Analytics.h"
#include "editor/PluginEditor.h"
#include "bridge/BridgeReply.h"
#include "bridge/PresetBrowserFunctions.h"
#include "onboarding/WalkthroughManager.h"

namespace vardel
{
namespace
{
    struct LogNative
    {
        const char* name;
        int event;
        const char* property;   // "" for none: the extras come first then
    };

    const LogNative logNatives[] {
        { "logPresetSearch", 13, "Search Term" },
        { "logCategoryChange", 17, "Tab Name" },
        { "logLibraryChange", 63, "Library" },
        { "logFilterChange", 50, "Filter Name" },
        { "logSoundFilterChange", 64, "Filter Name" },
        { "logTagUsed", 47, "Tag" },
        { "logFavourited", 48, "Preset Name" },
        { "logSoundFavourited", 49, "Sound Name" },
        { "logPresetUnfavourited", 57, "" },
        { "logSoundUnfavourited", 58, "" },
        { "logLayoutChange", 40, "" },
        { "logSoundSearch", 52, "" },
        { "logSoundPreviewed", 53, "" },
        { "logSoundDragged", 54, "" },
        { "logSoundError", 56, "" },
        { "logSoundCategoryChange", 60, "" },
        { "logSoundControlUsed", 61, "" },
    };

    // The destination reads these as the event's own time, user and identity.
    bool isReservedProperty (const juce::String& name)
    {
        return name == "time" || name == "distinct_id" || name == "$insert_id";
    }

    juce::String labelForTab (const juce::String& id)
    {
        static const std::pair<const char*, const char*> labels[] {
            { "presets", "Presets" }, { "sfx", "Sounds" }, { "sfxFavourites", "Sound Favourites" }, { "sfxNew", "New Sounds" },
            { "new", "New" }, { "favourites", "Favourites" }, { "user", "User" },
        };
        for (const auto& [key, label] : labels)
            if (id == key)
                return label;
        // An id without a row serves as its own label. An empty id stays empty, which the log
        // handler takes as no tab.
        return id;
    }
}

void EditorMenu::bindPageNatives (PresetBrowserFunctions& functions)
{
    for (const auto& native : logNatives)
    {
        // The row is captured by copy, so the handler does not depend on the loop variable.
        functions.bind (native.name, [this, native] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
        {
            juce::StringPairArray properties;
            const juce::String property (native.property);
            auto extrasIndex = 0;

            if (property.isNotEmpty())
            {
                const auto value = arguments.isEmpty() ? juce::String() : arguments.getReference (0).toString();
                // A named property without a value logs nothing, yet the page still gets its
                // reply.
                if (value.isEmpty())
                {
                    completion (makeBridgeOk ({}));
                    return;
                }
                properties.set (property, value);
                extrasIndex = 1;
            }

            // Extras follow the named argument: logTagUsed reads them from index 1,
            // logLayoutChange from index 0. They are set second, so an extra with the same name
            // replaces the first value.
            if (extrasIndex < arguments.size())
                if (auto* extras = arguments.getReference (extrasIndex).getDynamicObject())
                    for (const auto& [name, value] : extras->getProperties())
                        if (! isReservedProperty (name.toString()))
                            properties.set (name.toString(), value.toString());

            // The open tab is a fallback: a "Filter Name" set above, as logFilterChange does, is
            // kept.
            if (currentBrowserTabLabel.isNotEmpty() && ! properties.containsKey ("Filter Name"))
                properties.set ("Filter Name", currentBrowserTabLabel);

            logAnalyticsEvent (native.event, properties);
            completion (makeBridgeOk ({}));
        });
    }

    functions.bind ("setBrowserTab", [this] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
    {
        setBrowserTab (arguments.isEmpty() ? juce::String() : arguments.getReference (0).toString());
        completion (makeBridgeOk ({}));
    });
}

void EditorMenu::setBrowserTab (const juce::String& tabId)
{
    currentBrowserTabLabel = labelForTab (tabId);

    // Any of the sounds filters is the sounds tab the walkthrough asks for.
    const auto soundsTab = tabId == "sfx" || tabId == "sfxFavourites" || tabId == "sfxNew";
    if (soundsTab && isWalkthroughRunning())
        walkthroughManager->componentActivated ("Preset Browser Sounds Tab");

    // Moving from "sfx" to "sfxNew" changes the label alone; visibility and layout are redone when
    // the sounds state flips.
    if (soundsTab != editor.soundsTabActive)
    {
        editor.soundsTabActive = soundsTab;
        editor.updatePresetBrowserVisibility();
        editor.updateSoundsTabLayout();
    }
}
}
