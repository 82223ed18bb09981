#pragma once

#include "core/ImageHeader.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vardel::ml
{
    /** Pictures from outside: sizes read from the header before anything is decoded, so that a
        small file that unpacks to gigabytes is refused. */
    namespace picture
    {
        using image_header::maximumPixels;
        using image_header::readDimensions;
        using image_header::hasDecodableSize;
        using image_header::DecodeLimits;

        /** The picture (PNG, JPEG, GIF or WebP; an animation gives its first frame), or an invalid
            image when none reads it or its size is not decodable. */
        using image_header::decode;

        using image_header::decodePng;

        /** WebP alone (still or animated, the first frame), premultiplied ARGB. */
        using image_header::decodeWebP;
    }
}
