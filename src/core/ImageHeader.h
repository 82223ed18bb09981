#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vardel::image_header
{
    /** Pictures from outside are sized from their header before anything is decoded: a small
        file can unpack to gigabytes. */
    inline constexpr juce::int64 maximumPixels = 50'000'000;

    /** Width and height from a PNG IHDR, a GIF screen descriptor, a JPEG frame header or a
        WebP header; nothing for other or broken data. */
    std::optional<juce::Rectangle<int>> readDimensions (const void* data, size_t size);

    /** True when the header gives both sides above 0 and at most maximumPixels in all. */
    bool hasDecodableSize (const void* data, size_t size);

    /** PNG alone through libpng's own reader (JUCE's crashes on a broken file), premultiplied
        ARGB; nothing for a broken file (a bad checksum, cut data) or one too large to decode. */
    juce::Image decodePng (const void* data, size_t size);

    /** True when the data starts with the PNG signature. */
    bool isPng (const void* data, size_t size);

    /** GIF alone through giflib, the first frame drawn at its place on a transparent canvas of
        the screen's size, premultiplied ARGB; nothing for a broken file (cut or corrupt data, a
        colour outside its table) or one too large to decode. */
    juce::Image decodeGif (const void* data, size_t size);

    /** True when the data starts with a GIF87a or GIF89a signature. */
    bool isGif (const void* data, size_t size);

    /** JPEG alone through libjpeg with an error handler that jumps back (JUCE's returns into
        the library, which then runs on with broken state), opaque ARGB; nothing for a broken
        file (corrupt or cut data, a frame of another size than its header) or one too large. */
    juce::Image decodeJpeg (const void* data, size_t size);

    /** True when the data starts with a JPEG start-of-image marker. */
    bool isJpeg (const void* data, size_t size);
}
