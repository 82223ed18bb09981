#pragma once

#include "settings/SettingsLayout.h"

#include <memory>
#include <vector>

/** "About": the manual, the licence, the web site and the build information. */
class AboutSettings : public SettingsPane
{
public:
    AboutSettings();
    ~AboutSettings() override;

    /** One row per non-empty line: "key: value" puts the value at the right. */
    void setBuildInformation (const juce::String& text);
    const juce::String& getBuildInformation() const noexcept { return buildInformation; }

    /** Opens the web site; the window binds it to the web client's browser opener. */
    std::function<bool (const juce::URL&)> openLink = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

    const SettingsSection& getBuildSection() const noexcept { return buildSection; }
    juce::TextButton& getManualButton() noexcept { return manualButton; }
    juce::TextButton& getLicenceButton() noexcept { return licenceButton; }
    juce::TextButton& getWebsiteButton() noexcept { return websiteButton; }
    juce::TextButton& getCopyButton() noexcept { return copyButton; }

    static constexpr int widestValue = 320;

private:
    void setupButtonActions();

    juce::String buildInformation;
    SettingsControlsLAF controlsLookAndFeel { 0 };

    SettingsSection resourcesSection { "Resources" };
    SettingsRow manualRow { "User manual" };
    SettingsRow licenceRow { "Licence agreement (EULA)" };
    SettingsRow websiteRow { "Vardel Studio website", "Features, tutorials and news." };
    juce::TextButton manualButton { "Open" }, licenceButton { "Open" }, websiteButton { "Visit" };

    SettingsSection buildSection { "Build information" };
    SettingsRow copyRow { "Copy build information", "Include this when you contact support." };
    juce::TextButton copyButton { "Copy" };

    std::vector<std::unique_ptr<juce::Label>> valueLabels;
    std::vector<std::unique_ptr<SettingsRow>> buildRows;
};
