#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vardel::image_header
{
    /** Pictures from outside are sized from their header before anything is decoded: a small
        file can unpack to gigabytes. */
    inline constexpr juce::int64 maximumPixels = 50'000'000;

    /** A progressive JPEG is decoded again for every scan; encoders write about ten. */
    inline constexpr int maximumJpegScans = 100;

    /** An animated WebP's frames are all indexed before the first is decoded. */
    inline constexpr int maximumWebPFrames = 4096;

    /** What one decode may cost beyond the pixel cap. */
    struct DecodeLimits
    {
        /** 0 for the full size; else the picture comes smaller, in its own shape, so that
            neither side is above this (JPEG and WebP are decoded at the smaller size). */
        int maximumSide = 0;
        /** The decode gives up when it runs longer. */
        int deadlineMs = 5000;
    };

    /** The size a picture of that size is given under the limits. */
    juce::Rectangle<int> fittedSize (juce::Rectangle<int> size, const DecodeLimits& limits);

    /** Width and height from a PNG IHDR, a GIF screen descriptor, a JPEG frame header or a
        WebP header; nothing for other or broken data. */
    std::optional<juce::Rectangle<int>> readDimensions (const void* data, size_t size);

    /** True when the header gives both sides above 0 and at most maximumPixels in all. */
    bool hasDecodableSize (const void* data, size_t size);

    /** PNG alone through libpng's own reader (JUCE's crashes on a broken file), premultiplied
        ARGB; nothing for a broken file (a bad checksum, cut data) or one too large to decode. */
    juce::Image decodePng (const void* data, size_t size, const DecodeLimits& limits = {});

    /** True when the data starts with the PNG signature. */
    bool isPng (const void* data, size_t size);

    /** GIF alone through giflib, the first frame drawn at its place on a transparent canvas of
        the screen's size, premultiplied ARGB; nothing for a broken file (cut or corrupt data, a
        colour outside its table) or one too large to decode. */
    juce::Image decodeGif (const void* data, size_t size, const DecodeLimits& limits = {});

    /** True when the data starts with a GIF87a or GIF89a signature. */
    bool isGif (const void* data, size_t size);

    /** JPEG alone through libjpeg with an error handler that jumps back (JUCE's returns into
        the library, which then runs on with broken state), opaque ARGB; nothing for a broken
        file (corrupt or cut data, a frame of another size than its header), one too large, one
        of more than maximumJpegScans scans or one that outlasts the deadline. */
    juce::Image decodeJpeg (const void* data, size_t size, const DecodeLimits& limits = {});

    /** The start-of-scan markers of a JPEG, counted over its marker segments and entropy-coded
        data; counting stops at limit + 1. */
    int countJpegScans (const void* data, size_t size, int limit = maximumJpegScans);

    /** True when the data starts with a JPEG start-of-image marker. */
    bool isJpeg (const void* data, size_t size);

    /** WebP alone through libwebp's demuxer, still or animated: the first frame alone, drawn at
        its place on a transparent canvas, premultiplied ARGB; nothing for a broken file, a
        canvas above maximumPixels or more than maximumWebPFrames frames. */
    juce::Image decodeWebP (const void* data, size_t size, const DecodeLimits& limits = {});

    /** True when the data starts with a RIFF header of WEBP form. */
    bool isWebP (const void* data, size_t size);

    /** A PNG, JPEG, GIF or WebP picture by its signature, through the decoders above; nothing
        for any other data (drawings among it). */
    juce::Image decode (const void* data, size_t size, const DecodeLimits& limits = {});

    /** ".png", ".jpg", ".gif" or ".webp" from the data's signature; empty for anything else. */
    juce::String extensionOf (const void* data, size_t size);
}
