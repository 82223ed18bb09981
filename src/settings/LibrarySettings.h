#pragma once

#include "settings/SettingsLayout.h"
#include "ui/widgets/InWindowFileDialog.h"

#include <functional>

/** "Library": where the factory library lives; moves it or points at an existing one. */
class LibrarySettings : public SettingsPane
{
public:
    explicit LibrarySettings (std::function<void()>& onLibraryLocationChanged);
    ~LibrarySettings() override;

    /** Off while content packages download or install. */
    void setManageButtonEnabled (bool enabled);

    const SettingsRow& getFolderRow() const noexcept { return folderRow; }
    juce::TextButton& getManageButton() noexcept { return manageButton; }

private:
    void setupButtonActions();
    void showAssetManagementWindow (const juce::File& chosen, bool move);

    std::function<void()>& onLibraryLocationChanged;
    SettingsControlsLAF controlsLookAndFeel { 0 };
    vardel::InWindowFileDialog folderDialog;

    SettingsSection section { "Factory library" };
    SettingsRow folderRow;
    juce::TextButton manageButton { "Manage..." };
};
