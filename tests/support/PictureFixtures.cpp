/*
 * Builds encoded pictures in memory for tests and returns each as a memory block. PNG and JPEG go
 * through encode and JUCE's own writers, while the other formats call giflib and libwebp or write
 * their bytes by hand. zeroPng assembles its chunks with writeChunk, and pngSize goes the other
 * way, reading the dimensions back from a PNG header. The functions share no state, so the order
 * of calls is free.
 */
#include "support/PictureFixtures.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <vector>

namespace vardel::test::pictures
{
namespace
{
    // PNG stores numbers high byte first, whereas JUCE's writeInt puts the low byte first. A width
    // of 300 (0x12c) becomes 00 00 01 2c.
    void writeBigEndian (juce::MemoryOutputStream& out, uint32_t value)
    {
        out.writeByte ((char) (value >> 24));
        out.writeByte ((char) (value >> 16));
        out.writeByte ((char) (value >> 8));
        out.writeByte ((char) value);
    }

    // The length field counts the data alone; the checksum runs over type and data but not the
    // length.
    void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
    {
        writeBigEndian (out, (uint32_t) size);
        auto crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
        // For a null buffer crc32 returns its start value, which would throw away the sum over the
        // type. IEND has no data and passes null.
        if (size > 0)
            crc = crc32 (crc, static_cast<const Bytef*> (data), (uInt) size);
        out.write (type, 4);
        out.write (data, size);
        writeBigEndian (out, (uint32_t) crc);
    }

    juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}

juce::Image gradient (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, (float) width, (float) height, false));
    g.fillAll();
    return image;
}

juce::MemoryBlock png (const juce::Image& image)
{
    juce::PNGImageFormat format;
    return encode (format, image);
}

juce::MemoryBlock jpeg (const juce::Image& image)
{
    juce::JPEGImageFormat format;
    return encode (format, image);
}

juce::MemoryBlock gif (int width, int height)
{
    // One colour, written by giflib's encoder.
    juce::MemoryOutputStream out;
    int error = 0;
    // The callback captures nothing, so it converts to giflib's plain function pointer and finds
    // the stream through UserData. Returning 0 instead of count tells giflib that the write
    // failed.
    auto* file = EGifOpen (&out, [] (GifFileType* g, const GifByteType* bytes, int count)
                           { return static_cast<juce::MemoryOutputStream*> (g->UserData)->write (bytes, (size_t) count) ? count : 0; },
                           &error);
    if (file == nullptr)
        return {};

    GifColorType colours[2] { { 0xff, 0, 0 }, { 0, 0, 0xff } };
    auto* map = GifMakeMapObject (2, colours);
    auto ok = EGifPutScreenDesc (file, width, height, 1, 0, map) == GIF_OK
           && EGifPutImageDesc (file, 0, 0, width, height, false, nullptr) == GIF_OK;
    GifFreeMapObject (map);

    std::vector<GifPixelType> line ((size_t) juce::jmax (0, width), 0);
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine (file, line.data(), width) == GIF_OK;

    // Closing stands first in the condition because it must run even after a failure: it frees the
    // file object as well as writing the GIF's end.
    ok = EGifCloseFile (file, &error) == GIF_OK && ok;
    return ok ? out.getMemoryBlock() : juce::MemoryBlock();
}

juce::MemoryBlock gifEndingEarly (int width, int height)
{
    // GIF89a: screen descriptor, global table of two colours, one image of code size 2 whose data
    // holds one pixel.
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    // writeShort puts the low byte first, as GIF wants. The image below repeats the same size, so
    // it covers the whole screen.
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    const uint8_t header[] = { 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff, 0x2c, 0, 0, 0, 0 };
    out.write (header, sizeof (header));
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    const uint8_t data[] = { 0, 2, 2, 0x4c, 0x01, 0, 0x3b };
    out.write (data, sizeof (data));
    return out.getMemoryBlock();
}

