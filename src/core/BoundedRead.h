#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Bodies from outside (web answers, pictures, previews) read into memory with their size capped:
    a stream that announces more than the cap fails before anything is read, and one that turns
    out longer fails once cap + 1 bytes arrived, so memory never grows past the cap. */
namespace vardel::bounded_read
{
    /** Pictures, previews and other bytes of one answer. */
    inline constexpr size_t defaultMaxBytes = (size_t) 64 << 20;
    /** JSON and text answers of the services. */
    inline constexpr size_t maxAnswerBytes = (size_t) 8 << 20;

    /** The stream's remaining bytes, or nothing when there are more than maxBytes (announced or
        read). A stream that breaks off gives what came: its caller checks it for errors. */
    std::optional<juce::MemoryBlock> readBytes (juce::InputStream& stream, size_t maxBytes);

    /** The same as text, read as InputStream::readEntireStreamAsString reads it (a byte-order
        mark chooses the encoding, UTF-8 otherwise). */
    std::optional<juce::String> readText (juce::InputStream& stream, size_t maxBytes);
}
