/*
 * Runs the free text functions over small tables of inputs and exact results: sizes and version
 * numbers, file base names, labels cut to a width, hexadecimal bytes and slugs. Many rows are edge
 * cases that settle what callers get for empty, odd or malformed text.
 */
#include "core/TextUtilities.h"

#include <gtest/gtest.h>

TEST (TextUtilities, SizeTexts)
{
    // Units are powers of 1024 in either letter case: 1.5 GB is 1.5 * 1024^3 = 1610612736. With a
    // space after the unit only the bare number counts, and text without a number gives 0.
    struct Case { const char* text; double bytes; };
    for (const auto& c : { Case { "1.5 GB", 1610612736.0 }, Case { "2mb", 2097152.0 }, Case { "3KB", 3072.0 },
                           Case { "512b", 512.0 }, Case { "512", 512.0 }, Case { "1.5 gb ", 1.5 },
                           Case { "", 0.0 }, Case { "lots", 0.0 } })
        EXPECT_DOUBLE_EQ (parseSizeText (c.text), c.bytes) << c.text;

    struct Format { std::int64_t bytes; const char* text; };
    const std::int64_t tb = 1024ll * 1024 * 1024 * 1024;
    // 1048575 is one byte short of 1MB, so it stays in KB and rounds to 1024.0KB. Whole multiples
    // print without decimals, and beyond TB there is no larger unit.
    for (const auto& c : { Format { 0, "0B" }, Format { 1023, "1023B" }, Format { 1024, "1KB" }, Format { 1536, "1.5KB" },
                           Format { 1048575, "1024.0KB" }, Format { tb * 1024, "1024TB" }, Format { 3 * 1024 * 1024, "3MB" } })
        EXPECT_EQ (formatByteSize (c.bytes), juce::String (c.text)) << c.bytes;
}

TEST (TextUtilities, VersionNumbersAndBaseNames)
{
    // Parts are packed a byte each, and their count sets the scale: 1.2 is 256 + 2 = 258, while
    // 1.2.0 is 65536 + 512 = 66048. Numbers from texts with different part counts therefore do not
    // compare sensibly. A lone 3 counts as 3 * 65536, and a fourth part is ignored.
    struct Case { const char* text; int number; };
    for (const auto& c : { Case { "1.2", 258 }, Case { "1.2.0", 66048 }, Case { "1,2,3", 66051 }, Case { "", 0 },
                           Case { "1.0", 256 }, Case { "1.1", 257 }, Case { "2.0.1", 131073 }, Case { " 1 . 2 ", 258 },
                           Case { "1.2.3.4", 66051 }, Case { "x.y", 0 }, Case { "3", 196608 } })
        EXPECT_EQ (parseVersionNumber (c.text), c.number) << c.text;

    // Both kinds of path separator are understood, and only the last extension is cut off.
    EXPECT_EQ (getFileBaseName (R"(C:\Presets\Rain.Heavy.vsp)"), "Rain.Heavy");
    EXPECT_EQ (getFileBaseName ("/home/a/Wind.vsp"), "Wind");
    EXPECT_EQ (getFileBaseName ("NoExtension"), "NoExtension");
}

TEST (TextUtilities, TruncationKeepsBothEndsAndFits)
{
    const juce::Font font (14.0f);
    const juce::String text ("Metal_Scrape_Long_Take_03_Close.wav");
    EXPECT_EQ (truncateTextToWidth (font, text, 10000), text);
    EXPECT_EQ (truncateTextToWidth (font, text, 0), "");

    const auto dotsWidth = font.getStringWidthFloat ("...");
    // Any width above zero that is too small still yields the dots, even though they overrun it;
    // only 0 gives an empty text.
    EXPECT_EQ (truncateTextToWidth (font, text, (int) dotsWidth - 1), "...");

    const auto shortened = truncateTextToWidth (font, text, 120);
    EXPECT_TRUE (shortened.contains ("...")) << shortened;
    EXPECT_TRUE (shortened.startsWith ("Metal")) << shortened;
    EXPECT_TRUE (shortened.endsWith (".wav")) << shortened;
    EXPECT_LE (shortened.length(), text.length() + 3);
    // Allows five pixels over the requested 120.
    EXPECT_LE (font.getStringWidthFloat (shortened), 125.0f);
}

TEST (TextUtilities, HexadecimalBytes)
{
    EXPECT_EQ (hexStringToBytes ("0aFF"), (std::vector<std::uint8_t> { 0x0a, 0xff }));
    // A lone last digit becomes the high half of its byte: c turns into 0xc0, not 0x0c.
    EXPECT_EQ (hexStringToBytes ("abc"), (std::vector<std::uint8_t> { 0xab, 0xc0 }));
    EXPECT_TRUE (hexStringToBytes ("").empty());

    // Spaces are not skipped but rejected like any other character that is no hex digit.
    for (const char* bad : { "0a ff", "0g", " " })
        EXPECT_THROW (hexStringToBytes (bad), std::invalid_argument) << bad;

    try { hexStringToBytes ("zz"); }
    catch (const std::invalid_argument& e) { EXPECT_STREQ (e.what(), "Input string contains invalid hexadecimal characters."); }
}

TEST (TextUtilities, OneSlugRuleForNamesFromOutside)
{
    // 128 characters is the longest slug accepted; the same text with one more letter is among the
    // refused ones below.
    const auto longest = juce::String::repeatedString ("a", 128);
    for (const auto& slug : { juce::String ("forest-pack"), juce::String ("Forest.Ambience"), juce::String ("DIZadozed"),
                              juce::String ("pack_2.1"), longest })
        EXPECT_TRUE (isSafeSlug (slug)) << slug;

    // A dot is fine inside a name, as in pack_2.1, but not at its start. Tildes, both slashes,
    // white space and non-ASCII letters are refused wherever these rows place them, and so is the
    // empty string.
    for (const auto& slug : { juce::String(), juce::String ("~"), juce::String ("~root"), juce::String ("~/x"),
                              juce::String (".hidden"), juce::String ("."), juce::String (".."), juce::String ("a/b"),
                              juce::String ("a\\b"), juce::String ("/abs"), juce::String ("line\nbreak"), juce::String ("a b"), juce::String ("a~b"),
                              juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), longest + "a",
                              juce::String::repeatedString ("a", 200) })
        EXPECT_FALSE (isSafeSlug (slug)) << slug;
}
