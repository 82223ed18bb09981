#include "core/ImageHeader.h"

#include <png.h>
#include <webp/decode.h>

#include <cstring>
#include <limits>

namespace vardel::image_header
{
namespace
{
    uint32_t bigEndian32 (const uint8_t* p) noexcept { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
    uint32_t bigEndian16 (const uint8_t* p) noexcept { return ((uint32_t) p[0] << 8) | p[1]; }
    uint32_t littleEndian16 (const uint8_t* p) noexcept { return ((uint32_t) p[1] << 8) | p[0]; }

    std::optional<juce::Rectangle<int>> sized (uint32_t width, uint32_t height)
    {
        if (width > (uint32_t) std::numeric_limits<int>::max() || height > (uint32_t) std::numeric_limits<int>::max())
            return juce::Rectangle<int> (std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        return juce::Rectangle<int> ((int) width, (int) height);
    }

    std::optional<juce::Rectangle<int>> jpegDimensions (const uint8_t* p, size_t size)
    {
        size_t i = 2;
        while (i + 4 <= size)
        {
            if (p[i] != 0xff)
                return std::nullopt;

            const auto marker = p[i + 1];
            if (marker == 0xff) { ++i; continue; }                                      // fill byte
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { i += 2; continue; }  // no length
            if (marker == 0xd9 || marker == 0xda)
                return std::nullopt;                                                    // image data before any frame

            const auto length = bigEndian16 (p + i + 2);
            const bool isFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (isFrame)
            {
                if (i + 9 > size)
                    return std::nullopt;
                return sized (bigEndian16 (p + i + 7), bigEndian16 (p + i + 5));
            }
            if (length < 2)
                return std::nullopt;
            i += 2 + length;
        }
        return std::nullopt;
    }
}

std::optional<juce::Rectangle<int>> readDimensions (const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*> (data);
    if (p == nullptr)
        return std::nullopt;

    static const uint8_t pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (size >= 24 && std::memcmp (p, pngSignature, 8) == 0)
        return std::memcmp (p + 12, "IHDR", 4) == 0 ? sized (bigEndian32 (p + 16), bigEndian32 (p + 20)) : std::nullopt;

    if (size >= 10 && (std::memcmp (p, "GIF87a", 6) == 0 || std::memcmp (p, "GIF89a", 6) == 0))
        return sized (littleEndian16 (p + 6), littleEndian16 (p + 8));

    if (size >= 4 && p[0] == 0xff && p[1] == 0xd8)
        return jpegDimensions (p, size);

    if (size >= 12 && std::memcmp (p, "RIFF", 4) == 0 && std::memcmp (p + 8, "WEBP", 4) == 0)
    {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures (p, size, &features) != VP8_STATUS_OK)
            return std::nullopt;
        return sized ((uint32_t) features.width, (uint32_t) features.height);
    }

    return std::nullopt;
}

bool hasDecodableSize (const void* data, size_t size)
{
    const auto dimensions = readDimensions (data, size);
    return dimensions && dimensions->getWidth() > 0 && dimensions->getHeight() > 0
           && (juce::int64) dimensions->getWidth() * (juce::int64) dimensions->getHeight() <= maximumPixels;
}

bool isPng (const void* data, size_t size)
{
    static const uint8_t signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    return data != nullptr && size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

juce::Image decodePng (const void* data, size_t size)
{
    // libpng's own reading of a whole image in memory, which keeps its errors to itself.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_memory (&png, data, size))
        return {};

    if (png.width == 0 || png.height == 0 || (juce::int64) png.width * (juce::int64) png.height > maximumPixels)
    {
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_BGRA;   // JUCE's ARGB in memory, alpha not yet premultiplied
    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // A failed read frees the reader itself.
        if (pixels.pixelStride != 4)
            png_image_free (&png);
        if (pixels.pixelStride != 4 || ! png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr))
            return {};

        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < image.getWidth(); ++x)
                line[x].premultiply();
        }
    }
    return image;
}
}
