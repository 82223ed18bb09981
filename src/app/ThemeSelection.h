#pragma once

#include "core/ThemeTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SettingsStore;
class VardelStudio_LookAndFeel;

/** The current theme key and its seasonal unlock, kept in settings.json. The product processor
    owns the two values and calls these steps; they run on the message thread (but applyTheme). */
namespace theme_selection
{
    /** Milliseconds since 1970 UTC: the one clock behind every date of the theme selection. */
    juce::int64 now();

    /** Replaces the clock while it lives (tests). */
    class ScopedClock
    {
    public:
        explicit ScopedClock (std::function<juce::int64()> clock);
        ~ScopedClock();

    private:
        std::function<juce::int64()> previous;
    };

    /** The stored key, "dark" read (and stored back) as "classic"; empty means "darker". */
    juce::String readStartupTheme (SettingsStore& settings);

    /** The start-up rule of the seasonal theme: sets seasonalUnlocked, and leaves "halloween"
        for the remembered theme when it is no longer unlocked. */
    void checkSeasonalTheme (juce::Value& themeValue, juce::Value& seasonalUnlocked, SettingsStore& settings);

    /** Inside the seasonal period: records the unlock year and the theme before, and switches
        to "halloween". False (and nothing changed) outside it. */
    bool unlockSeasonalTheme (juce::Value& themeValue, juce::Value& seasonalUnlocked, SettingsStore& settings);

    /** Stores a changed key: "theme", and "themeBeforeHalloween" unless it is "halloween". */
    void storeChangedTheme (const juce::String& key, SettingsStore& settings);

    /** The analytics side of a change: the "Theme" property and event 62 "Changed Theme". */
    void reportChangedTheme (const Theme& theme);

    /** Sets the analytics super-property "Theme" to the theme's display name. */
    void setAnalyticsTheme (const Theme& theme);

    /** Makes the look-and-feel (or none) JUCE's default, holding the message thread when called
        from another one. */
    void setDefaultLookAndFeel (juce::LookAndFeel* lookAndFeel);

    /** Gives the theme's colours to the look-and-feel: at once on the message thread, else by a
        posted message that holds its own reference. */
    void applyTheme (const juce::String& key, const std::shared_ptr<VardelStudio_LookAndFeel>& lookAndFeel);
}
