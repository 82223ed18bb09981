/*
 * Checks that picture bytes are recognised, measured and decoded within limits on side length,
 * JPEG scans, WebP frames, canvas area and time. Fixture functions build each picture in memory,
 * the local helpers pass it on with its limits, and the tests compare the size, pixels or validity
 * of what comes back. A refusal shows as an invalid image rather than an exception, so refused
 * input is checked with isValid(), in several tests under a bound of one second.
 */
#include "core/ImageHeader.h"

#include "support/HostilePictures.h"
#include "support/PictureFixtures.h"

#include <gtest/gtest.h>

using namespace vardel::test;
namespace header = vardel::image_header;

namespace
{
    // Changes the side limit alone; the other limits keep their defaults, so a fitted decode still
    // runs under the usual caps.
    header::DecodeLimits fitting (int side)
    {
        header::DecodeLimits limits;
        limits.maximumSide = side;
        return limits;
    }

    juce::Image decode (const juce::MemoryBlock& bytes, const header::DecodeLimits& limits = {})
    {
        return header::decode (bytes.getData(), bytes.getSize(), limits);
    }

    // Measures wall time on the calling thread, so a pause of the machine counts against the
    // bounds too.
    double millisecondsOf (const std::function<void()>& work)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}

TEST (ImageHeader, EachFormatComesFullSizeOrFittedInItsShape)
{
    const auto picture = pictures::gradient (400, 100);
    struct Row { const char* name; juce::MemoryBlock bytes; };
    const Row rows[] {
        { "png", pictures::png (picture) },
        { "jpeg", pictures::jpeg (picture) },
        { "progressive jpeg", hostile_pictures::simpleProgressiveJpeg (400) },
        { "gif", pictures::gif (400, 100) },
        { "webp", pictures::webp (picture) },
        { "animated webp", pictures::animatedWebp ({ picture, pictures::gradient (400, 100) }) },
    };

    for (const auto& row : rows)
    {
        const auto full = header::readDimensions (row.bytes.getData(), row.bytes.getSize());
        // The optional is dereferenced from here on, so a missing size has to end the test.
        ASSERT_TRUE (full.has_value()) << row.name;
        EXPECT_EQ (decode (row.bytes).getBounds(), *full) << row.name;

        // 400 x 100 at most 132 a side: 132 x 33. A picture smaller than the limit keeps its size.
        const auto fitted = decode (row.bytes, fitting (132));
        EXPECT_EQ (fitted.getBounds(), header::fittedSize (*full, fitting (132))) << row.name;
        // The longer side must land on the limit exactly. Halving alone would miss it: 400 gives
        // 200, then 100.
        EXPECT_EQ (std::max (fitted.getWidth(), fitted.getHeight()), 132) << row.name;
        EXPECT_EQ (decode (row.bytes, fitting (4000)).getBounds(), *full) << row.name;
    }

    // The shorter side follows the ratio: 3000 x 192 / 4000 = 144.
    EXPECT_EQ (header::fittedSize ({ 4000, 3000 }, fitting (192)), juce::Rectangle<int> (192, 144));
    // 20 x 192 / 10000 is 0.384, which would round to nothing, so the short side is held at one
    // pixel.
    EXPECT_EQ (header::fittedSize ({ 10000, 20 }, fitting (192)), juce::Rectangle<int> (192, 1));
    EXPECT_EQ (header::fittedSize ({ 7071, 7071 }, fitting (132)), juce::Rectangle<int> (132, 132));
}

TEST (ImageHeader, AJpegScaledInTheDecoderKeepsItsPicture)
{
    // A left half black and a right half white survive libjpeg's 1/8 scale and the last step.
    juce::Image picture (juce::Image::RGB, 1024, 512, true);
    // The image starts out cleared, which is black in RGB, so the right half alone is painted.
    picture.clear ({ 512, 0, 512, 512 }, juce::Colours::white);
    const auto bytes = pictures::jpeg (picture);

    const auto fitted = decode (bytes, fitting (128));
    ASSERT_EQ (fitted.getBounds(), juce::Rectangle<int> (128, 64));
    // Both samples lie 54 pixels from the edge between the halves at x = 64, so blur near that
    // edge does not decide the result.
    EXPECT_LT (fitted.getPixelAt (10, 32).getBrightness(), 0.1f);
    EXPECT_GT (fitted.getPixelAt (118, 32).getBrightness(), 0.9f);
}

