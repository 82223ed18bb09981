#include "core/ImageHeader.h"

#include <cstdio>
#include <csetjmp>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

    struct GifBytes
    {
        const uint8_t* data;
        size_t size, position = 0;

        static int read (GifFileType* gif, GifByteType* into, int wanted)
        {
            auto& bytes = *static_cast<GifBytes*> (gif->UserData);
            const auto count = std::min ((size_t) std::max (wanted, 0), bytes.size - bytes.position);
            std::memcpy (into, bytes.data + bytes.position, count);
            bytes.position += count;
            return (int) count;
        }
    };

    struct GifCloser
    {
        void operator() (GifFileType* gif) const noexcept
        {
            int error = 0;
            DGifCloseFile (gif, &error);
        }
    };

    /** The rows of a frame in the order they are stored: four passes when interlaced. */
    std::vector<int> storedRowOrder (int height, bool interlaced)
    {
        using Pass = std::pair<int, int>;   // first row, step
        const auto passes = interlaced ? std::vector<Pass> { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } } : std::vector<Pass> { { 0, 1 } };

        std::vector<int> rows;
        rows.reserve ((size_t) height);
        for (const auto& [first, step] : passes)
            for (int y = first; y < height; y += step)
                rows.push_back (y);
        return rows;
    }

    bool drawFirstFrame (GifFileType& gif, juce::Image& canvas)
    {
        int transparent = NO_TRANSPARENT_COLOR;

        for (;;)
        {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType (&gif, &record) == GIF_ERROR)
                return false;

            if (record == TERMINATE_RECORD_TYPE)
                return false;

            if (record == EXTENSION_RECORD_TYPE)
            {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension (&gif, &code, &block) == GIF_ERROR)
                    return false;

                GraphicsControlBlock control;
                if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4
                    && DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;

                while (block != nullptr)
                    if (DGifGetExtensionNext (&gif, &block) == GIF_ERROR)
                        return false;
                continue;
            }

            if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc (&gif) == GIF_ERROR)
                return false;
            break;
        }

        const auto& frame = gif.Image;
        const auto* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif.SColorMap;
        if (colours == nullptr || colours->Colors == nullptr || frame.Width <= 0 || frame.Height <= 0
            || (juce::int64) frame.Width * (juce::int64) frame.Height > maximumPixels)
            return false;

        // A frame reaching past the screen is cut at its edge.
        const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);
        std::vector<GifPixelType> line ((size_t) frame.Width);
        for (const auto y : storedRowOrder (frame.Height, frame.Interlace))
        {
            if (DGifGetLine (&gif, line.data(), frame.Width) == GIF_ERROR)
                return false;

            const auto row = frame.Top + y;
            for (int x = 0; x < frame.Width; ++x)
            {
                const auto index = (int) line[(size_t) x];
                if (index >= colours->ColorCount)
                    return false;

                const auto column = frame.Left + x;
                if (index == transparent || row >= canvas.getHeight() || column >= canvas.getWidth())
                    continue;

                const auto& colour = colours->Colors[index];
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (column, row))->setARGB (0xff, colour.Red, colour.Green, colour.Blue);
            }
        }
        return true;
    }

    struct JpegReader
    {
        jpeg_decompress_struct jpeg {};
        jpeg_error_mgr errors {};
        std::jmp_buf failed {};
        bool endedEarly = false;

        static JpegReader& of (j_common_ptr info) { return *reinterpret_cast<JpegReader*> (info->client_data); }

        static void fail (j_common_ptr info) { std::longjmp (of (info).failed, 1); }

        static void note (j_common_ptr info, int level)
        {
            if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
                of (info).endedEarly = true;
        }

        static void say (j_common_ptr) {}
    };

    // The two steps that call into libjpeg hold nothing that a jump back out of them would have
    // to destroy.
    bool readJpegHeader (JpegReader& reader, const uint8_t* data, size_t size)
    {
        if (setjmp (reader.failed) != 0)
            return false;

        jpeg_create_decompress (&reader.jpeg);
        jpeg_mem_src (&reader.jpeg, data, (unsigned long) size);
        if (jpeg_read_header (&reader.jpeg, TRUE) != JPEG_HEADER_OK)
            return false;

        reader.jpeg.out_color_space = JCS_EXT_BGRA;   // JUCE's ARGB in memory, alpha 0xff
        return true;
    }

    bool readJpegPixels (JpegReader& reader, uint8_t* pixels, int lineStride)
    {
        if (setjmp (reader.failed) != 0)
            return false;

        auto& jpeg = reader.jpeg;
        if (! jpeg_start_decompress (&jpeg) || jpeg.output_components != 4
            || jpeg.output_width != jpeg.image_width || jpeg.output_height != jpeg.image_height)
            return false;

        while (jpeg.output_scanline < jpeg.output_height && ! reader.endedEarly)
        {
            JSAMPROW row = pixels + (size_t) jpeg.output_scanline * (size_t) lineStride;
            if (jpeg_read_scanlines (&jpeg, &row, 1) != 1)
                return false;
        }

        return ! reader.endedEarly && jpeg_finish_decompress (&jpeg) && ! reader.endedEarly;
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

    if (size >= 10 && isGif (p, size))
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

bool isGif (const void* data, size_t size)
{
    return data != nullptr && size >= 6 && (std::memcmp (data, "GIF87a", 6) == 0 || std::memcmp (data, "GIF89a", 6) == 0);
}

juce::Image decodeGif (const void* data, size_t size)
{
    if (! isGif (data, size) || ! hasDecodableSize (data, size))
        return {};

    GifBytes bytes { static_cast<const uint8_t*> (data), size };
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif (DGifOpen (&bytes, &GifBytes::read, &error));
    if (gif == nullptr || gif->SWidth <= 0 || gif->SHeight <= 0)
        return {};

    juce::Image canvas (juce::Image::ARGB, gif->SWidth, gif->SHeight, true);
    if (! drawFirstFrame (*gif, canvas))
        return {};
    return canvas;
}

bool isJpeg (const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*> (data);
    return p != nullptr && size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

juce::Image decodeJpeg (const void* data, size_t size)
{
    const auto header = readDimensions (data, size);
    if (! isJpeg (data, size) || ! hasDecodableSize (data, size))
        return {};

    JpegReader reader;
    reader.jpeg.err = jpeg_std_error (&reader.errors);
    reader.jpeg.client_data = &reader;   // kept by jpeg_create_decompress
    reader.errors.error_exit = &JpegReader::fail;
    reader.errors.emit_message = &JpegReader::note;
    reader.errors.output_message = &JpegReader::say;

    juce::Image image;
    if (readJpegHeader (reader, static_cast<const uint8_t*> (data), size)
        && juce::Rectangle<int> ((int) reader.jpeg.image_width, (int) reader.jpeg.image_height) == *header)
    {
        image = juce::Image (juce::Image::ARGB, header->getWidth(), header->getHeight(), false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 4 || ! readJpegPixels (reader, pixels.data, pixels.lineStride))
            image = {};
    }

    jpeg_destroy_decompress (&reader.jpeg);
    return image;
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
