#pragma once

#include "bridge/PageViewOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginEditor;

/** What other parts of the product add to the editor. Each is a function the part binds
    before the first editor opens; one left unset does nothing (or answers "no"). */
struct EditorHooks
{
    /** The burger menu, shortcuts, preset file actions, walkthrough and alerts. */
    struct Menu
    {
        std::function<void (PluginEditor&)> displayBurgerMenu;
        std::function<bool (PluginEditor&, const juce::KeyPress&)> handleShortcut;
        /** The editor's window changed: (re)attach the shortcut listener. */
        std::function<void (PluginEditor&)> attachShortcuts;
        std::function<void (PluginEditor&, bool interactive)> setInteractive;
        std::function<void (PluginEditor&)> refreshWalkthroughHighlight;
        /** The mouse entered (or, with null, left) a component with help. */
        std::function<void (PluginEditor&, juce::Component*)> showHelpFor;
        std::function<void (PluginEditor&, const juce::StringArray& missingSamples)> showMissingAssets;
        std::function<bool (PluginEditor&)> shouldShowWelcomeWalkthrough;
        std::function<void (PluginEditor&)> startWelcomeWalkthrough;
        /** A drag started or ended, with the component it came from (may be null). */
        std::function<void (PluginEditor&, juce::Component* source)> dragOperationStarted;
        std::function<void (PluginEditor&, juce::Component* source)> dragOperationEnded;
        /** Opens the settings on a page; the editor owns settingsView, which this fills. */
        std::function<void (PluginEditor&, int page)> showSettingsPage;
    } menu;

    /** Quick tips, reminders and the walkthrough. */
    struct Guides
    {
        /** Builds the managers with the editor as their parent. */
        std::function<void (PluginEditor&)> create;
        /** Destroys them (before the editor's children go). */
        std::function<void (PluginEditor&)> destroy;
        /** Suspended outside the perform mode; resumed in it. */
        std::function<void (PluginEditor&, bool suspended)> setSuspended;
        std::function<bool (PluginEditor&)> isWalkthroughRunning;
        /** The recorder area's four reactions. */
        std::function<void (PluginEditor&, bool recordingReady)> recordingAvailabilityChanged;
        std::function<void (PluginEditor&, bool idle)> recorderIdleChanged;
        std::function<void (PluginEditor&)> recordingUsed;
        std::function<void (PluginEditor&)> recordingDelivered;
    } guides;

    /** The preset-browser page's natives and its data. */
    struct Pages
    {
        std::function<PageViewOptions (PluginEditor&, PageViewOptions)> addPresetBrowserNatives;
        /** The reply "getCurrentPreset" gives, sent with "currentPresetChanged". */
        std::function<juce::var (PluginEditor&)> getCurrentPresetReply;
        std::function<juce::var (PluginEditor&)> getCurrentPresetInfo;
    } pages;

    /** The hooks every editor of the process copies when it is built. */
    static EditorHooks& shared()
    {
        static EditorHooks hooks;
        return hooks;
    }
};
