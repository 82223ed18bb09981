/*
 * Builds the hostile pictures in memory, each as a block holding a complete file image. The SVGs
 * are assembled as text, the JPEGs come from libjpeg with a chosen scan script, and the WebP
 * animation is written chunk by chunk around a still picture. The PNG cut in half serves both on
 * its own and inside an SVG.
 */
#include "support/HostilePictures.h"

#include "support/PictureFixtures.h"

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

namespace vardel::test::hostile_pictures
{
namespace
{
    juce::MemoryBlock textOf (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    const char* const svgStart = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)";

    juce::String imageElement (const juce::MemoryBlock& png, int side)
    {
        return "<image width=\"" + juce::String (side) + "\" height=\"" + juce::String (side) + "\" xlink:href=\"data:image/png;base64,"
               + juce::Base64::toBase64 (png.getData(), png.getSize()) + "\"/>";
    }

    // Lowest byte first: 299 in 3 bytes becomes 2B 01 00. Bits above the given byte count are
    // dropped.
    void writeLittleEndian (juce::MemoryOutputStream& out, uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.writeByte ((char) ((value >> (8 * i)) & 0xff));
    }

    // A RIFF chunk is a four-letter type, the payload size and the payload. An odd payload gets a
    // padding byte that the size leaves out: 7 bytes are announced as 7 but take up 8.
    void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& payload)
    {
        out.write (type, 4);
        writeLittleEndian (out, (uint32_t) payload.getSize(), 4);
        out.write (payload.getData(), payload.getSize());
        if (payload.getSize() % 2 != 0)
            out.writeByte (0);
    }

    // Encodes a square gradient, with libjpeg's standard progressive script when the given one is
    // empty. The script is used by pointer, so it must live until compression has finished.
    juce::MemoryBlock jpegWith (int side, const std::vector<jpeg_scan_info>& script)
    {
        const auto image = pictures::gradient (side, side);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        jpeg_compress_struct jpeg {};
        jpeg_error_mgr errors {};
        // The standard error handler ends the process on a fatal libjpeg error, so no failure
        // comes back to the caller.
        jpeg.err = jpeg_std_error (&errors);
        jpeg_create_compress (&jpeg);

        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest (&jpeg, &buffer, &size);
        jpeg.image_width = (JDIMENSION) side;
        jpeg.image_height = (JDIMENSION) side;
        jpeg.input_components = 3;
        jpeg.in_color_space = JCS_EXT_BGR;   // JUCE's RGB in memory
        // Needs the input colour space set above, and resets the compression parameters, so
        // quality, sampling and scans have to follow it.
        jpeg_set_defaults (&jpeg);
        jpeg_set_quality (&jpeg, 90, TRUE);
        jpeg.comp_info[0].h_samp_factor = jpeg.comp_info[0].v_samp_factor = 1;   // 4:4:4, one block per MCU
        if (script.empty())
            jpeg_simple_progression (&jpeg);
        else
        {
            jpeg.scan_info = script.data();
            jpeg.num_scans = (int) script.size();
        }

        jpeg_start_compress (&jpeg, TRUE);
        while (jpeg.next_scanline < jpeg.image_height)
        {
            // libjpeg takes non-const rows but only reads them, hence the cast on the read-only
            // bitmap.
            auto* row = const_cast<JSAMPLE*> (pixels.getLinePointer ((int) jpeg.next_scanline));
            jpeg_write_scanlines (&jpeg, &row, 1);
        }
        jpeg_finish_compress (&jpeg);
        jpeg_destroy_compress (&jpeg);

        // libjpeg allocated the buffer with malloc and its final address and size are set by
        // jpeg_finish_compress, so it is copied only now and then released with free.
        juce::MemoryBlock block (buffer, size);
        std::free (buffer);
        return block;
    }
}

juce::MemoryBlock svgUseLoop()
{
    return textOf (R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><use id="a" xlink:href="#a"/></svg>)");
}