juce::MemoryBlock webp (const juce::Image& image)
{
    // JUCE's ARGB pixels lie in little-endian memory as B, G, R, A, the order libwebp is told to
    // expect; RGB images have no alpha byte and need converting.
    const auto argb = image.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
    uint8_t* output = nullptr;
    const auto size = WebPEncodeLosslessBGRA (pixels.data, argb.getWidth(), argb.getHeight(), pixels.lineStride, &output);
    // Copied before WebPFree, since output belongs to libwebp. A failed encode returns size 0,
    // which gives an empty block.
    juce::MemoryBlock block (output, size);
    WebPFree (output);
    return block;
}

// Every frame must have the first one's size, because the import reads width x height pixels from
// each.
juce::MemoryBlock animatedWebp (const juce::Array<juce::Image>& frames, int frameMs)
{
    jassert (! frames.isEmpty());
    const auto width = frames.getFirst().getWidth(), height = frames.getFirst().getHeight();

    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit (&options);
    auto* encoder = WebPAnimEncoderNew (width, height, &options);

    WebPConfig config;
    WebPConfigInit (&config);
    config.lossless = 1;

    int timestamp = 0;
    for (const auto& frame : frames)
    {
        const auto argb = frame.convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
        WebPPicture picture;
        WebPPictureInit (&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPPictureImportBGRA (&picture, pixels.data, pixels.lineStride);
        WebPAnimEncoderAdd (encoder, &picture, timestamp, &config);
        WebPPictureFree (&picture);
        timestamp += frameMs;
    }
    // A null frame only sets the end time, which fixes how long the last frame is shown. Three
    // frames at 100 ms start at 0, 100 and 200, and this call passes 300.
    WebPAnimEncoderAdd (encoder, nullptr, timestamp, nullptr);

    WebPData assembled;
    WebPDataInit (&assembled);
    WebPAnimEncoderAssemble (encoder, &assembled);
    juce::MemoryBlock block (assembled.bytes, assembled.size);
    WebPDataClear (&assembled);
    WebPAnimEncoderDelete (encoder);
    return block;
}

juce::MemoryBlock zeroPng (int width, int height)
{
    juce::MemoryOutputStream out;
    const uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, 8);

    juce::MemoryOutputStream header;
    writeBigEndian (header, (uint32_t) width);
    writeBigEndian (header, (uint32_t) height);
    const uint8_t rest[] = { 8, 0, 0, 0, 0 };   // 8-bit grey, deflate, adaptive filters, no interlace
    header.write (rest, sizeof (rest));
    writeChunk (out, "IHDR", header.getData(), header.getDataSize());

    z_stream stream {};
    deflateInit (&stream, 9);
    // A row is one filter byte (0, no filter) followed by width grey bytes. The same row is fed
    // again and again, so the unpacked picture is never held in memory.
    std::vector<uint8_t> row ((size_t) width + 1, 0), compressed (1 << 20);
    juce::MemoryOutputStream data;
    // Runs once more than there are rows: the extra pass has no input and finishes the stream. A 4
    // x 3 picture feeds three rows of 5 bytes, then finishes.
    for (int y = 0; y <= height; ++y)
    {
        const auto last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : (uInt) row.size();
        do
        {
            // A full output buffer may mean that deflate has more to give, so it is called again
            // until some room is left.
            stream.next_out = compressed.data();
            stream.avail_out = (uInt) compressed.size();
            deflate (&stream, last ? Z_FINISH : Z_NO_FLUSH);
            data.write (compressed.data(), compressed.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd (&stream);

    writeChunk (out, "IDAT", data.getData(), data.getDataSize());
    writeChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}

std::optional<juce::Rectangle<int>> pngSize (const juce::MemoryBlock& bytes)
{
    const auto* p = static_cast<const uint8_t*> (bytes.getData());
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of type, then the
    // width at 16 and the height at 20.
    if (bytes.getSize() < 24 || p[1] != 'P' || p[2] != 'N' || p[3] != 'G')
        return std::nullopt;
    const auto read = [p] (int at) { return (int) ((uint32_t) p[at] << 24 | (uint32_t) p[at + 1] << 16 | (uint32_t) p[at + 2] << 8 | p[at + 3]); };
    return juce::Rectangle<int> (read (16), read (20));
}
}
