#pragma once

#include "ui/widgets/InWindowFileDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the settings pages hand to the desktop: opening folders, modal boxes and folder
    choosers. One process-wide set, replaceable so that tests drive the completions. Message
    thread only. */
struct SettingsHooks
{
    /** Shows a folder in the file manager; false when nothing was opened. */
    std::function<bool (const juce::File&)> openFolder;
    /** The factory-assets location box: 1 move, 2 locate, 0 cancel. */
    std::function<int (const juce::String& currentRoot)> askManageLibraryAssets;
    /** Lets the user pick one folder in the owner's window with the owner's dialog; the
        completion gets the folder, or an empty File when cancelled. */
    std::function<void (juce::Component& owner, vardel::InWindowFileDialog&, const juce::String& title, const juce::File& start,
                        std::function<void (const juce::File&)>)> chooseFolder;
    /** An asynchronous box with one button. */
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                        juce::Component* associated)> showMessage;
    /** An asynchronous OK/Cancel box; the completion gets true for OK. */
    std::function<void (const juce::String& title, const juce::String& message, juce::Component* associated,
                        std::function<void (bool)>)> confirm;

    /** The desktop's own: xdg-open through File::startAsProcess, the catalogue box, in-window
        folder dialogs and JUCE's alert windows. */
    static SettingsHooks makeDefault();
};

SettingsHooks& getSettingsHooks();
