/*
 * Turns stored bytes into text and text into a JUCE element tree, within set limits. parseXmlFile
 * checks the file size, loads the bytes and passes them through decodeStoredText to parseXmlText.
 * There pugixml parses the text, findLimitProblem walks the parsed document, and only then does
 * ElementBuilder create JUCE elements. A failure at any of these steps gives null and fills
 * `error`. Both walks use loops rather than recursion, so nesting in the input does not use up the
 * call stack.
 */
#include "core/XmlText.h"

#include <pugixml.hpp>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vardel
{
namespace
{
    // Windows-1252's characters for the bytes 0x80..0x9f; the others are Latin-1 (undefined ones too).
    constexpr juce::juce_wchar windows1252High[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
        0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178
    };

    // Every byte has a character here, so decoding cannot fail; it ends at the first zero byte or
    // at size.
    juce::String decodeWindows1252 (const juce::uint8* bytes, size_t size)
    {
        juce::String result;
        result.preallocateBytes (size * 2);

        for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        {
            const auto b = bytes[i];
            // Only 0x80..0x9f need the table: 0x80 reads entry 0, while 0xe9 is already its own
            // code point, U+00E9.
            result += (b >= 0x80 && b < 0xa0) ? windows1252High[b - 0x80] : (juce::juce_wchar) b;
        }

        return result;
    }

    // Returns the node itself if it is an element, else the next sibling that is one, or a null
    // node. Text and CDATA nodes are passed over this way.
    pugi::xml_node firstElementFrom (pugi::xml_node node)
    {
        while (node && node.type() != pugi::node_element)
            node = node.next_sibling();
        return node;
    }

    juce::String tooLarge (size_t maxBytes)
    {
        return "XML larger than " + juce::String ((juce::int64) maxBytes) + " bytes";
    }

    // Walks the document's elements without recursion and gives the first limit they go past.
    juce::String findLimitProblem (const pugi::xml_node& root, const XmlLimits& limits)
    {
        // The views point into the pugixml document's own memory, so it must outlive this set.
        // Element and attribute names are counted together, each distinct one once.
        std::unordered_set<std::string_view> names;
        const auto addName = [&names] (const char* name) { names.insert (name); };

        auto node = root;
        // The root is level 1, so a maxDepth of 1 allows the root without child elements.
        int depth = 1;

        for (;;)
        {
            if (depth > limits.maxDepth)
                return "XML nested deeper than " + juce::String (limits.maxDepth) + " levels";

            addName (node.name());
            int attributes = 0;

            for (const auto& attribute : node.attributes())
            {
                if (++attributes > limits.maxAttributesPerElement)
                    return "XML element with more than " + juce::String (limits.maxAttributesPerElement) + " attributes";

                addName (attribute.name());
            }

            // jmax keeps a negative limit from turning into a huge size_t, which would switch the
            // check off.
            if (names.size() > (size_t) juce::jmax (0, limits.maxDistinctNames))
                return "XML with more than " + juce::String (limits.maxDistinctNames) + " distinct names";

            if (auto child = firstElementFrom (node.first_child()))
            {
                node = child;
                ++depth;
                continue;
            }

            // No child left to enter: climb until an ancestor has a next sibling. For a root with
            // children a and b, depth goes 1, 2 at a, stays 2 at b, then returns to 1 and the walk
            // ends.
            for (;;)
            {
                // Tested before the siblings, so the walk ends at the root and never moves on to a
                // node beside it.
                if (node == root)
                    return {};

                if (auto sibling = firstElementFrom (node.next_sibling()))
                {
                    node = sibling;
                    break;
                }

                node = node.parent();
                --depth;
            }
        }
    }

    // Builds JUCE's element tree without recursion: elements and their attributes (an attribute
    // given twice keeps its last value, in the place of its first); text is left out, as state
    // trees hold none. Each name is made an identifier once: looking it up in JUCE's pool for
    // every element takes most of the time otherwise.
    class ElementBuilder
    {
    public:
        std::unique_ptr<juce::XmlElement> build (const pugi::xml_node& root)
        {
            std::unique_ptr<juce::XmlElement> result (createElement (root));
            // Elements whose children are still to be made. The raw pointers do not own anything:
            // `result` owns the root, and each parent owns the children prepended to it.
            std::vector<std::pair<pugi::xml_node, juce::XmlElement*>> pending { { root, result.get() } };

            while (! pending.empty())
            {
                // Copied, not referenced, because pop_back destroys the entry. All children of an
                // element are made in one pass, so the order in which entries leave the stack does
                // not affect the order of siblings.
                const auto [node, element] = pending.back();
                pending.pop_back();

                // Last child first: prepending takes constant time, appending walks the list.
                for (auto child = node.last_child(); child; child = child.previous_sibling())
                {
                    if (child.type() != pugi::node_element)
                        continue;

                    auto* made = createElement (child);
                    element->prependChildElement (made);
                    pending.emplace_back (child, made);
                }
            }

            return result;
        }

    private:
        // The keys are views of names in the pugixml document, so a builder must not be used after
        // its document is gone. The returned reference survives later insertions, as unordered_map
        // does not move its elements when it grows.
        const juce::Identifier& identifierOf (const char* name)
        {
            const auto found = identifiers.find (name);

            if (found != identifiers.end())
                return found->second;

            return identifiers.emplace (name, juce::Identifier (juce::String::fromUTF8 (name))).first->second;
        }

        // Returns a new element that the caller has to give an owner at once. setAttribute
        // replaces the value when the name is already there.
        juce::XmlElement* createElement (const pugi::xml_node& node)
        {
            auto* element = new juce::XmlElement (identifierOf (node.name()));

            for (const auto& attribute : node.attributes())
                element->setAttribute (identifierOf (attribute.name()), juce::String::fromUTF8 (attribute.value()));

            return element;
        }

        std::unordered_map<std::string_view, juce::Identifier> identifiers;
    };
}

bool isWellFormedUtf8 (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Number of continuation bytes. 0x80..0xbf cannot start a character, 0xc0 and 0xc1 could
        // only start overlong forms, and leads above 0xf4 lie past U+10FFFF; all of these give -1.
        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1
                        : lead >= 0xe0 && lead <= 0xef ? 2
                        : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;

        // The whole sequence must fit in what is left. Written as a subtraction, it cannot
        // overflow, since i is below size.
        if (extra < 0 || (size_t) extra >= size - i)
            return false;

        // The mask keeps the lead's payload: 5, 4 or 3 bits for 1, 2 or 3 extra bytes. For e2 82
        // ac it starts at 2, then becomes 130, then 8364, which is U+20AC.
        juce::uint32 code = lead & (0x3fu >> extra);

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        // Lowest code point that needs each length. e0 80 80 decodes to 0, below 0x800, and is
        // refused as overlong; f4 90 80 80 gives 0x110000 and is refused by the upper bound.
        const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

juce::String decodeStoredText (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // Cannot misread UTF-8 text, as the bytes 0xfe and 0xff never occur in it. The size is tested
    // first because the mark checks read two bytes.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        // Copied because `data` may start at an odd address, while UTF-16 is read in 16-bit units.
        const juce::MemoryBlock aligned (data, size);
        return juce::String::createStringFromData (aligned.getData(), (int) aligned.getSize());
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    // Has to come before Windows-1252, which accepts any bytes and would turn each accented UTF-8
    // letter into two or more characters. Empty input counts as well-formed and gives an empty
    // text.
    if (isWellFormedUtf8 (bytes, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

    return decodeWindows1252 (bytes, size);
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, juce::String& error, const XmlLimits& limits)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);

    // Measured in UTF-8 bytes, after decoding: a file within the limit can still grow past it
    // here, as a Windows-1252 byte above 0x7f takes two or three bytes in UTF-8.
    if (size > limits.maxBytes)
    {
        error = tooLarge (limits.maxBytes);
        return nullptr;
    }

    pugi::xml_document document;
    // These flags leave out two of pugixml's defaults, line-end and attribute whitespace
    // conversion, so tabs and line breaks inside attribute values arrive unchanged.
    const auto result = document.load_buffer (utf8, size, pugi::parse_cdata | pugi::parse_escapes, pugi::encoding_utf8);

    if (! result)
    {
        error = juce::String (result.description()) + " at offset " + juce::String ((juce::int64) result.offset);
        return nullptr;
    }

    const auto root = document.document_element();
    // Also clears an older message: within the limits the result is empty, so `error` is empty on
    // success.
    error = findLimitProblem (root, limits);

    if (error.isNotEmpty())
        return nullptr;

    // `document` must still be alive here, as the builder reads its nodes and keeps views of its
    // names.
    return ElementBuilder().build (root);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String& error, const XmlLimits& limits)
{
    if (file.getSize() > (juce::int64) limits.maxBytes)
    {
        error = tooLarge (limits.maxBytes);
        return nullptr;
    }

    juce::MemoryBlock content;
    // The result is not checked: a missing file leaves `content` empty, and parseXmlText then
    // fails because there is no root element.
    file.loadFileAsData (content);
    return parseXmlText (decodeStoredText (content.getData(), content.getSize()), error, limits);
}
}
