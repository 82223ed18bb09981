/*
 * Lets the user move the factory library or point to an existing copy. A click asks which of the
 * two is wanted, then opens a folder dialog whose completion does the work. Only when that
 * succeeds are the callback, the message and the row's path updated, in that order.
 */
#include "settings/LibrarySettings.h"

#include "core/DataFolders.h"
#include "settings/SettingsHooks.h"

namespace
{
    // Gives an empty File when the desktop folder does not exist, leaving the dialog without a
    // preset start folder.
    juce::File desktopFolder()
    {
        const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        return desktop.isDirectory() ? desktop : juce::File();
    }
}

// The callback is held by reference: the caller's function object must outlive this page, and a
// function assigned to it later is the one called.
LibrarySettings::LibrarySettings (std::function<void()>& locationChanged)
    : onLibraryLocationChanged (locationChanged),
      folderRow ("Library assets folder", readSamplesPath())
{
    manageButton.setLookAndFeel (&controlsLookAndFeel);
    folderRow.setControl (&manageButton, getSettingsButtonWidth (manageButton), 32);
    section.addRow (folderRow);
    addSection (section);

    setupButtonActions();
}

LibrarySettings::~LibrarySettings()
{
    manageButton.setLookAndFeel (nullptr);
}

void LibrarySettings::setManageButtonEnabled (bool enabled)
{
    manageButton.setEnabled (enabled);
}

void LibrarySettings::setupButtonActions()
{
    manageButton.onClick = [this]
    {
        const auto choice = getSettingsHooks().askManageLibraryAssets (readSamplesPath());
        if (choice != 1 && choice != 2)
            return;

        const auto move = choice == 1;
        // Logged once the choice is made, so the event is sent even if the folder dialog is then
        // cancelled.
        logModifiedSettings ("Action", move ? "Moved Factory Assets" : "Located Existing Factory Assets");

        // The dialog finishes later, when the page may already be gone; the pointer then reads
        // null and the result is dropped.
        juce::Component::SafePointer<LibrarySettings> page (this);
        const auto* title = move ? "Choose New Factory Asset Folder Location..." : "Find Existing Factory Asset Folder Location...";
        getSettingsHooks().chooseFolder (*this, folderDialog, title, desktopFolder(), [page, move] (const juce::File& chosen)
        {
            if (page != nullptr)
                page->showAssetManagementWindow (chosen, move);
        });
    };
}

void LibrarySettings::showAssetManagementWindow (const juce::File& chosen, bool move)
{
    const auto path = chosen.getFullPathName();
    // A cancelled dialog delivers an empty File, whose path is empty.
    if (path.isEmpty())
        return;

    try
    {
        moveFactoryAssets (path, move);
    }
    catch (const vardel::AssetException& failure)
    {
        getSettingsHooks().showMessage (juce::MessageBoxIconType::WarningIcon, "Vardel Studio", juce::String::fromUTF8 (failure.what()), nullptr);
        // After a failure the row keeps the old path and the callback is not run.
        return;
    }

    if (onLibraryLocationChanged)
        onLibraryLocationChanged();

    getSettingsHooks().showMessage (juce::MessageBoxIconType::InfoIcon, "Vardel Studio",
                                    juce::String ("Factory Assets ") + (move ? "folder moved to:\n" : "location set to:\n") + path,
                                    nullptr);
    folderRow.setDescription (path);
}