TEST (ImageHeader, JpegScansAreCountedAndTooManyAreNotDecoded)
{
    const auto baseline = pictures::jpeg (pictures::gradient (64, 64));
    const auto simple = hostile_pictures::simpleProgressiveJpeg (64);
    const auto atLimit = hostile_pictures::progressiveJpeg (64, header::maximumJpegScans);
    const auto overLimit = hostile_pictures::progressiveJpeg (64, header::maximumJpegScans + 1);
    const auto many = hostile_pictures::progressiveJpeg (64, 190);

    EXPECT_EQ (header::countJpegScans (baseline.getData(), baseline.getSize()), 1);
    // An ordinary progressive picture already has ten scans, and it must still decode below, so
    // the scan limit cannot go under ten.
    EXPECT_EQ (header::countJpegScans (simple.getData(), simple.getSize()), 10);
    EXPECT_EQ (header::countJpegScans (atLimit.getData(), atLimit.getSize()), header::maximumJpegScans);
    // With the ceiling raised to 1000 all 190 scans are counted. This proves that the fixture
    // holds them and that the smaller figure after it comes from stopping early.
    EXPECT_EQ (header::countJpegScans (many.getData(), many.getSize(), 1000), 190);
    EXPECT_EQ (header::countJpegScans (many.getData(), many.getSize()), header::maximumJpegScans + 1) << "counting stops past the limit";

    EXPECT_EQ (decode (simple).getBounds(), juce::Rectangle<int> (64, 64));
    EXPECT_EQ (decode (atLimit).getBounds(), juce::Rectangle<int> (64, 64));
    for (const auto* bytes : { &overLimit, &many })
    {
        juce::Image image;
        EXPECT_LT (millisecondsOf ([&] { image = decode (*bytes); }), 1000.0);
        EXPECT_FALSE (image.isValid());
    }

    // Bytes between segments hide no scan: libjpeg skips them and reads on.
    juce::MemoryOutputStream padded;
    const auto* p = static_cast<const uint8_t*> (many.getData());
    for (size_t i = 0; i < many.getSize(); ++i)
    {
        // 0xff 0xda is the marker that starts a scan, so the junk lands directly before it.
        // Starting after index 2 keeps the file's opening marker whole.
        if (i > 2 && p[i] == 0xff && p[i + 1] == 0xda)
            padded.write ("junk", 4);
        padded.writeByte ((char) p[i]);
    }
    EXPECT_GT (header::countJpegScans (padded.getData(), padded.getDataSize()), header::maximumJpegScans);
    EXPECT_FALSE (decode (padded.getMemoryBlock()).isValid());
}

TEST (ImageHeader, AJpegThatOutlastsItsDeadlineIsGivenUp)
{
    const auto bytes = hostile_pictures::simpleProgressiveJpeg (256);
    header::DecodeLimits limits;
    // The same bytes decode under the default deadline, so the refusal further down is due to the
    // deadline alone.
    EXPECT_TRUE (decode (bytes, limits).isValid());
    // A negative deadline has passed before decoding starts, so the test needs neither a slow
    // picture nor a wait.
    limits.deadlineMs = -1;
    EXPECT_FALSE (decode (bytes, limits).isValid());
    // The deadline holds for a baseline picture as well as for a progressive one.
    EXPECT_FALSE (decode (pictures::jpeg (pictures::gradient (256, 256)), limits).isValid());
}

