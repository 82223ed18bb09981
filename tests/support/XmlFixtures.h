#pragma once

#include "core/XmlText.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vardel::test
{
    /** Opening tags and then closing tags of a chain of elements the given number of levels
        long, written as text: a tree that deep could not be written through JUCE's recursive
        writer. */
    inline std::string xmlChain (int levels, const std::string& name = "N")
    {
        std::string text;
        text.reserve ((size_t) juce::jmax (0, levels) * (name.size() * 2 + 5));

        for (int i = 0; i < levels; ++i)
            text += "<" + name + ">";
        for (int i = 0; i < levels; ++i)
            text += "</" + name + ">";

        return text;
    }

    /** The text with a chain inserted right after the first occurrence of marker (an opening
        tag): the element that tag opens then holds a tree `levels` deeper than it is. */
    inline juce::String withChainAfter (const juce::String& text, const juce::String& marker, int levels)
    {
        const auto at = text.indexOf (marker);
        jassert (at >= 0);
        const auto end = at + marker.length();
        return text.substring (0, end) + juce::String (xmlChain (levels)) + text.substring (end);
    }

    /** The depth cases every surface that reads XML from outside is checked with: levels of the
        whole document, and whether it loads. */
    struct XmlDepthCase
    {
        const char* what;
        int depth;
        bool loads;
    };

    inline std::vector<XmlDepthCase> xmlDepthCases()
    {
        return { { "far beyond the limit", 100000, false },
                 { "30,000 deep", 30000, false },
                 { "just beyond the limit", defaultXmlNestingLimit + 1, false },
                 { "at the limit", defaultXmlNestingLimit, true } };
    }

    /** Milliseconds the call takes. */
    template <typename Call>
    double millisecondsOf (Call&& call)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}
