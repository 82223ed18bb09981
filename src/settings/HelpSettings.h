/*
 * Declares a page holding a single row and its switch; it keeps no copy of the setting beyond the
 * switch's own state.
 */
#pragma once

#include "settings/SettingsLayout.h"

/** "Help": the quick-tips switch. */
class HelpSettings : public SettingsPane
{
public:
    HelpSettings();
    ~HelpSettings() override;

    /** The setting can change elsewhere: read it again. */
    void refresh() override;

    juce::ToggleButton& getQuickTipsSwitch() noexcept { return quickTipsSwitch; }

private:
    /* Comes before the switch so that it is destroyed after it. */
    SettingsControlsLAF controlsLookAndFeel { 0 };
    SettingsSection section { "Quick tips" };
    SettingsRow quickTipsRow { "Show quick tips",
                               "The first time you load a footsteps, whoosh, cloth or ambience preset, a tip shows how to play it. "
                               "Turning tips on shows them all again." };
    juce::ToggleButton quickTipsSwitch;
};
