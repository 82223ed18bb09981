/*
 * Supplies the default desktop actions as replaceable functions and keeps the one set the pages
 * share. Choosing a library action returns its answer directly, while folder choice and
 * confirmation report through completions.
 */
#include "settings/SettingsHooks.h"

#include "ui/lookandfeel/VardelStudioAlertWindow.h"

SettingsHooks SettingsHooks::makeDefault()
{
    SettingsHooks hooks;

    hooks.openFolder = [] (const juce::File& folder) { return folder.startAsProcess(); };
    hooks.askManageLibraryAssets = [] (const juce::String& root) { return showManageLibraryAssetsAlert (root); };

    hooks.chooseFolder = [] (juce::Component& owner, vardel::InWindowFileDialog& dialog, const juce::String& title, const juce::File& start,
                             std::function<void (const juce::File&)> completion)
    {
        // Only directories can be selected, since the flag for selecting files is left out.
        dialog.launchForFile (&owner, title, start, {}, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              std::move (completion));
    };

    hooks.showMessage = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                            juce::Component* associated)
    {
        juce::AlertWindow::showMessageBoxAsync (icon, title, message, {}, associated);
    };

    hooks.confirm = [] (const juce::String& title, const juce::String& message, juce::Component* associated,
                        std::function<void (bool)> completion)
    {
        // With a callback the box returns at once; OK arrives as 1, and Cancel as 0 becomes false.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, "OK", "Cancel", associated,
                                            juce::ModalCallbackFunction::create ([done = std::move (completion)] (int result) { done (result == 1); }));
    };

    return hooks;
}

SettingsHooks& getSettingsHooks()
{
    // Created on first use and returned by reference, so a replaced hook stays in force for later
    // callers until it is set back.
    static SettingsHooks hooks = SettingsHooks::makeDefault();
    return hooks;
}
