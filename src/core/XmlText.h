#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vardel
{
    /** The deepest tree the product writes has 8 levels (PLUGIN, VWIDGETS, VWIDGET, VWIDGETS and
        the nested VWIDGET, CUSTOMPARAMS, SAMPLES, SAMPLE: a nested module's samples); factory
        presets reach 7, templates 5, the pending analytics file 4. Eight times that leaves room
        for what later versions add while the element tree, ValueTree::fromXml and every walk
        over a state tree stay shallow on the stack. */
    inline constexpr int defaultXmlNestingLimit = 64;

    /** The largest factory preset is under 50 KB; a user preset that lists thousands of samples
        stays well under a few megabytes. */
    inline constexpr size_t defaultXmlSizeLimit = 16 * 1024 * 1024;

    /** What XML from outside may hold, all checked before any tree is built. Beside the depth
        and the size, JUCE's element keeps its attributes in a list that each new one is looked
        up in, and its names in one sorted pool: a few attributes per element and a few dozen
        names are what the product writes, so both are bounded to keep reading linear. */
    struct XmlLimits
    {
        int maxDepth = defaultXmlNestingLimit;
        size_t maxBytes = defaultXmlSizeLimit;
        int maxAttributesPerElement = 256;
        int maxDistinctNames = 4096;
    };

    /** Parses stored XML (presets, host state blocks, templates) into JUCE's element tree. JUCE's
        own parser trusts its input (some malformed texts make it read past the end or never
        return, deep nesting overflows its stack), so stored text, which may come from anywhere,
        goes through pugixml instead, and within the limits. Gives null and the reason when the
        text is no well-formed document or goes past a limit ("XML nested deeper than 64
        levels"). This and parseXmlFile are the product's one way to read XML from outside. */
    std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, juce::String& error,
                                                    const XmlLimits& limits = {});

    /** True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing
        above U+10FFFF, no sequence cut at the end. (JUCE's own check lets overlong forms
        through, which then decode to other characters than the bytes say.) */
    bool isWellFormedUtf8 (const void* data, size_t size) noexcept;

    /** Decodes stored text: UTF-16 with a byte-order mark, well-formed UTF-8 (a byte-order
        mark skipped), else Windows-1252, as files written on Windows may be. */
    juce::String decodeStoredText (const void* data, size_t size);

    /** Reads a file with decodeStoredText and parses it as parseXmlText does; a file larger than
        the size limit is refused before it is read. */
    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String& error,
                                                    const XmlLimits& limits = {});
}
