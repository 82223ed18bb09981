/*
 * Recognises PNG, JPEG, GIF and WebP data in memory by its leading bytes, reads its dimensions
 * without decoding, and decodes one still picture into a juce::Image. decode picks a decoder by
 * signature; each decoder holds the pixel count against maximumPixels before it allocates the
 * picture, and brings the result to the size fittedSize gives. Refused or damaged data yields an
 * invalid image. The GIF and JPEG paths also give up once a deadline has passed.
 */
#include "core/ImageHeader.h"

#include <cstdio>
#include <csetjmp>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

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

    // Rounds up as libjpeg does when it scales: 1001 / 8 gives (1001 + 7) / 8 = 126, not 125.
    int ceilingOfQuotient (int value, int divisor) noexcept { return (value + divisor - 1) / divisor; }

    // An absolute moment counted from this call; hasPassed has to read the same counter for the
    // comparison to mean anything.
    double deadlineOf (const DecodeLimits& limits) { return juce::Time::getMillisecondCounterHiRes() + limits.deadlineMs; }
    bool hasPassed (double deadline) { return juce::Time::getMillisecondCounterHiRes() > deadline; }

    juce::Image shrunk (const juce::Image& image, juce::Rectangle<int> target)
    {
        // An invalid image passes straight through, so a decoder may hand over a failed result
        // without testing it first.
        if (! image.isValid() || image.getBounds() == target)
            return image;
        return image.rescaled (target.getWidth(), target.getHeight(), juce::Graphics::highResamplingQuality);
    }

    std::optional<juce::Rectangle<int>> sized (uint32_t width, uint32_t height)
    {
        // PNG stores 32-bit sides, and one above the int range would turn negative in the cast.
        // Both sides become the largest int instead, whose product still fits the 64-bit
        // multiplication in hasDecodableSize.
        if (width > (uint32_t) std::numeric_limits<int>::max() || height > (uint32_t) std::numeric_limits<int>::max())
            return juce::Rectangle<int> (std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        return juce::Rectangle<int> ((int) width, (int) height);
    }

    // Walks the marker segments that follow the two-byte start marker until a frame header gives
    // the size. It is stricter than countJpegScans: a byte other than 0xff where a marker is due
    // ends the search.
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
            // 0xc4, 0xc8 and 0xcc lie in the frame range but mark Huffman tables, a reserved
            // extension and arithmetic conditioning, so their bytes must not be read as a size.
            const bool isFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (isFrame)
            {
                // Marker, length and sample precision fill the first five bytes, then come two of
                // height and two of width. Height is stored first, hence the swapped offsets in
                // the call below.
                if (i + 9 > size)
                    return std::nullopt;
                return sized (bigEndian16 (p + i + 7), bigEndian16 (p + i + 5));
            }
            if (length < 2)
                return std::nullopt;
            // The length counts its own two bytes but not the marker's: a segment at 2 with length
            // 16 ends at 20. That is also why a length under 2 is refused above.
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
            // position never passes size, so the subtraction cannot wrap. At the end of the data
            // the count falls short of what giflib asked for, which giflib takes as a read error.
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
        // For ten interlaced rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9, so each
        // row appears exactly once.
        const auto passes = interlaced ? std::vector<Pass> { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } } : std::vector<Pass> { { 0, 1 } };

        std::vector<int> rows;
        rows.reserve ((size_t) height);
        for (const auto& [first, step] : passes)
            for (int y = first; y < height; y += step)
                rows.push_back (y);
        return rows;
    }

    // Skips records up to the first image, remembering the transparent index on the way, then
    // paints that image row by row. The canvas must be ARGB, since pixels are written as
    // PixelARGB. On false it may be partly painted, and the caller has to discard it.
    bool drawFirstFrame (GifFileType& gif, juce::Image& canvas, double deadline)
    {
        // This constant is negative, so no colour index matches it until a graphics control block
        // names one.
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
                // The first byte of an extension block is its length and the data starts one byte
                // later; a graphics control block needs four data bytes.
                if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4
                    && DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;

                // The remaining sub-blocks have to be consumed, or the next record would be looked
                // for in the middle of this extension. giflib sets block to null after the last
                // one.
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
        // A frame's own colour table takes precedence over the one shared by the file.
        const auto* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif.SColorMap;
        // The frame states its size separately from the screen, so the earlier check of the screen
        // size does not bound the line buffer allocated below.
        if (colours == nullptr || colours->Colors == nullptr || frame.Width <= 0 || frame.Height <= 0
            || (juce::int64) frame.Width * (juce::int64) frame.Height > maximumPixels)
            return false;

        // A frame reaching past the screen is cut at its edge.
        const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);
        std::vector<GifPixelType> line ((size_t) frame.Width);
        for (const auto y : storedRowOrder (frame.Height, frame.Interlace))
        {
            // Rows are read even when they fall outside the canvas, because the compressed data
            // can only be unpacked in sequence.
            if (hasPassed (deadline) || DGifGetLine (&gif, line.data(), frame.Width) == GIF_ERROR)
                return false;

            const auto row = frame.Top + y;
            for (int x = 0; x < frame.Width; ++x)
            {
                const auto index = (int) line[(size_t) x];
                // Tested before transparency, so an index beyond the table rejects the picture
                // even if it is the transparent one.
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

    // Keeps libjpeg's state together with what its callbacks need. They get back here through
    // client_data, so the object must stay at one address while the decoder is in use, and failed
    // must have been set by a function that is still running whenever a callback jumps.
    struct JpegReader
    {
        jpeg_decompress_struct jpeg {};
        jpeg_error_mgr errors {};
        jpeg_progress_mgr progress {};
        std::jmp_buf failed {};
        bool endedEarly = false;
        double deadline = 0.0;

        static JpegReader& of (j_common_ptr info) { return *reinterpret_cast<JpegReader*> (info->client_data); }

        // libjpeg does not allow error_exit to return, and its default handler ends the process.
        // The jump turns a fatal error into a false result from the step that was running.
        static void fail (j_common_ptr info) { std::longjmp (of (info).failed, 1); }

        static void note (j_common_ptr info, int level)
        {
            // Data that stops too soon is only a warning to libjpeg, which makes up the rest of
            // the picture. The flag lets readJpegPixels refuse such a file.
            if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
                of (info).endedEarly = true;
        }

        // Replaces the default handler, which prints to stderr.
        static void say (j_common_ptr) {}

        // Called between rows and, for a progressive file, while its scans are read in.
        static void watch (j_common_ptr info)
        {
            // The scan count is tested here as well as before decoding, and the deadline is tested
            // here because one libjpeg call may read many scans before it returns.
            auto& reader = of (info);
            if (reader.jpeg.input_scan_number > maximumJpegScans || hasPassed (reader.deadline))
                std::longjmp (reader.failed, 1);
        }
    };

    // The two steps that call into libjpeg hold nothing that a jump back out of them would have
    // to destroy.
    bool readJpegHeader (JpegReader& reader, const uint8_t* data, size_t size, int scaleDenominator)
    {
        // Returns zero when set and non-zero when a callback jumps back. Each step sets its own
        // point, since jumping into a function that has already returned is undefined.
        if (setjmp (reader.failed) != 0)
            return false;

        // Creation clears the struct apart from err and client_data, so the progress monitor can
        // only be attached afterwards.
        jpeg_create_decompress (&reader.jpeg);
        reader.progress.progress_monitor = &JpegReader::watch;
        reader.jpeg.progress = &reader.progress;
        jpeg_mem_src (&reader.jpeg, data, (unsigned long) size);
        if (jpeg_read_header (&reader.jpeg, TRUE) != JPEG_HEADER_OK)
            return false;

        // jpeg_read_header fills in default output settings, so these have to follow it.
        // Calculating the dimensions now lets decodeJpeg allocate the image before decompression
        // starts.
        reader.jpeg.out_color_space = JCS_EXT_BGRA;   // JUCE's ARGB in memory, alpha 0xff
        reader.jpeg.scale_num = 1;
        reader.jpeg.scale_denom = (unsigned int) scaleDenominator;
        jpeg_calc_output_dimensions (&reader.jpeg);
        return true;
    }

    bool readJpegPixels (JpegReader& reader, uint8_t* pixels, int lineStride, juce::Rectangle<int> expected)
    {
        if (setjmp (reader.failed) != 0)
            return false;

        auto& jpeg = reader.jpeg;
        // The pixel buffer was allocated for the expected size at four bytes per pixel; any
        // difference here could make the rows run past it.
        if (! jpeg_start_decompress (&jpeg) || jpeg.output_components != 4
            || (int) jpeg.output_width != expected.getWidth() || (int) jpeg.output_height != expected.getHeight())
            return false;

        while (jpeg.output_scanline < jpeg.output_height && ! reader.endedEarly)
        {
            JSAMPROW row = pixels + (size_t) jpeg.output_scanline * (size_t) lineStride;
            if (jpeg_read_scanlines (&jpeg, &row, 1) != 1)
                return false;
        }

        // Finishing reads on to the end of the file and may itself raise the flag, hence the
        // second test.
        return ! reader.endedEarly && jpeg_finish_decompress (&jpeg) && ! reader.endedEarly;
    }
}

// Gives no value for an unknown format or a malformed header. Zero sides can still come back, and
// it is hasDecodableSize that refuses them.
std::optional<juce::Rectangle<int>> readDimensions (const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*> (data);
    if (p == nullptr)
        return std::nullopt;

    static const uint8_t pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // Eight signature bytes, a four-byte chunk length and the chunk name come before the width at
    // 16 and the height at 20, so 24 bytes are needed.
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

// Multiplies in 64 bits because even JPEG's largest sides, 65535 by 65535, give 4294836225, which
// overflows an int.
bool hasDecodableSize (const void* data, size_t size)
{
    const auto dimensions = readDimensions (data, size);
    return dimensions && dimensions->getWidth() > 0 && dimensions->getHeight() > 0
           && (juce::int64) dimensions->getWidth() * (juce::int64) dimensions->getHeight() <= maximumPixels;
}

// Shrinks to maximumSide on the longer side, keeping the proportions, and never enlarges; a limit
// of zero or less means none. With a limit of 1000, 4000 x 3000 becomes 1000 x 750, while 5000 x 2
// becomes 1000 x 1, because the rounded height of 0 is raised to 1.
juce::Rectangle<int> fittedSize (juce::Rectangle<int> size, const DecodeLimits& limits)
{
    const auto longest = std::max (size.getWidth(), size.getHeight());
    if (limits.maximumSide <= 0 || longest <= limits.maximumSide)
        return size.withZeroOrigin();

    const auto scale = (double) limits.maximumSide / (double) longest;
    return { std::max (1, juce::roundToInt (size.getWidth() * scale)), std::max (1, juce::roundToInt (size.getHeight() * scale)) };
}

bool isGif (const void* data, size_t size)
{
    return data != nullptr && size >= 6 && (std::memcmp (data, "GIF87a", 6) == 0 || std::memcmp (data, "GIF89a", 6) == 0);
}

juce::Image decodeGif (const void* data, size_t size, const DecodeLimits& limits)
{
    if (! isGif (data, size) || ! hasDecodableSize (data, size))
        return {};

    GifBytes bytes { static_cast<const uint8_t*> (data), size };
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif (DGifOpen (&bytes, &GifBytes::read, &error));
    if (gif == nullptr || gif->SWidth <= 0 || gif->SHeight <= 0)
        return {};

    // Cleared to transparent, since drawFirstFrame leaves transparent pixels and the area around a
    // smaller frame untouched.
    juce::Image canvas (juce::Image::ARGB, gif->SWidth, gif->SHeight, true);
    if (! drawFirstFrame (*gif, canvas, deadlineOf (limits)))
        return {};
    return shrunk (canvas, fittedSize (canvas.getBounds(), limits));
}

bool isJpeg (const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*> (data);
    return p != nullptr && size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

// Counts scan headers without decoding and stops once the count exceeds limit, so a result above
// limit means "too many" rather than an exact number. Every scan of a progressive file costs
// another pass of decoding work, which is why decodeJpeg asks first.
int countJpegScans (const void* data, size_t size, int limit)
{
    if (! isJpeg (data, size))
        return 0;

    // Bytes between segments are skipped as libjpeg skips them, so none hides a scan.
    const auto* p = static_cast<const uint8_t*> (data);
    int scans = 0;
    size_t i = 2;
    while (i + 1 < size && scans <= limit)
    {
        const auto marker = p[i + 1];
        if (p[i] != 0xff || marker == 0xff || marker == 0x00) { ++i; continue; }
        if (marker == 0xd9)
            break;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { i += 2; continue; }
        if (i + 4 > size)
            break;

        // Moves on by at least two bytes whatever the length says, so the loop always ends.
        i += 2 + bigEndian16 (p + i + 2);
        if (marker != 0xda)
            continue;

        // The entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        ++scans;
        // Inside a scan, ff 00 stands for a data byte of ff, and ff d0 to ff d7 are restart
        // markers; neither ends the scan.
        while (i + 1 < size && ! (p[i] == 0xff && p[i + 1] != 0x00 && ! (p[i + 1] >= 0xd0 && p[i + 1] <= 0xd7)))
            ++i;
    }
    return scans;
}

juce::Image decodeJpeg (const void* data, size_t size, const DecodeLimits& limits)
{
    const auto header = readDimensions (data, size);
    // Past this line header holds a value, because hasDecodableSize has refused data without
    // dimensions.
    if (! isJpeg (data, size) || ! hasDecodableSize (data, size) || countJpegScans (data, size) > maximumJpegScans)
        return {};

    // libjpeg scales by 1/2, 1/4 or 1/8 as it decodes: the largest step that keeps the fitted size.
    const auto target = fittedSize (*header, limits);
    // For 4000 x 3000 fitted to 900 x 675, 1/8 gives 500 x 375, which is too small, and 1/4 gives
    // 1000 x 750, which is kept; shrunk then does the rest. Starting from more pixels than needed
    // avoids enlarging.
    int denominator = 8;
    while (denominator > 1 && (ceilingOfQuotient (header->getWidth(), denominator) < target.getWidth()
                               || ceilingOfQuotient (header->getHeight(), denominator) < target.getHeight()))
        denominator /= 2;

    JpegReader reader;
    // The error handlers have to be in place before the decoder is created, since creation can
    // already report an error.
    reader.jpeg.err = jpeg_std_error (&reader.errors);
    reader.jpeg.client_data = &reader;   // kept by jpeg_create_decompress
    reader.errors.error_exit = &JpegReader::fail;
    reader.errors.emit_message = &JpegReader::note;
    reader.errors.output_message = &JpegReader::say;
    reader.deadline = deadlineOf (limits);

    juce::Image image;
    // The pixel limit and the scale were worked out from this code's own reading of the header. If
    // libjpeg finds another size, those checks do not apply to it and the file is refused.
    if (readJpegHeader (reader, static_cast<const uint8_t*> (data), size, denominator)
        && juce::Rectangle<int> ((int) reader.jpeg.image_width, (int) reader.jpeg.image_height) == *header
        && reader.jpeg.output_width > 0 && (int) reader.jpeg.output_width <= header->getWidth()
        && reader.jpeg.output_height > 0 && (int) reader.jpeg.output_height <= header->getHeight())
    {
        const juce::Rectangle<int> output ((int) reader.jpeg.output_width, (int) reader.jpeg.output_height);
        image = juce::Image (juce::Image::ARGB, output.getWidth(), output.getHeight(), false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 4 || ! readJpegPixels (reader, pixels.data, pixels.lineStride, output))
            image = {};
    }

    // Reached after success and failure alike, as errors jump no further than the two read steps.
    jpeg_destroy_decompress (&reader.jpeg);
    return shrunk (image, target);
}

bool isPng (const void* data, size_t size)
{
    static const uint8_t signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    return data != nullptr && size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

juce::Image decodePng (const void* data, size_t size, const DecodeLimits& limits)
{
    // libpng's own reading of a whole image in memory, which keeps its errors to itself.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_memory (&png, data, size))
        return {};

    // Once reading has begun, png owns memory, so leaving before png_image_finish_read has to free
    // it.
    if (png.width == 0 || png.height == 0 || (juce::int64) png.width * (juce::int64) png.height > maximumPixels)
    {
        png_image_free (&png);
        return {};
    }

    // Beginning the read sets format to that of the file, so the wanted one is assigned
    // afterwards.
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
            // JUCE expects colours already multiplied by alpha: a red of 200 at alpha 128 is
            // stored as about 100.
            for (int x = 0; x < image.getWidth(); ++x)
                line[x].premultiply();
        }
    }
    return shrunk (image, fittedSize (image.getBounds(), limits));
}

bool isWebP (const void* data, size_t size)
{
    return data != nullptr && size >= 12 && std::memcmp (data, "RIFF", 4) == 0 && std::memcmp (static_cast<const char*> (data) + 8, "WEBP", 4) == 0;
}

juce::Image decodeWebP (const void* data, size_t size, const DecodeLimits& limits)
{
    if (! isWebP (data, size) || ! hasDecodableSize (data, size))
        return {};

    // The demuxer indexes the chunks without decoding any; only the first frame is decoded,
    // at the fitted scale, where an animation decoder would hold whole canvases.
    const WebPData bytes { static_cast<const uint8_t*> (data), size };
    const std::unique_ptr<WebPDemuxer, void (*) (WebPDemuxer*)> demuxer (WebPDemux (&bytes), &WebPDemuxDelete);
    if (demuxer == nullptr)
        return {};

    const juce::Rectangle<int> canvas ((int) WebPDemuxGetI (demuxer.get(), WEBP_FF_CANVAS_WIDTH),
                                       (int) WebPDemuxGetI (demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    // The demuxer's canvas is checked in its own right, because the sizes below derive from it and
    // not from readDimensions.
    const auto frames = WebPDemuxGetI (demuxer.get(), WEBP_FF_FRAME_COUNT);
    if (canvas.getWidth() <= 0 || canvas.getHeight() <= 0 || (juce::int64) canvas.getWidth() * canvas.getHeight() > maximumPixels
        || frames < 1 || frames > (uint32_t) maximumWebPFrames)
        return {};

    WebPIterator frame;
    // Frame numbers start at 1; 0 would ask for the last frame.
    if (! WebPDemuxGetFrame (demuxer.get(), 1, &frame))
        return {};
    // Declared after the demuxer, so it is destroyed first and the iterator is released while the
    // demuxer still exists.
    const std::unique_ptr<WebPIterator, void (*) (WebPIterator*)> releaser (&frame, &WebPDemuxReleaseIterator);

    if (frame.width <= 0 || frame.height <= 0 || frame.x_offset + frame.width > canvas.getWidth() || frame.y_offset + frame.height > canvas.getHeight())
        return {};

    const auto target = fittedSize (canvas, limits);
    const auto scaleX = (double) target.getWidth() / canvas.getWidth(), scaleY = (double) target.getHeight() / canvas.getHeight();
    // Scales the frame's edges rather than its width, so that rounding keeps it in line with the
    // canvas. At half scale, a frame at 100 that is 300 wide gets left 50 and right edge 200, so
    // width 150. Holding left below the target width leaves room for at least one pixel.
    const auto left = juce::jlimit (0, target.getWidth() - 1, juce::roundToInt (frame.x_offset * scaleX));
    const auto top = juce::jlimit (0, target.getHeight() - 1, juce::roundToInt (frame.y_offset * scaleY));
    const auto width = juce::jlimit (1, target.getWidth() - left, juce::roundToInt ((frame.x_offset + frame.width) * scaleX) - left);
    const auto height = juce::jlimit (1, target.getHeight() - top, juce::roundToInt ((frame.y_offset + frame.height) * scaleY) - top);
    WebPDecoderConfig config;
    if (! WebPInitDecoderConfig (&config))
        return {};
    config.options.use_threads = 0;
    if (width != frame.width || height != frame.height)
    {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }

    juce::Image picture (juce::Image::ARGB, width, height, false);
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 4)
            return {};
        config.output.colorspace = MODE_bgrA;   // premultiplied, as JUCE's ARGB keeps its pixels
        // libwebp writes straight into the image's memory, within the stride and size given here.
        // Freeing the buffer afterwards leaves that external memory alone.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels.data;
        config.output.u.RGBA.stride = pixels.lineStride;
        config.output.u.RGBA.size = (size_t) pixels.lineStride * (size_t) height;
        const auto status = WebPDecode (frame.fragment.bytes, frame.fragment.size, &config);
        WebPFreeDecBuffer (&config.output);
        if (status != VP8_STATUS_OK)
            return {};
    }

    if (picture.getBounds() == target)
        return picture;

    // The first frame lies on a transparent canvas: the background colour is only a hint.
    juce::Image placed (juce::Image::ARGB, target.getWidth(), target.getHeight(), true);
    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData into (placed, juce::Image::BitmapData::writeOnly);
    // Copied row by row, because the two images differ in size and so may differ in line stride.
    for (int y = 0; y < height; ++y)
        std::memcpy (into.getPixelPointer (left, top + y), from.getLinePointer (y), (size_t) width * 4);
    return placed;
}

// The four signatures differ in their first byte, so at most one test succeeds and their order
// does not affect the result.
juce::Image decode (const void* data, size_t size, const DecodeLimits& limits)
{
    if (isPng (data, size))
        return decodePng (data, size, limits);
    if (isJpeg (data, size))
        return decodeJpeg (data, size, limits);
    if (isGif (data, size))
        return decodeGif (data, size, limits);
    if (isWebP (data, size))
        return decodeWebP (data, size, limits);
    return {};
}

// Goes by the leading bytes alone, so data that would fail to decode still gets an extension;
// unrecognised data gets an empty string.
juce::String extensionOf (const void* data, size_t size)
{
    return isPng (data, size) ? ".png" : isJpeg (data, size) ? ".jpg" : isGif (data, size) ? ".gif" : isWebP (data, size) ? ".webp" : "";
}
}
