#pragma once

#include <juce_core/juce_core.h>

/** JSON text read with its nesting bounded: juce::JSON's parser recurses once per "[" or "{",
    so a hostile file of deeply nested brackets would overflow the stack. Text nested deeper
    than maxDepth, or not JSON, gives a void var. */
inline constexpr int defaultJsonNestingLimit = 512;

juce::var parseBoundedJson (const juce::String& text, int maxDepth = defaultJsonNestingLimit);

/** The same with the parser's verdict: JSON's own message for text that is not JSON, and
    "JSON nested deeper than <maxDepth> levels" for text nested too deeply (parsed is then
    void). This and the function above are the product's one way to parse JSON. */
juce::Result parseBoundedJson (const juce::String& text, juce::var& parsed, int maxDepth = defaultJsonNestingLimit);

/** The parsed file; a void var when it is missing, unreadable, not JSON or nested too deeply. */
juce::var readBoundedJsonFile (const juce::File& file, int maxDepth = defaultJsonNestingLimit);

/** True when no "[" or "{" outside strings is nested deeper than maxDepth. */
bool isJsonNestingWithin (const juce::String& text, int maxDepth);
