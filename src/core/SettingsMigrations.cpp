/*
 * Two migrations that edit settings through the store; both report success, so the serialiser does
 * not repeat them.
 */
#include "core/SettingsMigrations.h"

#include "core/SettingsStore.h"

AddWelcomeScreenSetting::AddWelcomeScreenSetting (SettingsStore* settingsToChange)
    : Action ("AddWelcomeScreenSetting", order), settings (settingsToChange)
{
}

bool AddWelcomeScreenSetting::perform()
{
    if (settings == nullptr)
        return true;

    settings->setSettingsVersion ("2");

    // Only a missing value is filled in; a stored false stays.
    if (settings->getValue (settings_keys::show_welcome_screen).isVoid())
        settings->setValue (settings_keys::show_welcome_screen, true);

    return true;
}

EnableReactAAG::EnableReactAAG (SettingsStore* settingsToChange)
    : Action ("EnableReactAAG", order), settings (settingsToChange)
{
}

bool EnableReactAAG::perform()
{
    // A missing value converts to false, so it is written as well.
    if (settings != nullptr && ! (bool) settings->getValue (settings_keys::use_react_aag))
        settings->setValue (settings_keys::use_react_aag, true);

    return true;
}
