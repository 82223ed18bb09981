#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vardel
{
    /** Parses stored XML (presets, host state blocks) into JUCE's element tree. JUCE's own
        parser trusts its input (some malformed texts make it read past the end or never
        return), so stored text, which may come from anywhere, goes through pugixml instead.
        Gives null and the reason when the text is no well-formed document. */
    std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, juce::String& error);

    /** True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing
        above U+10FFFF, no sequence cut at the end. (JUCE's own check lets overlong forms
        through, which then decode to other characters than the bytes say.) */
    bool isWellFormedUtf8 (const void* data, size_t size) noexcept;

    /** Decodes stored text: UTF-16 with a byte-order mark, well-formed UTF-8 (a byte-order
        mark skipped), else Windows-1252, as files written on Windows may be. */
    juce::String decodeStoredText (const void* data, size_t size);

    /** Reads a file with decodeStoredText and parses it as parseXmlText does. */
    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String& error);
}
