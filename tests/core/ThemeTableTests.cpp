/*
 * Pins the theme table, and the colour arithmetic built on it, to exact 32-bit values. The records
 * are compared field by field; panel colours, shades and single-colour remapping are then checked
 * as fixed steps from a theme's background. Image recolouring is held to the same per-pixel remap,
 * so the two have to change together. The last test moves the process time zone, because the
 * seasonal period is judged by local time.
 */
#include "core/ThemeTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
/** Local time follows TZ while the object lives. */
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        // The value is copied before setenv runs, since the pointer from getenv may not survive
        // it. hadPrevious keeps a TZ that was set but empty apart from one that was not set.
        if (const auto* current = std::getenv ("TZ"))
            previous = current, hadPrevious = true;

        setenv ("TZ", zone, 1);
        tzset();
    }

    ~ScopedTimeZone()
    {
        if (hadPrevious)
            setenv ("TZ", previous.c_str(), 1);
        else
            unsetenv ("TZ");

        // The C library holds the zone it last read, so TZ has to be read again once it is put
        // back.
        tzset();
    }

private:
    std::string previous;
    bool hadPrevious = false;
};

juce::uint32 argb (juce::Colour c)
{
    return c.getARGB();
}
}

TEST (ThemeTable, FourRecordsInOrderAndLookupFallsBackToClassic)
{
    struct Row { const char* key; const char* name; juce::uint32 background, gradient; bool hasGradient, uniform;
                 juce::uint32 accent; bool seasonal; juce::uint32 panel; };
    const Row rows[] = {
        { "classic", "Classic", 0xff252d37, 0xff000000, true, false, 0, false, 0 },
        { "darker", "Darker", 0xff121923, 0, false, false, 0, false, 0 },
        { "graphite", "Graphite", 0xff424140, 0, false, true, 0, false, 0 },
        { "halloween", "Halloween", 0xff170e22, 0xff0f0916, true, true, 0xffff7a1a, true, 0xff08050c },
    };

    const auto& themes = getThemes();
    ASSERT_EQ (themes.size(), std::size (rows));

    for (size_t i = 0; i < themes.size(); ++i)
    {
        const auto& t = themes[i];
        const auto& r = rows[i];
        EXPECT_EQ (t.key, r.key);
        EXPECT_EQ (t.name, r.name);
        EXPECT_EQ (argb (t.colours.background), r.background) << r.key;
        EXPECT_EQ (argb (t.colours.gradientColour), r.gradient) << r.key;
        EXPECT_EQ (t.colours.hasGradient, r.hasGradient) << r.key;
        EXPECT_EQ (t.colours.uniformPanels, r.uniform) << r.key;
        EXPECT_EQ (argb (t.colours.accentColour), r.accent) << r.key;
        EXPECT_EQ (t.colours.seasonal, r.seasonal) << r.key;
        EXPECT_EQ (argb (t.colours.panelColour), r.panel) << r.key;
        EXPECT_EQ (&getTheme (r.key), &t);
    }

    // A key must match exactly: other case, a shortened name and a trailing space all miss, and a
    // miss gives the first record.
    for (const auto* key : { "", "Classic", "dark", "halloween " })
        EXPECT_EQ (&getTheme (key), &themes.front()) << key;
}

TEST (ThemeTable, PanelColoursShadesAndRemapping)
{
    // Classic and darker share their offsets: panel 1 lies 6, 8 and 9 below the background, so 37,
    // 45, 55 gives 31, 37, 46, which is 0x1f252e. Graphite is uniform without a panel colour, and
    // all four of its panels take panel 3's offset of -10, -13, -16. Halloween has a panel colour,
    // which is used as it stands.
    const std::map<juce::String, std::array<juce::uint32, 4>> panels {
        { "classic", { 0xff1f252e, 0xff1c2128, 0xff1b2027, 0xff2a3038 } },
        { "darker", { 0xff0c111a, 0xff090d14, 0xff080c13, 0xff171c24 } },
        { "graphite", { 0xff383430, 0xff383430, 0xff383430, 0xff383430 } },
        { "halloween", { 0xff08050c, 0xff08050c, 0xff08050c, 0xff08050c } },
    };

    for (const auto& [key, expected] : panels)
    {
        const auto colours = getThemePanelColours (getTheme (key).colours);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (argb (colours[i]), expected[i]) << key << " panel " << i + 1;
    }

    const auto& classic = getTheme ("classic").colours;
    // Level 0 is a little darker than the background and levels 1 to 5 grow lighter; level 5 adds
    // 56, 59 and 64. The levels outside that range, 6 and -1, give the background itself.
    const std::pair<int, juce::uint32> shades[] = {
        { 0, 0xff232a34 }, { 1, 0xff2a3139 }, { 2, 0xff343d4a }, { 3, 0xff3d4857 },
        { 4, 0xff4d5867 }, { 5, 0xff5d6877 }, { 6, 0xff252d37 }, { -1, 0xff252d37 },
    };
    for (const auto& [level, expected] : shades)
        EXPECT_EQ (argb (getThemeShade (classic, level)), expected) << "level " << level;

    ThemeColours bright, dark, translucent;
    bright.background = juce::Colour (0x80fafafa);
    dark.background = juce::Colour (0xff010101);
    translucent.background = juce::Colour (0x40252d37);
    // Channels clamp where 250 + 56 or 1 - 2 would wrap, and the result is opaque whatever the
    // background's alpha.
    EXPECT_EQ (argb (getThemeShade (bright, 5)), 0xffffffffu);
    EXPECT_EQ (argb (getThemeShade (dark, 0)), 0xff000000u);
    EXPECT_EQ (argb (getThemeShade (translucent, 6)), 0xff252d37u);

    struct Remap { const char* key; juce::uint32 from, to; };
    // Each channel moves by the theme's background minus classic's. For darker that is -19, -20,
    // -20, so 0x262e38 becomes 0x131a24. Black and white show the clamp at either end, and the
    // last two rows that alpha is kept.
    const Remap remaps[] = {
        { "classic", 0xff262e38, 0xff262e38 },
        { "darker", 0xff262e38, 0xff131a24 },
        { "graphite", 0xff262e38, 0xff434241 },
        { "halloween", 0xff262e38, 0xff180f23 },
        { "darker", 0xff000000, 0xff000000 },
        { "graphite", 0x80ffffff, 0x80ffffff },
        { "graphite", 0x40102030, 0x402d3439 },
    };
    for (const auto& r : remaps)
        EXPECT_EQ (argb (remapColourToTheme (getTheme (r.key).colours, juce::Colour (r.from))), r.to) << r.key;
}

