/*
 * Drives the appearance page through the three juce::Value objects it is built on, in both
 * directions: a value written from outside must reach the combo boxes, and a choice in a box must
 * reach the value. Value listeners are told later, from the message loop, so a check of a box
 * after a write to its value has to call settle() first.
 */
#include "settings/AppearanceSettings.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vardel::test::itemTexts;

/** Value listeners hear of a change asynchronously. */
void settle() { vardel::test::pumpMessagesUntil ([] { return false; }, 20); }

TEST (AppearancePage, ThemeListFollowsTheSeasonalValue)
{
    juce::Value theme (juce::var ("halloween")), seasonal (juce::var (false)), iconSize (juce::var ("compact"));
    AppearanceSettings page (theme, seasonal, iconSize);
    auto& box = page.getThemeBox();

    // Not offered: the first theme shows, the value stays.
    EXPECT_EQ (itemTexts (box), juce::StringArray ({ "Classic", "Darker", "Graphite" }));
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (theme.toString(), "halloween");

    seasonal = true;
    settle();
    EXPECT_EQ (itemTexts (box), juce::StringArray ({ "Classic", "Darker", "Graphite", "Halloween" }));
    EXPECT_EQ (box.getText(), "Halloween");

    // Item ids count from 1 in list order, so id 3 is Graphite whether or not Halloween is
    // offered.
    box.setSelectedId (3, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (theme.toString(), "graphite");

    theme = "darker";
    settle();
    EXPECT_EQ (box.getText(), "Darker");
    theme = "unknown";
    settle();
    EXPECT_EQ (box.getSelectedId(), 1);
}

TEST (AppearancePage, IconSizeShowsLargeUnlessCompact)
{
    juce::Value theme (juce::var ("classic")), seasonal (juce::var (false)), iconSize (juce::var ("compact"));
    AppearanceSettings page (theme, seasonal, iconSize);
    auto& box = page.getIconSizeBox();
    EXPECT_EQ (box.getText(), "Compact");

    for (const auto* value : { "", "huge", "large" })
    {
        iconSize = value;
        settle();
        EXPECT_EQ (box.getText(), "Large") << value;
    }

    // No settle() is needed: the notification is synchronous and the value is read directly, not
    // through a listener.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (iconSize.toString(), "compact");
}
}
