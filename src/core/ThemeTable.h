#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The colours of one theme; copied whole by every themed surface. A colour of 0x00000000
    means "none". */
struct ThemeColours
{
    juce::Colour background;
    juce::Colour gradientColour;
    bool hasGradient = false;
    bool uniformPanels = false;
    juce::Colour accentColour;
    bool seasonal = false;
    juce::Colour panelColour;
};

struct Theme
{
    juce::String key;
    juce::String name;
    ThemeColours colours;
};

/** The four themes, in order; Classic first. Built once, read-only afterwards. */
const std::vector<Theme>& getThemes();

/** The record with exactly this key, else Classic. */
const Theme& getTheme (const juce::String& key);

/** 1 October 00:00 to 2 November 23:59:59, local time. */
bool isSeasonalPeriod (juce::int64 millisecondsSinceEpoch);

/** A lighter or darker opaque step (levels 0..5) of the theme background. */
juce::Colour getThemeShade (const ThemeColours& theme, int level);

/** The editor's four panel colours. */
std::array<juce::Colour, 4> getThemePanelColours (const ThemeColours& theme);

/** A colour designed for Classic moved onto the theme; alpha kept. */
juce::Colour remapColourToTheme (const ThemeColours& theme, juce::Colour classicColour);

/** An image designed for Classic moved onto the theme: the same image for Classic (or a null
    image), otherwise a recoloured ARGB copy. */
juce::Image recolourImageForTheme (const ThemeColours& theme, const juce::Image& classicImage);
