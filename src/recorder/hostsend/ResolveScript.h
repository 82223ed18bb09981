#pragma once

#include <juce_core/juce_core.h>

namespace vardel
{
    /** The Lua placement script with its four placeholders ("<<audioFilePath>>",
        "<<audioFileSampleCount>>", "<<audioFileChannelCount>>", "<<audioFileSampleRate>>").
        Kept to Lua 5.1. */
    const juce::String& getResolveScriptTemplate();

    /** The path as a Lua string literal: backslashes doubled, quotes, line feeds and carriage
        returns escaped, in double quotes. */
    juce::String toLuaStringLiteral (const juce::String& text);

    /** Fills the template in one pass, so that a path holding a placeholder stays as it is. */
    juce::String fillResolveScript (const juce::String& scriptTemplate, const juce::String& path,
                                    juce::int64 sampleCount, int channelCount, double sampleRate);
}
