#pragma once

#include "core/Serialiser.h"

class SettingsStore;

// The one-time migrations of settings.json, run by the product processor's serialiser.
// Each does nothing, and reports success, without a settings store.

/** Settings version "2", and the welcome screen shown unless a choice is stored. */
class AddWelcomeScreenSetting : public vardel::Serialiser::Action
{
public:
    static constexpr int order = 5;
    explicit AddWelcomeScreenSetting (SettingsStore* settings);
    bool perform() override;

private:
    SettingsStore* const settings;
};

/** Turns on "use_react_aag" when it is not on. */
class EnableReactAAG : public vardel::Serialiser::Action
{
public:
    static constexpr int order = 6;
    explicit EnableReactAAG (SettingsStore* settings);
    bool perform() override;

private:
    SettingsStore* const settings;
};
