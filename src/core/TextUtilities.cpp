/*
 * Small stateless helpers that turn text into numbers, bytes, file names or shortened labels and
 * back. They share no data and can be called in any order. Malformed input mostly falls back to
 * zero or an empty result; hexStringToBytes is the one that throws.
 */
#include "core/TextUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

void printLine (const juce::String& text)
{
    // Joined first, so that text and line end go out in one call; the flush makes the line appear
    // at once even when stdout is a buffered pipe.
    std::fputs ((text + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

double parseSizeText (const juce::String& text)
{
    const auto lower = text.toLowerCase();

    struct Unit { const char* suffix; double factor; };
    // "b" has to be tried last, because "gb", "mb" and "kb" end with it too. "1.5 GB" matches
    // "gb", leaves "1.5 " and gives 1.5 * 1073741824 = 1610612736.
    for (const auto& unit : { Unit { "gb", 1024.0 * 1024.0 * 1024.0 }, Unit { "mb", 1024.0 * 1024.0 },
                              Unit { "kb", 1024.0 }, Unit { "b", 1.0 } })
    {
        if (lower.endsWith (unit.suffix))
            return lower.dropLastCharacters ((int) std::strlen (unit.suffix)).getDoubleValue() * unit.factor;
    }

    return lower.getDoubleValue();
}

juce::String formatByteSize (std::int64_t bytes)
{
    static const char* const units[] = { "B", "KB", "MB", "GB", "TB" };
    auto value = (double) bytes;
    int unit = 0;

    // The factor is 1/1024, a power of two, so scaling adds no rounding error. 1536 becomes 1.5
    // with unit 1, "1.5KB". The loop ends at "TB", the last entry; negative counts never enter it
    // and stay in "B".
    while (value >= 1024.0 && unit < 4)
    {
        value *= 0.0009765625;
        ++unit;
    }

    const bool whole = value == std::floor (value);
    return (whole ? juce::String ((std::int64_t) value) : juce::String (value, 1)) + units[unit];
}

int parseVersionNumber (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ",.", "");
    parts.trim();
    parts.removeEmptyStrings();

    auto part = [&parts] (int i) { return i < parts.size() ? std::atoi (parts[i].toRawUTF8()) : 0; };

    // Empty parts are already gone, so "1..2" also counts as two. "1.2" gives 258 and "1.2.3"
    // gives 66051; a lone "5" takes the formula below, with zeros for the absent parts, and a
    // fourth part is ignored.
    if (parts.size() == 2)
        return part (0) * 256 + part (1);

    return part (0) * 65536 + part (1) * 256 + part (2);
}

juce::String getFileBaseName (const juce::String& path)
{
    // Backslashes become slashes first, so one search finds the last separator of either kind.
    // "C:\a\b.tar.gz" gives "b.tar", and ".profile" gives an empty name.
    const auto name = path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

juce::String truncateTextToWidth (const juce::Font& font, const juce::String& text, int maximumWidth)
{
    if (maximumWidth <= 0)
        return {};

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    const auto width = glyphs.getBoundingBox (0, -1, true).getWidth();

    if ((float) maximumWidth >= width)
        return text;

    // Space for each end once the dots are paid for: with a maximum of 100 and dots 10 wide, half
    // is 45, so in a text 200 wide the tail begins at the first glyph from 155 on.
    const auto half = ((float) maximumWidth - font.getStringWidthFloat ("...")) * 0.5f;
    int headEnd = 0;
    int tailStart = -1;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto left = glyphs.getGlyph (i).getLeft();
        // The last glyph that starts inside the head's space may reach past it; headEnd is
        // exclusive below, so that glyph is dropped.
        if (left < half)
            headEnd = i;
        if (tailStart < 0 && left >= width - half)
            tailStart = i;
    }

    const auto tail = tailStart < 0 ? juce::String() : text.substring (tailStart);
    return text.substring (0, headEnd) + "..." + tail;
}

std::vector<std::uint8_t> hexStringToBytes (const std::string& text)
{
    auto digit = [] (char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };

    // All characters are checked before any conversion, so digit() cannot return -1 in the loop
    // below.
    for (char c : text)
        if (digit (c) < 0)
            throw std::invalid_argument ("Input string contains invalid hexadecimal characters.");

    // Rounded up for an odd length: "abc" takes two bytes, 0xab and 0xc0.
    std::vector<std::uint8_t> bytes ((text.size() + 1) / 2);

    for (size_t j = 0; j < text.size(); j += 2)
    {
        const int high = digit (text[j]);
        const int low = j + 1 < text.size() ? digit (text[j + 1]) : 0;
        bytes[j / 2] = (std::uint8_t) (high * 16 + low);
    }

    return bytes;
}

bool equalInConstantTime (const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return false;

    // Collects the differing bits of every position instead of stopping at the first mismatch, so
    // the run time does not tell where the texts differ. Only the length check above returns
    // early.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= (unsigned char) (a[i] ^ b[i]);
    return difference == 0;
}

bool isSafeSlug (const juce::String& slug)
{
    constexpr size_t maximumSlugBytes = 128;

    // An allow-list: slashes and backslashes are not in it, so a slug stays one path component,
    // and the ban on a leading dot rules out "." and "..". The emptiness test is needed because
    // containsOnly accepts an empty text.
    return slug.isNotEmpty() && slug.getNumBytesAsUTF8() <= maximumSlugBytes
        && ! slug.startsWithChar ('.') && ! slug.startsWithChar ('~')
        && slug.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
}
