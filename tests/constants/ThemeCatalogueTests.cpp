/*
 * Pins the theme names, settings keys, reset widths and colours of the theme catalogue. Texts,
 * keys and colours go through tables of pointers to members, one table for each field type, while
 * the two widths are compared directly. The expected values are literals, so a change in the
 * catalogue shows up here instead of being followed silently.
 */
#include "constants/ThemeCatalogue.h"

#include <gtest/gtest.h>

using vardel::constants::ThemeCatalogue;

TEST (ThemeCatalogue, KeysAndValues)
{
    using Text = const juce::String ThemeCatalogue::*;
    struct TextCase { Text member; const char* value; };
    // The values are compared with their case: theme names are lower case, while the analytics
    // property is "Theme" with a capital. The settings key in the next table is "theme", so the
    // two are not interchangeable.
    for (const auto& c : { TextCase { &ThemeCatalogue::themeClassic, "classic" }, TextCase { &ThemeCatalogue::themeDarker, "darker" },
                           TextCase { &ThemeCatalogue::themeGraphite, "graphite" }, TextCase { &ThemeCatalogue::themeHalloween, "halloween" },
                           TextCase { &ThemeCatalogue::presetIconSizeCompact, "compact" },
                           TextCase { &ThemeCatalogue::presetIconSizeLarge, "large" },
                           TextCase { &ThemeCatalogue::themeAnalyticsProperty, "Theme" } })
        EXPECT_EQ (vardel::constants::themeCatalogue().*(c.member), c.value);

    using Key = const juce::Identifier ThemeCatalogue::*;
    struct KeyCase { Key member; const char* value; };
    // Camel case and underscores are mixed, as in presetBrowserWidth and standalone_window_state.
    // An Identifier matches only its exact spelling, so making the style uniform would produce
    // different keys.
    for (const auto& c : { KeyCase { &ThemeCatalogue::themeKey, "theme" },
                           KeyCase { &ThemeCatalogue::themeBeforeHalloweenKey, "themeBeforeHalloween" },
                           KeyCase { &ThemeCatalogue::halloweenUnlockedYearKey, "halloweenUnlockedYear" },
                           KeyCase { &ThemeCatalogue::presetIconSizeKey, "presetIconSize" },
                           KeyCase { &ThemeCatalogue::presetBrowserHiddenKey, "presetBrowserHidden" },
                           KeyCase { &ThemeCatalogue::presetBrowserWidthKey, "presetBrowserWidth" },
                           KeyCase { &ThemeCatalogue::editColumnWidthKey, "editColumnWidth" },
                           KeyCase { &ThemeCatalogue::sendHostKey, "sendHost" },
                           KeyCase { &ThemeCatalogue::standaloneWindowStateKey, "standalone_window_state" },
                           KeyCase { &ThemeCatalogue::standaloneAlwaysOnTopKey, "standalone_always_on_top" },
                           KeyCase { &ThemeCatalogue::standaloneOutputRoutingKey, "standalone_output_routing" },
                           KeyCase { &ThemeCatalogue::routingLayoutKey, "layout" },
                           KeyCase { &ThemeCatalogue::routingLeftKey, "left" },
                           KeyCase { &ThemeCatalogue::routingRightKey, "right" } })
        EXPECT_EQ ((vardel::constants::themeCatalogue().*(c.member)).toString(), c.value);

    // Integer fields do not fit the string or identifier tables, so they are checked one by one.
    EXPECT_EQ (vardel::constants::themeCatalogue().presetBrowserResetWidth, 414);
    EXPECT_EQ (vardel::constants::themeCatalogue().editColumnResetWidth, 370);
}

TEST (ThemeCatalogue, Palettes)
{
    using Colour = const juce::Colour ThemeCatalogue::*;
    struct Case { Colour member; juce::uint32 argb; };
    // The top byte is alpha, followed by red, green and blue. The percentages in the names are not
    // rounded in one way: 10% of 255 is 25.5 and is stored as 0x1A (26), while 30% is 76.5 and is
    // stored as 0x4C (76). Recomputing a colour from its name can therefore be off by one.
    // paletteClear is white with zero alpha, not black, which matters when it is blended with
    // other whites. The std::hex applies to the message added on failure.
    for (const auto& c : { Case { &ThemeCatalogue::paletteClear, 0x00FFFFFF }, Case { &ThemeCatalogue::paletteWhite10, 0x1AFFFFFF },
                           Case { &ThemeCatalogue::paletteWhite30, 0x4CFFFFFF }, Case { &ThemeCatalogue::paletteWhite70, 0xB2FFFFFF },
                           Case { &ThemeCatalogue::paletteGrey, 0xFFD9D9D9 }, Case { &ThemeCatalogue::paletteGrey70, 0xB2D9D9D9 },
                           Case { &ThemeCatalogue::overlayWhite, 0xFFFFFFFF }, Case { &ThemeCatalogue::overlayWhite80, 0xCCFFFFFF },
                           Case { &ThemeCatalogue::overlayWhite50, 0x80FFFFFF }, Case { &ThemeCatalogue::overlayWhite70, 0xB2FFFFFF },
                           Case { &ThemeCatalogue::overlayDim, 0x8C000000 } })
        EXPECT_EQ ((vardel::constants::themeCatalogue().*(c.member)).getARGB(), c.argb) << std::hex << c.argb;
}
