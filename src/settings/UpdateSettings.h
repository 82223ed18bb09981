#pragma once

#include "settings/SettingsLayout.h"

#include <optional>

class WebManager;

/** "Update": checks the update files for a newer version when the page comes into view. */
class UpdateSettings : public SettingsPane
{
public:
    enum Result { upToDate = 0, newerVersion = 1, unableToCheck = 2 };

    explicit UpdateSettings (WebManager& web);
    ~UpdateSettings() override;

    /** Checks when there is no result yet or the last check failed. */
    void refresh() override;

    void checkForUpdate();
    void showCheckResult (int result);

    bool isChecking() const noexcept { return checking; }
    const SettingsRow& getVersionRow() const noexcept { return versionRow; }
    juce::TextButton& getDownloadButton() noexcept { return downloadButton; }

private:
    WebManager& web;
    bool checking = false;
    std::optional<int> lastResult;
    SettingsControlsLAF controlsLookAndFeel { 0 };

    SettingsSection section;
    SettingsRow versionRow;
    juce::TextButton downloadButton { "Download Update" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateSettings)
};
