#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vardel::HostStateBlock
{
    /** The magic "VC2!" that opens a host state block. */
    inline constexpr juce::uint32 magic = 0x21324356;

    /** Writes a state tree as the block a plug-in host stores: the magic, the 32-bit
        little-endian length of the XML text, the tree as single-line UTF-8 XML, a zero byte. */
    juce::MemoryBlock write (const juce::ValueTree& state);

    /** Reads a block back into a tree whose properties all hold text. A block that is shorter
        than 9 bytes, lacks the magic, has a length of 0 or with the top bit set, holds text that
        is not valid UTF-8, or holds no XML gives an invalid tree. A length past the end reads only the bytes present. */
    juce::ValueTree read (const void* data, size_t sizeInBytes);
}
