#include "core/BoundedRead.h"

#include <algorithm>

namespace vardel::bounded_read
{
namespace
{
    constexpr size_t readBlockSize = 65536;
}

std::optional<juce::MemoryBlock> readBytes (juce::InputStream& stream, size_t maxBytes)
{
    const auto total = stream.getTotalLength();
    const auto announced = total >= 0 ? total - stream.getPosition() : (juce::int64) -1;

    if (announced > (juce::int64) maxBytes)
        return std::nullopt;

    // An announced length is allocated once; an unknown one grows by doubling, never past the cap.
    juce::MemoryBlock bytes (announced >= 0 ? (size_t) announced : std::min (readBlockSize, maxBytes));
    size_t used = 0;

    for (;;)
    {
        if (used == bytes.getSize())
        {
            // Full: one byte more tells whether the body goes on, and at the cap that it is too long.
            char next = 0;
            if (stream.read (&next, 1) <= 0)
                break;

            if (used == maxBytes)
                return std::nullopt;

            bytes.setSize (std::min (std::max (bytes.getSize() * 2, readBlockSize), maxBytes));
            static_cast<char*> (bytes.getData())[used++] = next;
            continue;
        }

        const auto wanted = (int) std::min (bytes.getSize() - used, readBlockSize);
        const auto read = stream.read (static_cast<char*> (bytes.getData()) + used, wanted);

        if (read <= 0)
            break;

        used += (size_t) read;
    }

    bytes.setSize (used);
    return bytes;
}

std::optional<juce::String> readText (juce::InputStream& stream, size_t maxBytes)
{
    const auto bytes = readBytes (stream, maxBytes);
    if (! bytes)
        return std::nullopt;

    return juce::String::createStringFromData (bytes->getData(), (int) bytes->getSize());
}
}
