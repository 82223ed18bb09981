/*
 * Holds the fixed theme table and derives all other colours from a theme's background. Shades and
 * panels add small per-channel steps to that background. Colours and images made for Classic are
 * moved by the difference between the two backgrounds, so a pixel of Classic's background lands
 * exactly on the new one. All sums are clamped to 0..255, and the table is only read after its
 * first use.
 */
#include "core/ThemeTable.h"

#include "constants/ThemeCatalogue.h"

#include <ctime>

namespace
{
    struct Step
    {
        int red, green, blue;
    };

    // Clamps each channel by itself, since a plain cast to 8 bits would wrap: 250 + 15 has to end
    // at 255, not 9. Alpha passes through unchanged.
    juce::Colour offset (juce::Colour colour, Step step)
    {
        return juce::Colour ((juce::uint8) juce::jlimit (0, 255, (int) colour.getRed() + step.red),
                             (juce::uint8) juce::jlimit (0, 255, (int) colour.getGreen() + step.green),
                             (juce::uint8) juce::jlimit (0, 255, (int) colour.getBlue() + step.blue),
                             colour.getAlpha());
    }

    juce::Colour opaqueOffset (juce::Colour colour, Step step)
    {
        return offset (colour, step).withAlpha ((juce::uint8) 0xff);
    }

    const ThemeColours& classicColours()
    {
        return getTheme (vardel::constants::themeCatalogue().themeClassic).colours;
    }

    // For Darker this is 0x121923 minus 0x252d37, that is (-19, -20, -20); white then becomes
    // (236, 235, 235). For Classic it is zero.
    Step remapStep (const ThemeColours& theme)
    {
        const auto from = classicColours().background;
        const auto to = theme.background;
        return { (int) to.getRed() - (int) from.getRed(),
                 (int) to.getGreen() - (int) from.getGreen(),
                 (int) to.getBlue() - (int) from.getBlue() };
    }
}

const std::vector<Theme>& getThemes()
{
    // A function-local static is built once, on first call, even with several threads. The
    // references that getThemes and getTheme hand out point into it, so it must not be changed
    // later.
    static const std::vector<Theme> themes = []
    {
        const auto& keys = vardel::constants::themeCatalogue();
        // A default juce::Colour is 0x00000000, the "none" that getThemePanelColours recognises by
        // its zero alpha.
        const juce::Colour none;

        // Classic has to stay first: getTheme falls back to the front entry for an unknown key.
        // The values follow the member order of ThemeColours, where two neighbouring bools are
        // easily swapped.
        return std::vector<Theme> {
            { keys.themeClassic, "Classic", { juce::Colour (0xff252d37), juce::Colour (0xff000000), true, false, none, false, none } },
            { keys.themeDarker, "Darker", { juce::Colour (0xff121923), none, false, false, none, false, none } },
            { keys.themeGraphite, "Graphite", { juce::Colour (0xff424140), none, false, true, none, false, none } },
            { keys.themeHalloween, "Halloween", { juce::Colour (0xff170e22), juce::Colour (0xff0f0916), true, true,
                                                  juce::Colour (0xffff7a1a), true, juce::Colour (0xff08050c) } },
        };
    }();

    return themes;
}

const Theme& getTheme (const juce::String& key)
{
    const auto& themes = getThemes();

    for (const auto& theme : themes)
        if (theme.key == key)
            return theme;

    return themes.front();
}

bool isSeasonalPeriod (juce::int64 millisecondsSinceEpoch)
{
    // time_t counts whole seconds, so the milliseconds are dropped.
    const auto seconds = (std::time_t) (millisecondsSinceEpoch / 1000);
    std::tm local {};

    // A failed conversion is treated as January, which makes the result false.
    if (localtime_r (&seconds, &local) == nullptr)
        local.tm_mon = 0;

    // tm_mon counts from 0, so 9 is October and 10 is November; tm_mday counts from 1.
    return local.tm_mon == 9 || (local.tm_mon == 10 && (local.tm_mday == 1 || local.tm_mday == 2));
}

juce::Colour getThemeShade (const ThemeColours& theme, int level)
{
    static constexpr Step steps[] = { { -2, -3, -3 }, { 5, 4, 2 }, { 15, 16, 19 }, { 24, 27, 32 }, { 40, 43, 48 }, { 56, 59, 64 } };

    // A level outside 0..5, negative ones included, gives the plain background. Level 0 is
    // slightly darker, and 1 to 5 get steadily lighter: Classic at level 2 is (37 + 15, 45 + 16,
    // 55 + 19), or 0xff343d4a.
    const auto step = juce::isPositiveAndBelow (level, (int) std::size (steps)) ? steps[level] : Step { 0, 0, 0 };
    return opaqueOffset (theme.background, step);
}

std::array<juce::Colour, 4> getThemePanelColours (const ThemeColours& theme)
{
    if (theme.uniformPanels)
    {
        // A theme's own panel colour wins, as in Halloween. Graphite has none, so its background
        // 0x424140 less (10, 13, 16) gives 0xff383430 for all four.
        const auto colour = theme.panelColour.getAlpha() != 0 ? theme.panelColour
                                                              : opaqueOffset (theme.background, { -10, -13, -16 });
        return { colour, colour, colour, colour };
    }

    return { opaqueOffset (theme.background, { -6, -8, -9 }),
             opaqueOffset (theme.background, { -9, -12, -15 }),
             opaqueOffset (theme.background, { -10, -13, -16 }),
             opaqueOffset (theme.background, { 5, 3, 1 }) };
}

juce::Colour remapColourToTheme (const ThemeColours& theme, juce::Colour classicColour)
{
    return offset (classicColour, remapStep (theme));
}

juce::Image recolourImageForTheme (const ThemeColours& theme, const juce::Image& classicImage)
{
    // The returned Image shares its pixels with the argument here, so drawing into the result
    // would also change the original.
    if (! classicImage.isValid() || theme.background == classicColours().background)
        return classicImage;

    // Assigning an Image only shares its pixels, so a real copy is made before they are
    // overwritten. Other formats are converted because the loop below steps through each row as
    // PixelARGB.
    auto copy = classicImage.getFormat() == juce::Image::ARGB ? classicImage.createCopy()
                                                              : classicImage.convertedToFormat (juce::Image::ARGB);

    // One table per channel: the same clamped sum as remapColourToTheme, without the per-pixel branches.
    const auto step = remapStep (theme);
    std::array<std::array<juce::uint8, 256>, 3> tables {};
    // 768 clamps in total, however large the image is. With Darker's red step of -19,
    // tables[0][10] is 0 and tables[0][100] is 81.
    for (int value = 0; value < 256; ++value)
    {
        tables[0][(size_t) value] = (juce::uint8) juce::jlimit (0, 255, value + step.red);
        tables[1][(size_t) value] = (juce::uint8) juce::jlimit (0, 255, value + step.green);
        tables[2][(size_t) value] = (juce::uint8) juce::jlimit (0, 255, value + step.blue);
    }

    const juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));

        for (int x = 0; x < data.width; ++x, ++pixel)
        {
            const auto alpha = pixel->getAlpha();
            // ARGB pixels are stored premultiplied, while the step applies to the plain colour;
            // added directly, it would shift translucent pixels too far. Fully transparent pixels
            // come out as zero again after premultiply. Opaque pixels need neither conversion.
            if (alpha != 0xff)
                pixel->unpremultiply();

            pixel->setARGB (alpha, tables[0][pixel->getRed()], tables[1][pixel->getGreen()], tables[2][pixel->getBlue()]);

            if (alpha != 0xff)
                pixel->premultiply();
        }
    }

    return copy;
}
