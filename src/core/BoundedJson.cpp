#include "core/BoundedJson.h"

namespace
{
    // JUCE's parser gathers a number's digits in a 64-bit integer before it looks for a point
    // or an exponent, and an exponent's in a 32-bit one: longer runs overflow them. Digits after
    // the point are read as a double, which keeps the first 18 and counts the rest.
    constexpr int longestJsonDigitRun = 18, longestJsonExponentRun = 9;

    /** Calls visit with each byte outside string literals (their quotes excluded) until it
        returns false. Byte by byte: a string from outside may hold broken UTF-8, whose lead
        byte would make a character step run past the terminator; every byte that matters here
        is ASCII. */
    template <typename Visit>
    bool visitOutsideStrings (const juce::String& text, Visit&& visit)
    {
        bool inString = false, escaped = false;

        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = *p;

            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (! visit (c))
                return false;
        }

        return true;
    }

    bool hasOverlongJsonNumber (const juce::String& text)
    {
        int run = 0;
        bool exponent = false, fraction = false;
        char before = 0, beforeThat = 0;
        return ! visitOutsideStrings (text, [&] (char c)
        {
            const auto isMark = [] (char m) { return m == 'e' || m == 'E'; };
            if (c >= '0' && c <= '9')
            {
                if (run++ == 0)
                {
                    exponent = isMark (before) || ((before == '+' || before == '-') && isMark (beforeThat));
                    fraction = before == '.';
                }
            }
            else
                run = 0;

            beforeThat = before;
            before = c;
            return fraction || run <= (exponent ? longestJsonExponentRun : longestJsonDigitRun);
        });
    }
}

bool isJsonNestingWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    return visitOutsideStrings (text, [&depth, maxDepth] (char c)
    {
        if (c == '[' || c == '{')
            return ++depth <= maxDepth;
        if ((c == ']' || c == '}') && depth > 0)
            --depth;
        return true;
    });
}

juce::Result parseBoundedJson (const juce::String& text, juce::var& parsed, int maxDepth)
{
    parsed = juce::var();

    // JUCE's parser reads a stray byte of broken UTF-8 as an ASCII character (0xb3 as '3'):
    // only well-formed text is scanned and parsed.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()))
        return juce::Result::fail ("JSON text is not valid UTF-8");

    if (! isJsonNestingWithin (text, maxDepth))
        return juce::Result::fail ("JSON nested deeper than " + juce::String (maxDepth) + " levels");

    if (hasOverlongJsonNumber (text))
        return juce::Result::fail ("JSON number with more digits than it can be read with");

    const auto result = juce::JSON::parse (text, parsed);

    if (result.failed())
        parsed = juce::var();

    return result;
}

juce::var parseBoundedJson (const juce::String& text, int maxDepth)
{
    juce::var result;
    return parseBoundedJson (text, result, maxDepth).wasOk() ? result : juce::var();
}

juce::var readBoundedJsonFile (const juce::File& file, int maxDepth)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    return parseBoundedJson (in.readEntireStreamAsString(), maxDepth);
}