juce::MemoryBlock svgNestedGroups (int depth)
{
    juce::MemoryOutputStream out;
    out << svgStart;
    for (int i = 0; i < depth; ++i)
        out << "<g>";
    for (int i = 0; i < depth; ++i)
        out << "</g>";
    out << "</svg>";
    return out.getMemoryBlock();
}

juce::MemoryBlock svgImageOfCutPng()
{
    return textOf (juce::String (svgStart) + imageElement (cutPng(), 10) + "</svg>");
}

juce::MemoryBlock svgBigImage()
{
    return textOf (juce::String (svgStart) + imageElement (pictures::png (pictures::gradient (1, 1)), 40000) + "</svg>");
}

juce::MemoryBlock progressiveJpeg (int side, int scans)
{
    std::vector<jpeg_scan_info> script;
    // The DC scan may interleave all three components, but a progressive AC scan may hold only
    // one. That gives 1 + 3 * 63 = 190 scans, component by component: 64 scans cover the DC and
    // all of the first component. A count of 0 is raised to 1, and 500 is lowered to 190.
    script.push_back ({ 3, { 0, 1, 2, 0 }, 0, 0, 0, 0 });
    for (int component = 0; component < 3; ++component)
        for (int coefficient = 1; coefficient < 64; ++coefficient)
            script.push_back ({ 1, { component, 0, 0, 0 }, coefficient, coefficient, 0, 0 });

    // A cut script leaves coefficients unsent, which a decoder reads as zeros.
    script.resize ((size_t) juce::jlimit (1, (int) script.size(), scans));
    return jpegWith (side, script);
}

juce::MemoryBlock simpleProgressiveJpeg (int side)
{
    return jpegWith (side, {});
}

juce::MemoryBlock webpAnimation (int canvasWidth, int canvasHeight, int frames, juce::Point<int> place)
{
    // The lossless bitstream of a 1 x 1 picture from libwebp's encoder: the chunk after "RIFF....WEBP".
    const auto still = pictures::webp (pictures::gradient (1, 1));
    // The 12 bytes dropped are "RIFF", the four-byte size and "WEBP"; an ANMF frame holds image
    // chunks without a file header of their own.
    const juce::MemoryBlock stillChunk (static_cast<const char*> (still.getData()) + 12, still.getSize() - 12);

    juce::MemoryOutputStream header;
    header.writeByte (0x12);   // animation, alpha
    writeLittleEndian (header, 0, 3);
    // The format stores the canvas size less one, so a width of 300 is written as 299.
    writeLittleEndian (header, (uint32_t) canvasWidth - 1, 3);
    writeLittleEndian (header, (uint32_t) canvasHeight - 1, 3);

    juce::MemoryOutputStream animation;
    writeLittleEndian (animation, 0, 4);   // background
    writeLittleEndian (animation, 0, 2);   // loop forever

    juce::MemoryOutputStream frame;
    // Frame offsets are stored halved, so only even places are exact: 10 and 11 are both written
    // as 5, which a reader takes as 10.
    writeLittleEndian (frame, (uint32_t) place.x / 2, 3);
    writeLittleEndian (frame, (uint32_t) place.y / 2, 3);
    writeLittleEndian (frame, 0, 3);       // width - 1
    writeLittleEndian (frame, 0, 3);       // height - 1
    writeLittleEndian (frame, 100, 3);     // ms
    frame.writeByte (0);
    frame.write (stillChunk.getData(), stillChunk.getSize());

    juce::MemoryOutputStream chunks;
    writeChunk (chunks, "VP8X", header.getMemoryBlock());
    writeChunk (chunks, "ANIM", animation.getMemoryBlock());
    for (int i = 0; i < frames; ++i)
        writeChunk (chunks, "ANMF", frame.getMemoryBlock());

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows it: the "WEBP" tag's 4 bytes and the chunks with their
    // padding.
    writeLittleEndian (out, (uint32_t) chunks.getDataSize() + 4, 4);
    out.write ("WEBP", 4);
    out.write (chunks.getData(), chunks.getDataSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock cutPng()
{
    const auto whole = pictures::png (pictures::gradient (48, 32));
    return juce::MemoryBlock (whole.getData(), whole.getSize() / 2);
}
}
