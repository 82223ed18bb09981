/*
 * Binds one switch to the stored quick-tips setting: the constructor and refresh read it, and a
 * click writes it.
 */
#include "settings/HelpSettings.h"

#include "onboarding/QuickTipSettings.h"

HelpSettings::HelpSettings()
{
    quickTipsSwitch.setLookAndFeel (&controlsLookAndFeel);
    quickTipsSwitch.setClickingTogglesState (true);
    quickTipsRow.setControl (&quickTipsSwitch, 36, 20);
    section.addRow (quickTipsRow);
    addSection (section);

    quickTipsSwitch.setToggleState (vardel::isQuickTipsEnabled(), juce::dontSendNotification);
    quickTipsSwitch.onClick = [this] { vardel::setQuickTipsEnabled (quickTipsSwitch.getToggleState()); };
}

HelpSettings::~HelpSettings()
{
    quickTipsSwitch.setLookAndFeel (nullptr);
}

void HelpSettings::refresh()
{
    // Silent on purpose: a notification would run onClick and write the value just read.
    quickTipsSwitch.setToggleState (vardel::isQuickTipsEnabled(), juce::dontSendNotification);
}