TEST (ThemeTable, RecolouringCopiesForOtherThemesOnly)
{
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    image.setPixelAt (0, 0, juce::Colour (0xff102030));
    image.setPixelAt (1, 0, juce::Colour (0xfff0f0f0));

    const auto same = recolourImageForTheme (getTheme ("classic").colours, image);
    // Equal data pointers show that the classic theme hands back the same pixels without copying
    // them.
    EXPECT_EQ (juce::Image::BitmapData (same, juce::Image::BitmapData::readOnly).data,
               juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data);
    EXPECT_FALSE (recolourImageForTheme (getTheme ("graphite").colours, juce::Image()).isValid());

    const auto graphite = recolourImageForTheme (getTheme ("graphite").colours, image);
    EXPECT_EQ (argb (graphite.getPixelAt (0, 0)), 0xff2d3439u);
    EXPECT_EQ (argb (graphite.getPixelAt (1, 0)), 0xfffffff9u) << "clamped at 255";
    EXPECT_EQ (graphite.getPixelAt (2, 0).getAlpha(), 0);
    EXPECT_EQ (argb (image.getPixelAt (0, 0)), 0xff102030u) << "the source stays as it was";

    // A half-transparent pixel moves by the same step within premultiplied rounding.
    image.setPixelAt (2, 1, juce::Colour (0x80404040));
    const auto half = recolourImageForTheme (getTheme ("graphite").colours, image).getPixelAt (2, 1);
    EXPECT_EQ (half.getAlpha(), 0x80);
    // Pixels are stored premultiplied, so at alpha 0x80 one stored step is worth about two in the
    // colour read back; hence the tolerance.
    EXPECT_NEAR (half.getRed(), 0x40 + 29, 4);
    EXPECT_NEAR (half.getGreen(), 0x40 + 20, 4);
    EXPECT_NEAR (half.getBlue(), 0x40 + 9, 4);

    juce::Image rgb (juce::Image::RGB, 2, 2, true);
    rgb.setPixelAt (1, 1, juce::Colour (0xff102030));
    const auto converted = recolourImageForTheme (getTheme ("graphite").colours, rgb);
    EXPECT_EQ (converted.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (argb (converted.getPixelAt (1, 1)), 0xff2d3439u);
}

TEST (ThemeTable, RecolouringMatchesThePerPixelRemapOnEveryPixel)
{
    juce::Image image (juce::Image::ARGB, 64, 48, true);
    juce::Random random (3);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

    for (const auto* key : { "darker", "graphite", "halloween" })
    {
        const auto& theme = getTheme (key).colours;
        // A plain copy of a juce::Image shares its pixels, so the loop below would change the
        // source as well.
        auto expected = image.createCopy();
        {
            juce::Image::BitmapData data (expected, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < data.height; ++y)
                for (int x = 0; x < data.width; ++x)
                    data.setPixelColour (x, y, remapColourToTheme (theme, data.getPixelColour (x, y)));
        }

        const auto recoloured = recolourImageForTheme (theme, image);
        const juce::Image::BitmapData a (recoloured, juce::Image::BitmapData::readOnly), b (expected, juce::Image::BitmapData::readOnly);
        int differing = 0;
        // Only width times 4 bytes are compared, which leaves out any padding after a line. The
        // count is of rows, not pixels.
        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.width * 4) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << key;
    }
}

TEST (ThemeTable, SeasonalPeriodFollowsLocalTimeAtItsBoundaries)
{
    // POSIX counts hours west of UTC as positive, so the minus sign means east. The object must
    // exist before the instants below are built, since local() reads the zone.
    const ScopedTimeZone zone ("XXX-3"); // three hours east of UTC

    const auto local = [] (int month, int day, int hours, int minutes, int seconds)
    {
        return juce::Time (2026, month, day, hours, minutes, seconds, 0, true).toMilliseconds();
    };

    struct Instant { const char* what; juce::int64 time; bool seasonal; };
    // Months count from 0, so 8 is September. In the UTC row, 21:00 plus three hours is midnight
    // on 1 October, which a check made in UTC would still place in September.
    const Instant instants[] = {
        { "30 September 23:59:59", local (8, 30, 23, 59, 59), false },
        { "1 October 00:00", local (9, 1, 0, 0, 0), true },
        { "2 November 23:59:59", local (10, 2, 23, 59, 59), true },
        { "3 November 00:00", local (10, 3, 0, 0, 0), false },
        { "30 September 21:00 UTC is 1 October here", juce::Time (2026, 8, 30, 21, 0, 0, 0, false).toMilliseconds(), true },
        { "15 August", local (7, 15, 12, 0, 0), false },
    };

    for (const auto& i : instants)
        EXPECT_EQ (isSeasonalPeriod (i.time), i.seasonal) << i.what;
}
