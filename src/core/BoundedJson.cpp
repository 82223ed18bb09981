#include "core/BoundedJson.h"

bool isJsonNestingWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    // Byte by byte: a string from outside may hold broken UTF-8, whose lead byte would make a
    // character step run past the terminator. Every byte that matters here is ASCII.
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
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }

    return true;
}

juce::Result parseBoundedJson (const juce::String& text, juce::var& parsed, int maxDepth)
{
    parsed = juce::var();

    if (! isJsonNestingWithin (text, maxDepth))
        return juce::Result::fail ("JSON nested deeper than " + juce::String (maxDepth) + " levels");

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
