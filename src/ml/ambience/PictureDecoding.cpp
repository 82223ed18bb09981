/*
 * Turns the bytes of an outside picture into a JUCE image. decode has the size in the header
 * checked first, then picks a decoder by the leading bytes: WebP goes through libwebp's animation
 * decoder here, the other formats through the image_header functions. Bytes that match no format
 * give an invalid image, so callers must test the result.
 */
#include "ml/ambience/PictureDecoding.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

namespace vardel::ml::picture
{
juce::Image decodeWebP (const void* data, size_t size)
{
    WebPAnimDecoderOptions options;
    if (! WebPAnimDecoderOptionsInit (&options))
        return {};
    options.color_mode = MODE_bgrA;   // premultiplied, as JUCE's ARGB keeps its pixels
    options.use_threads = 0;

    const WebPData bytes { static_cast<const uint8_t*> (data), size };
    auto* decoder = WebPAnimDecoderNew (&bytes, &options);
    if (decoder == nullptr)
        return {};

    juce::Image image;
    WebPAnimInfo info;
    // The frame buffer belongs to the decoder, so its rows are copied before WebPAnimDecoderDelete
    // frees it.
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetInfo (decoder, &info) && info.canvas_width > 0 && info.canvas_height > 0
        && WebPAnimDecoderGetNext (decoder, &frame, &timestamp) && frame != nullptr)
    {
        const auto width = (int) info.canvas_width, height = (int) info.canvas_height;
        image = juce::Image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // Rows are copied singly because JUCE may pad its lines while libwebp packs them: at width
        // 10, row 2 starts at byte 80.
        for (int y = 0; y < height; ++y)
            std::memcpy (pixels.getLinePointer (y), frame + (size_t) y * (size_t) width * 4, (size_t) width * 4);
    }

    WebPAnimDecoderDelete (decoder);
    return image;
}

juce::Image decode (const void* data, size_t size)
{
    if (data == nullptr || size < 5 || ! hasDecodableSize (data, size))
        return {};

    const auto* p = static_cast<const uint8_t*> (data);
    if (std::memcmp (p, "RIFF", 4) == 0)
        return decodeWebP (data, size);
    if (image_header::isPng (data, size))
        return decodePng (data, size);
    if (image_header::isGif (data, size))
        return image_header::decodeGif (data, size);
    if (image_header::isJpeg (data, size))
        return image_header::decodeJpeg (data, size);

    return {};
}
}