TEST (ImageHeader, AWebPAnimationGivesItsFirstFrameOnItsCanvasWithinTheCaps)
{
    struct Row { const char* name; juce::MemoryBlock bytes; bool decoded; };
    // 7071 x 7071 is 49,999,041 pixels, just within 50 megapixels; 16384 x 16384 is 268,435,456.
    // The last row keeps the first 80 bytes of an otherwise well-formed animation.
    const Row rows[] {
        { "one frame on a small canvas", hostile_pictures::webpAnimation (16, 8, 1, { 4, 2 }), true },
        { "canvas of 7071 x 7071", hostile_pictures::webpAnimation (7071, 7071, 2), true },
        { "canvas over 50 megapixels", hostile_pictures::webpAnimation (16384, 16384, 1), false },
        { "frames over the cap", hostile_pictures::webpAnimation (16, 16, header::maximumWebPFrames + 1), false },
        { "frames at the cap", hostile_pictures::webpAnimation (16, 16, header::maximumWebPFrames), true },
        { "cut short", juce::MemoryBlock (hostile_pictures::webpAnimation (16, 16, 3).getData(), 80), false },
    };

    for (const auto& row : rows)
    {
        juce::Image image;
        EXPECT_LT (millisecondsOf ([&] { image = decode (row.bytes, fitting (132)); }), 1000.0) << row.name;
        EXPECT_EQ (image.isValid(), row.decoded) << row.name;
    }

    // The frame's pixel at its place; the rest of the canvas transparent.
    const auto small = decode (rows[0].bytes);
    ASSERT_EQ (small.getBounds(), juce::Rectangle<int> (16, 8));
    // { 4, 2 } is the offset given to the fixture; the two corners checked after it lie outside
    // the frame.
    EXPECT_EQ (small.getPixelAt (4, 2).getAlpha(), 0xff);
    EXPECT_EQ (small.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (small.getPixelAt (15, 7).getAlpha(), 0);

    // A huge canvas is decoded at the fitted size only.
    EXPECT_EQ (decode (rows[1].bytes, fitting (132)).getBounds(), juce::Rectangle<int> (132, 132));
}

TEST (ImageHeader, OnlyTheFourPictureSignaturesAreDecodedOrNamed)
{
    const auto picture = pictures::gradient (20, 10);
    // The extension and the decoded flag are separate because the name comes from the signature
    // alone: the cut PNG is still named .png though it does not decode.
    struct Row { const char* name; juce::MemoryBlock bytes; const char* extension; bool decoded; };
    // The last row shares WebP's RIFF container but has the form WAVE, so the first four bytes are
    // not enough to name a format. Its length is passed because the zeros inside would end a C
    // string.
    const Row rows[] {
        { "png", pictures::png (picture), ".png", true },
        { "jpeg", pictures::jpeg (picture), ".jpg", true },
        { "gif", pictures::gif (20, 10), ".gif", true },
        { "webp", pictures::webp (picture), ".webp", true },
        { "svg use loop", hostile_pictures::svgUseLoop(), "", false },
        { "svg nested groups", hostile_pictures::svgNestedGroups (100000), "", false },
        { "svg image of a cut png", hostile_pictures::svgImageOfCutPng(), "", false },
        { "svg big image", hostile_pictures::svgBigImage(), "", false },
        { "cut png", hostile_pictures::cutPng(), ".png", false },
        { "text", juce::MemoryBlock ("thumbnail", 9), "", false },
        { "empty", juce::MemoryBlock(), "", false },
        { "riff of another form", juce::MemoryBlock ("RIFF\x10\0\0\0WAVEfmt ", 16), "", false },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (header::extensionOf (row.bytes.getData(), row.bytes.getSize()), juce::String (row.extension)) << row.name;
        juce::Image image;
        // The bound matters most for the SVG rows, whose loop and deep nesting would cost time if
        // they were drawn.
        EXPECT_LT (millisecondsOf ([&] { image = decode (row.bytes); }), 1000.0) << row.name;
        EXPECT_EQ (image.isValid(), row.decoded) << row.name;
    }
}
