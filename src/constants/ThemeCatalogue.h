#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_graphics/juce_graphics.h>

namespace vardel::constants
{
    /** Theme keys, the settings keys of the look, the editor layout, the window state and the
        output routing, and the two small palettes. */
    struct ThemeCatalogue
    {
        // Theme keys: the keys of the theme table and the values of themeKey.
        const juce::String themeClassic { "classic" };
        const juce::String themeDarker { "darker" };
        const juce::String themeGraphite { "graphite" };
        /** The seasonal theme. */
        const juce::String themeHalloween { "halloween" };

        // Values of presetIconSizeKey.
        const juce::String presetIconSizeCompact { "compact" };
        const juce::String presetIconSizeLarge { "large" };

        // Settings keys.
        const juce::Identifier themeKey { "theme" };
        const juce::Identifier themeBeforeHalloweenKey { "themeBeforeHalloween" };
        const juce::Identifier halloweenUnlockedYearKey { "halloweenUnlockedYear" };
        const juce::Identifier presetIconSizeKey { "presetIconSize" };
        const juce::Identifier presetBrowserHiddenKey { "presetBrowserHidden" };
        const juce::Identifier presetBrowserWidthKey { "presetBrowserWidth" };
        const juce::Identifier editColumnWidthKey { "editColumnWidth" };
        const juce::Identifier sendHostKey { "sendHost" };
        const juce::Identifier standaloneWindowStateKey { "standalone_window_state" };
        const juce::Identifier standaloneAlwaysOnTopKey { "standalone_always_on_top" };
        const juce::Identifier standaloneOutputRoutingKey { "standalone_output_routing" };
        // Properties of the output routing object.
        const juce::Identifier routingLayoutKey { "layout" };
        const juce::Identifier routingLeftKey { "left" };
        const juce::Identifier routingRightKey { "right" };

        // Reset widths of the editor's columns, in pixels.
        const int presetBrowserResetWidth = 414;
        const int editColumnResetWidth = 370;

        /** Analytics super-property that carries the current theme key. */
        const juce::String themeAnalyticsProperty { "Theme" };

        // Look-and-feel palette.
        const juce::Colour paletteClear { 0x00FFFFFFu };
        const juce::Colour paletteWhite10 { 0x1AFFFFFFu };
        const juce::Colour paletteWhite30 { 0x4CFFFFFFu };
        const juce::Colour paletteWhite70 { 0xB2FFFFFFu };
        const juce::Colour paletteGrey { 0xFFD9D9D9u };
        const juce::Colour paletteGrey70 { paletteGrey.withAlpha ((juce::uint8) 0xB2) };

        // Onboarding palette, from opaque white (spelled here: JUCE's own colour constants
        // belong to another translation unit's initialisation).
        const juce::Colour overlayWhite { 0xFFFFFFFFu };
        const juce::Colour overlayWhite80 { overlayWhite.withAlpha ((juce::uint8) 0xCC) };
        const juce::Colour overlayWhite50 { overlayWhite.withAlpha ((juce::uint8) 0x80) };
        const juce::Colour overlayWhite70 { overlayWhite.withAlpha ((juce::uint8) 0xB2) };
        const juce::Colour overlayDim { 0x8C000000u };
    };

    const ThemeCatalogue& themeCatalogue();
}
