#pragma once

#include "settings/SettingsLayout.h"

/** "Appearance": the colour theme and the preset icon size, edited through shared values. */
class AppearanceSettings : public SettingsPane,
                           private juce::Value::Listener
{
public:
    AppearanceSettings (const juce::Value& theme, const juce::Value& seasonalTheme, const juce::Value& presetIconSize);
    ~AppearanceSettings() override;

    /** The theme table's keys, without the seasonal one while it is not offered. */
    juce::StringArray getAvailableThemeKeys() const;
    void refreshThemeList();
    void selectCurrentTheme();
    void selectCurrentIconSize();

    juce::ComboBox& getThemeBox() noexcept { return themeBox; }
    juce::ComboBox& getIconSizeBox() noexcept { return iconSizeBox; }

private:
    void valueChanged (juce::Value&) override;

    juce::Value themeValue, seasonalThemeValue, iconSizeValue;
    SettingsSelectorLAF selectorLookAndFeel;

    SettingsSection section;
    SettingsRow themeRow { "Theme", "The colour of the Vardel Studio background." };
    juce::ComboBox themeBox;
    SettingsRow iconSizeRow { "Preset icon size", "How large preset artwork is when the preset browser shows small icons." };
    juce::ComboBox iconSizeBox;
};
