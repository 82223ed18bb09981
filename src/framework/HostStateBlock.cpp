/*
 * Packs a state tree into a length-prefixed XML block and unpacks it again. write frames the text,
 * and read checks the frame step by step before the XML parser sees a byte, giving an invalid tree
 * at the first check that fails.
 */
#include "framework/HostStateBlock.h"

#include "core/XmlText.h"

namespace vardel::HostStateBlock
{
juce::MemoryBlock write (const juce::ValueTree& state)
{
    juce::MemoryBlock block;

    // createXml gives null for an invalid tree, and the block then stays empty.
    if (auto xml = state.createXml())
    {
        const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
        const auto utf8 = text.toRawUTF8();
        const auto length = text.getNumBytesAsUTF8();

        // The stream trims the block to the bytes written when it is destroyed, so it must leave
        // scope before the return.
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out.write (utf8, length);
        out.writeByte (0);
    }

    return block;
}

juce::ValueTree read (const void* data, size_t sizeInBytes)
{
    constexpr size_t headerSize = 8;

    if (data == nullptr || sizeInBytes < headerSize + 1)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0 || (length & 0x80000000u) != 0)
        return {};

    // A length of 500 in a 108-byte block reads 100 bytes.
    const auto available = juce::jmin ((size_t) length, sizeInBytes - headerSize);

    // Refused before any text or tree is made of it.
    if (available > defaultXmlSizeLimit)
        return {};

    const auto* utf8 = reinterpret_cast<const char*> (bytes + headerSize);

    // JUCE's XML parser trusts its text: a cut or broken UTF-8 sequence would walk it past the end.
    if (! isWellFormedUtf8 (utf8, available))
        return {};

    const auto text = juce::String::fromUTF8 (utf8, (int) available);

    juce::String error;

    if (auto xml = parseXmlText (text, error))
        return juce::ValueTree::fromXml (*xml);

    return {};
}
}
