/*
 * Tests image captioning against a fake web service, and the picture decoders on generated,
 * truncated and malformed bytes. A captioning test writes a picture to a temporary folder, lets
 * the captioner validate, load and if needed shrink it, and then reads the sent image back out of
 * the recorded request. The decoding tests first confirm that the header gives an acceptable size,
 * so that a refusal of broken data comes from the decoder and not from the size check. Pictures
 * that should decode are compared with their source pixels, within a tolerance where the format or
 * its storage rounds.
 */
#include "ml/ambience/ImageCaptioner.h"
#include "core/ImageHeader.h"
#include "support/AmbienceFixtures.h"
#include "support/PictureFixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <vector>

using namespace vardel::test;
using namespace vardel::ml;
using Reply = FakeWebService::Reply;

namespace
{
    // The rig must be declared first: the folder's initialiser and the constructor body both use
    // it.
    struct CaptionRig
    {
        AmbienceGeneratorRig rig;
        ImageCaptioner captioner;
        juce::File folder = rig.root.getRoot().getChildFile ("pictures");

        CaptionRig()
        {
            folder.createDirectory();
            captioner.systemPrompt = "system";
            captioner.userPrompt = "user";
            captioner.encryptedApiKey = delivered_key::encrypted;
            captioner.service = rig.settings();
            // A default answer, so that tests interested only in the request need not set one.
            answerCaption ("Rainy street at night: rain, traffic");
        }

        // The caption is pasted into the JSON unescaped, so it must not contain quotes or
        // backslashes.
        void answerCaption (const std::string& caption)
        {
            rig.answerWith (R"({"caption": ")" + caption + R"("})");
        }

        // The extension in the name matters, because the captioner takes the media type from it
        // and not from the bytes.
        juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
        {
            const auto file = folder.getChildFile (name);
            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }

        /** The media type and bytes of the one image sent. */
        std::pair<std::string, juce::MemoryBlock> sent() const
        {
            const auto requests = rig.service.receivedAt ("/v1/messages");
            EXPECT_EQ (requests.size(), 1u);
            // An EXPECT does not stop the function, so this keeps back() from being called on an
            // empty list.
            if (requests.empty())
                return {};
            const auto body = nlohmann::json::parse (requests.back().body);
            // The image has to be the first content block of the first message for this path to
            // find it.
            const auto& source = body["messages"][0]["content"][0]["source"];
            juce::MemoryOutputStream bytes;
            juce::Base64::convertFromBase64 (bytes, juce::String (source["data"].get<std::string>()));
            return { source["media_type"].get<std::string>(), bytes.getMemoryBlock() };
        }
    };
}

TEST (ImageCaptioner, ValidatesTypeAndSize)
{
    CaptionRig c;
    // An empty error means that the file is accepted.
    struct Case { const char* name; juce::int64 bytes; const char* error; const char* mediaType; };
    // The limit is 5,000,000 bytes inclusive, so one byte more is refused. The oversized file
    // still reports its media type, while an unsupported or absent extension leaves it empty.
    // Upper-case extensions are accepted.
    for (const auto& k : { Case { "PHOTO.JPG", 10, "", "image/jpeg" },
                           Case { "scene.bmp", 10, "Unsupported media type", "" },
                           Case { "noextension", 10, "Unsupported media type", "" },
                           Case { "exact.png", 5000000, "", "image/png" },
                           Case { "over.png", 5000001, "Image exceeds maximum size (max 5MB)", "image/png" } })
    {
        const auto file = c.folder.getChildFile (k.name);
        // Only a name and a length are given, as validation does not depend on the content being a
        // picture.
        makeSparseFile (file, k.bytes);
        juce::String mediaType;
        juce::int64 size = 0;
        EXPECT_EQ (ImageCaptioner::validateImage (file, mediaType, size), k.error) << k.name;
        EXPECT_EQ (mediaType, k.mediaType) << k.name;
    }

    // Validation errors gain a prefix on their way through captionImage, whereas a file that does
    // not exist fails at loading with its own message. Neither gets as far as a request.
    const auto refused = c.captioner.captionImage (c.folder.getChildFile ("over.png"));
    EXPECT_EQ (refused.error, "Image validation failed: Image exceeds maximum size (max 5MB)");
    EXPECT_EQ (c.captioner.captionImage (c.folder.getChildFile ("nothing.png")).error, "Loading image data failed");
    EXPECT_EQ (c.rig.requestCount(), 0u);
    // The extension is passed with its dot and matched without regard to case.
    EXPECT_TRUE (isSupportedImageExtension (".WebP"));
    EXPECT_FALSE (isSupportedImageExtension (".tiff"));
}

TEST (ImageCaptioner, LargePicturesGoAsA1280PngAndOthersAsTheirBytes)
{
    // A width of 0 marks bytes that are no PNG and so have no size to read back.
    struct Case { const char* name; juce::MemoryBlock bytes; const char* mediaType; int width, height; bool unchanged; };
    const auto large = pictures::gradient (2560, 1440);
    // A picture 2560 wide is halved to 1280 x 720, keeping its proportions, and its media type
    // becomes PNG whatever the file was. One exactly 1280 wide is left alone, and so are bytes
    // that cannot be decoded.
    const std::vector<Case> cases {
        { "large.jpg", pictures::jpeg (large), "image/png", 1280, 720, false },
        { "large.webp", pictures::webp (large), "image/png", 1280, 720, false },
        { "fits.png", pictures::png (pictures::gradient (1280, 720)), "image/png", 1280, 720, true },
        { "notapicture.png", juce::MemoryBlock ("not a picture at all", 20), "image/png", 0, 0, true },
        // 400 MB of pixels behind a small file: never decoded, sent as it is.
        { "bomb.png", pictures::zeroPng (20000, 20000), "image/png", 20000, 20000, true },
    };

    for (const auto& k : cases)
    {
        // Each case gets its own rig, because sent() expects exactly one recorded request.
        CaptionRig c;
        const auto result = c.captioner.captionImage (c.write (k.name, k.bytes));
        EXPECT_TRUE (result.success) << k.name << ": " << result.error;
        const auto [mediaType, bytes] = c.sent();
        EXPECT_EQ (mediaType, k.mediaType) << k.name;
        if (k.unchanged)
        {
            EXPECT_EQ (bytes, k.bytes) << k.name;
        }
        if (k.width > 0)
        {
            const auto size = pictures::pngSize (bytes);
            ASSERT_TRUE (size.has_value()) << k.name;
            EXPECT_EQ (size->getWidth(), k.width) << k.name;
            EXPECT_EQ (size->getHeight(), k.height) << k.name;
        }
    }
}

TEST (ImageCaptioner, AnswersAndServiceErrors)
{
    struct Case { const char* name; Reply reply; bool success; juce::String expected; };
    // Wraps the structured output in a service reply. The rows that do without it supply a body
    // that is incomplete, blank, not JSON or an error status.
    const auto envelopeOf = [] (const std::string& text) { return Reply::json (200, serviceEnvelope (text)); };
    // The refusal marker counts anywhere in the caption but only in capitals. A reply without
    // content ends in the same error as an empty caption, while a blank body and one that is not
    // JSON each have their own. Statuses 429 and 529 are reported by name, and 503 by its number.
    const std::vector<Case> cases {
        { "Caption", envelopeOf (R"({"caption": "Forest at dawn: birds"})"), true, "Forest at dawn: birds" },
        { "LowerCaseWordIsACaption", envelopeOf (R"({"caption": "an unsuitable_image of birds"})"), true, "an unsuitable_image of birds" },
        { "Unsuitable", envelopeOf (R"({"caption": "Sorry UNSUITABLE_IMAGE"})"), false, "Unsuitable image detected" },
        { "NoContent", Reply::json (200, R"({"id": "x"})"), false, "Caption field is empty in structured output" },
        { "EmptyCaption", envelopeOf (R"({"caption": ""})"), false, "Caption field is empty in structured output" },
        { "VoidAnswer", Reply::json (200, "   "), false, "Returned data is void" },
        { "NotJson", Reply::json (200, "<html>"), false, "Parse API response failed: " },
        { "Status429", Reply::json (429, "{}"), false, "API request failed: rate_limit_error" },
        { "Status529", Reply::json (529, "{}"), false, "API request failed: overloaded_error" },
        { "Status503", Reply::json (503, "{}"), false, "API request failed: 503 - Unknown error" },
    };

    for (const auto& k : cases)
    {
        CaptionRig c;
        // Set after construction, which has already given the service a default caption.
        c.rig.service.route ("POST", "/v1/messages", k.reply);
        const auto result = c.captioner.captionImage (c.write ("scene.png", pictures::png (pictures::gradient (64, 48))));
        EXPECT_EQ (result.success, k.success) << k.name;
        if (k.success)
        {
            EXPECT_EQ (result.caption, k.expected) << k.name;
        }
        else
        {
            // Only the start is compared, since the parse error goes on with details of the
            // failure.
            EXPECT_TRUE (result.error.startsWith (k.expected)) << k.name << ": " << result.error;
        }
    }
}

TEST (ImageCaptioner, NoConnectionAndARevokedKey)
{
    CaptionRig c;
    const auto file = c.write ("scene.png", pictures::png (pictures::gradient (64, 48)));

    // The captioner is copied, so each failure is set up without touching the rig's own.
    auto closed = c.captioner;
    // With nothing listening there is no HTTP status, and the error reports it as 0.
    closed.service.endpoint = closedLoopbackOrigin() + "/v1/messages";
    EXPECT_EQ (closed.captionImage (file).error, "API request failed: 0 - Unknown error");

    auto revoked = c.captioner;
    // This copy still points at the working service, so the request count of 0 below shows that
    // the key is decrypted before anything is sent.
    revoked.encryptedApiKey = "REVOKED";
    EXPECT_EQ (revoked.captionImage (file).error, "API request failed: Failed to decrypt API key");
    EXPECT_EQ (c.rig.requestCount(), 0u);
}

TEST (PictureDecoding, SizesComeFromTheHeaderAndBombsAreNotDecoded)
{
    struct Case { const char* name; juce::MemoryBlock bytes; int width, height; bool decodable; };
    const auto small = pictures::gradient (40, 30);
    // The last two have readable headers but refused sizes: one side is 0, and 8000 x 7000 makes
    // 56 million pixels. Their dimensions are still reported.
    const std::vector<Case> cases {
        { "Png", pictures::png (small), 40, 30, true },
        { "Jpeg", pictures::jpeg (small), 40, 30, true },
        { "Gif", pictures::gif (40, 30), 40, 30, true },
        { "WebP", pictures::webp (small), 40, 30, true },
        { "ZeroSide", pictures::zeroPng (0, 30), 0, 30, false },
        { "OverFiftyMegapixels", pictures::zeroPng (8000, 7000), 8000, 7000, false },
    };
    for (const auto& k : cases)
    {
        const auto size = vardel::image_header::readDimensions (k.bytes.getData(), k.bytes.getSize());
        ASSERT_TRUE (size.has_value()) << k.name;
        EXPECT_EQ (size->getWidth(), k.width) << k.name;
        EXPECT_EQ (size->getHeight(), k.height) << k.name;
        EXPECT_EQ (vardel::image_header::hasDecodableSize (k.bytes.getData(), k.bytes.getSize()), k.decodable) << k.name;
        if (! k.decodable)
        {
            // The decoder applies the size check itself, so a caller that skips hasDecodableSize
            // is still refused.
            EXPECT_FALSE (vardel::image_header::decode (k.bytes.getData(), k.bytes.getSize()).isValid()) << k.name;
        }
    }

    // The picture is encoded twice, once for the pointer and once for the size. Both temporaries
    // live until the end of the statement, and the size fits because the same input is encoded
    // each time.
    const auto webp = vardel::image_header::decode (pictures::webp (small).getData(), pictures::webp (small).getSize());
    ASSERT_TRUE (webp.isValid());
    EXPECT_EQ (webp.getWidth(), 40);
    // The decoded colours are the encoded ones (BGRA order kept).
    const auto expected = small.getPixelAt (30, 20), actual = webp.getPixelAt (30, 20);
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2);
}

TEST (PictureDecoding, AnAnimatedWebPGivesItsFirstFrame)
{
    const auto frame = [] (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        image.clear (image.getBounds(), colour);
        return image;
    };
    // Three plain, different colours make a later frame, or a blend of frames, visible in any
    // pixel.
    const auto bytes = pictures::animatedWebp ({ frame (juce::Colours::red), frame (juce::Colours::blue), frame (juce::Colours::green) });
    // Really an animation: its frames are ANMF chunks.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // The second search starts one byte past the first match, so it succeeds only when there are
    // at least two frames.
    ASSERT_NE (text.find ("ANMF", text.find ("ANMF") + 1), std::string::npos);

    const auto size = vardel::image_header::readDimensions (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (size.has_value());
    EXPECT_EQ (*size, juce::Rectangle<int> (0, 0, 40, 30));

    // Runs both the general entry, which has to recognise the format, and the WebP decoder
    // directly.
    for (const auto& decoded : { vardel::image_header::decode (bytes.getData(), bytes.getSize()), vardel::image_header::decodeWebP (bytes.getData(), bytes.getSize()) })
    {
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
        EXPECT_EQ (decoded.getPixelAt (20, 15).getARGB(), juce::Colours::red.getARGB());
        EXPECT_EQ (decoded.getPixelAt (0, 0).getARGB(), juce::Colours::red.getARGB());
    }
}

// A PNG whose header checksum is wrong (one byte changed), or whose data is cut, is refused
// without harm; a whole one keeps its size and colours (within the rounding of alpha
// premultiplied as JUCE keeps it).
TEST (PictureDecoding, BrokenPngsAreRefusedAndWholeOnesKeepTheirPixels)
{
    static const uint8_t badChecksum[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x00, 0x00, 0x91, 0x9f, 0xf1, 0x1a, 0x00, 0x00, 0x00,
        0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x02, 0x06, 0x38, 0x01, 0x00, 0x2d, 0x0f, 0x06,
        0x01, 0xad, 0x34, 0xe3, 0x5e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
    // The size check does not look at the checksum, so the refusal below comes from decoding.
    ASSERT_TRUE (vardel::image_header::hasDecodableSize (badChecksum, sizeof (badChecksum)));
    EXPECT_FALSE (vardel::image_header::decode (badChecksum, sizeof (badChecksum)).isValid());

    juce::Image translucent (juce::Image::ARGB, 40, 30, true);
    translucent.setPixelAt (30, 20, juce::Colour::fromRGBA (200, 100, 50, 128));
    const auto whole = pictures::png (translucent);
    // The shorter cut loses the 12-byte end chunk and 8 bytes of the chunk before it, so even a
    // file that is nearly complete must be refused.
    for (const size_t cut : { whole.getSize() / 2, whole.getSize() - 20 })
        EXPECT_FALSE (vardel::image_header::decode (whole.getData(), cut).isValid()) << cut;

    const auto decoded = vardel::image_header::decode (whole.getData(), whole.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 40);
    EXPECT_EQ (decoded.getHeight(), 30);
    const auto pixel = decoded.getPixelAt (30, 20);
    // At alpha 128 a red of 200 is stored as about 100, and one step there is worth about two in
    // the full colour, hence the wider tolerance for colours than for alpha.
    EXPECT_NEAR (pixel.getAlpha(), 128, 1);
    EXPECT_NEAR (pixel.getRed(), 200, 4);
    EXPECT_NEAR (pixel.getBlue(), 50, 4);
    EXPECT_EQ (decoded.getPixelAt (0, 0).getAlpha(), 0);
}

namespace
{
    juce::MemoryBlock fromBase64 (const char* text)
    {
        juce::MemoryOutputStream bytes;
        juce::Base64::convertFromBase64 (bytes, text);
        return bytes.getMemoryBlock();
    }

    /** A 1 x 1 GIF whose two-colour table is red, blue and whose one pixel has that index. */
    juce::MemoryBlock onePixelGif (uint8_t index)
    {
        // Three-bit codes, first bits lowest: clear (4), the index, end (5).
        const uint8_t codes = (uint8_t) (0x04 | (index << 3) | 0x40);
        // The end code 5 starts at bit 6: its lowest bit is the 0x40 above, and its highest falls
        // into the next byte as 0x01. Index 1 gives 0x04 | 0x08 | 0x40 = 0x4c. The index must stay
        // within 0 to 3, because 4 would be the clear code; 2 and 3 are valid codes but lie
        // outside the two-colour table.
        const uint8_t bytes[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff,
                                  0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, codes, 0x01, 0, 0x3b };
        return { bytes, sizeof (bytes) };
    }

    // One frame to encode. Left and top place it on the screen, while the index function gets
    // coordinates within the frame and returns an entry of the colour table.
    struct GifFrame
    {
        int left, top, width, height;
        bool interlaced;
        int transparent;   // a colour index, or NO_TRANSPARENT_COLOR
        std::function<int (int x, int y)> index;
    };

    /** A GIF89a written by giflib's encoder, with a global table of these four colours. */
    juce::MemoryBlock encodeGif (int width, int height, const std::array<juce::Colour, 4>& colours, const std::vector<GifFrame>& frames)
    {
        juce::MemoryOutputStream out;
        int error = 0;
        // The writer is a plain C callback that cannot capture, so the stream travels as UserData.
        // Returning 0 instead of the byte count tells giflib that the write failed.
        auto* gif = EGifOpen (&out, [] (GifFileType* g, const GifByteType* bytes, int count)
                              { return static_cast<juce::MemoryOutputStream*> (g->UserData)->write (bytes, (size_t) count) ? count : 0; },
                              &error);
        EXPECT_NE (gif, nullptr);
        // Must precede the screen descriptor, because giflib writes the version signature along
        // with it.
        EGifSetGifVersion (gif, true);

        GifColorType table[4];
        for (size_t i = 0; i < colours.size(); ++i)
            table[i] = { colours[i].getRed(), colours[i].getGreen(), colours[i].getBlue() };
        // The colour count given to giflib must be a power of two, which four is. The entries are
        // copied, so the local array can go.
        auto* map = GifMakeMapObject (4, table);
        EXPECT_EQ (EGifPutScreenDesc (gif, width, height, 8, 0, map), GIF_OK);
        // The encoder keeps its own copy of the map, so this one is freed here.
        GifFreeMapObject (map);

        for (const auto& frame : frames)
        {
            // A transparent colour is announced in a control extension, which applies to the image
            // that follows and so has to be written before its descriptor.
            if (frame.transparent != NO_TRANSPARENT_COLOR)
            {
                const GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, frame.transparent };
                GifByteType extension[4];
                const auto length = EGifGCBToExtension (&control, extension);
                EXPECT_EQ (EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, (int) length, extension), GIF_OK);
            }

            // With no local colour map the frame uses the global table.
            EXPECT_EQ (EGifPutImageDesc (gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr), GIF_OK);

            // An interlaced frame stores rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then the odd ones.
            std::vector<int> rows;
            // EGifPutLine stores lines in the order it gets them, so the interlacing is done here.
            // For 13 rows the four passes give 2 + 2 + 3 + 6 rows, each row once.
            for (const auto& [first, step] : frame.interlaced ? std::vector<std::pair<int, int>> { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }
                                                             : std::vector<std::pair<int, int>> { { 0, 1 } })
                for (int y = first; y < frame.height; y += step)
                    rows.push_back (y);

            std::vector<GifPixelType> line ((size_t) frame.width);
            // The index function gets the row's true position, so the picture comes out right only
            // if the decoder puts the rows back in order.
            for (const auto y : rows)
            {
                for (int x = 0; x < frame.width; ++x)
                    line[(size_t) x] = (GifPixelType) frame.index (x, y);
                EXPECT_EQ (EGifPutLine (gif, line.data(), frame.width), GIF_OK);
            }
        }

        // Closing writes the trailer and releases the encoder, so the stream is complete only
        // after this.
        EXPECT_EQ (EGifCloseFile (gif, &error), GIF_OK);
        return out.getMemoryBlock();
    }
}

// A GIF is read by giflib: its first frame lands at its place on a canvas of the screen's size,
// its transparent colour and the canvas outside it clear; a broken one is refused whole.
TEST (PictureDecoding, BrokenGifsAreRefusedAndWholeOnesKeepTheirPixels)
{
    const std::array<juce::Colour, 4> colours { juce::Colour (0xff000000), juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff2040c0) };
    // Index 0 appears at the top left corner alone, and the rest run through 1 to 3: (1, 0) gives
    // 2 and (0, 1) gives 3. Neighbours differ across and down, so a shift by one pixel or a swap
    // of adjacent rows shows.
    const auto pattern = [] (int x, int y) { return x == 0 && y == 0 ? 0 : 1 + (x + 2 * y) % 3; };
    // The first frame covers x 8 to 27 and y 6 to 18, leaving a border on all sides. The second
    // fills the whole screen with an opaque colour, so drawing it as well would spoil the checks
    // for clear pixels.
    const auto animation = encodeGif (40, 30, colours, {
        { 8, 6, 20, 13, true, 0, pattern },
        { 0, 0, 40, 30, false, NO_TRANSPARENT_COLOR, [] (int, int) { return 3; } } });

    for (const auto& decoded : { vardel::image_header::decode (animation.getData(), animation.getSize()),
                                 vardel::image_header::decodeGif (animation.getData(), animation.getSize()) })
    {
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
        EXPECT_EQ (decoded.getPixelAt (0, 0).getAlpha(), 0) << "outside the first frame";
        EXPECT_EQ (decoded.getPixelAt (39, 29).getAlpha(), 0) << "outside the first frame";
        EXPECT_EQ (decoded.getPixelAt (8, 6).getAlpha(), 0) << "the transparent colour";

        // Mismatches are counted, so that a misplaced row gives one failure instead of up to 259.
        // The corner is left out because it is transparent.
        int wrong = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 20; ++x)
                if ((x != 0 || y != 0) && decoded.getPixelAt (8 + x, 6 + y) != colours[(size_t) pattern (x, y)])
                    ++wrong;
        EXPECT_EQ (wrong, 0) << "pixels of the interlaced first frame in the wrong place or colour";
    }

    // Shows that the hand-built GIF is valid with index 1, the blue entry, so the same bytes with
    // index 3 below can fail only because of the index.
    const auto single = vardel::image_header::decode (onePixelGif (1).getData(), onePixelGif (1).getSize());
    ASSERT_TRUE (single.isValid());
    EXPECT_EQ (single.getPixelAt (0, 0), juce::Colour (0xff0000ff));

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // The early end leaves one pixel of 40 x 30 = 1200. The last case is 6 bytes of signature, 7
    // of screen descriptor and the trailer, 14 in all; its length is given because the literal
    // contains zero bytes.
    const Case broken[] {
        // The fuzzer's find: stray bytes where the first record starts. JUCE's loader read before
        // its code buffer there and made a picture of another size than the screen.
        { "a record that is none after the screen", fromBase64 ("R0lGODlhaVZCAGlWQk9SLHcBAAAAAAAAAAAA") },
        { "a colour outside its table", onePixelGif (3) },
        { "data that ends 1199 pixels early", pictures::gifEndingEarly (40, 30) },
        { "cut in its first frame", juce::MemoryBlock (animation.getData(), animation.getSize() / 3) },
        { "no frame before its end", juce::MemoryBlock ("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3b", 14) },
    };
    for (const auto& c : broken)
    {
        // The screen size is readable and acceptable in each of them, so it is the decoder that
        // has to refuse.
        ASSERT_TRUE (vardel::image_header::hasDecodableSize (c.bytes.getData(), c.bytes.getSize())) << c.name;
        EXPECT_FALSE (vardel::image_header::decode (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.name;
    }
}

// A JPEG is read by libjpeg with an error handler that jumps back out; JUCE's returned into the
// library, which ran on with broken state and overwrote its stack.
TEST (PictureDecoding, BrokenJpegsAreRefusedAndWholeOnesKeepTheirPixels)
{
    const auto small = pictures::gradient (40, 30);
    const auto whole = pictures::jpeg (small);
    for (const auto& decoded : { vardel::image_header::decode (whole.getData(), whole.getSize()), vardel::image_header::decodeJpeg (whole.getData(), whole.getSize()) })
    {
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
        // Points near two opposite corners and in the middle would show a shifted or mirrored
        // picture.
        for (const auto& at : { juce::Point<int> (3, 4), juce::Point<int> (20, 15), juce::Point<int> (36, 26) })
        {
            const auto expected = small.getPixelAt (at.x, at.y), actual = decoded.getPixelAt (at.x, at.y);
            // JPEG has no alpha, so the result must be fully opaque. The colours get a tolerance
            // of 12 because the compression is lossy.
            EXPECT_EQ (actual.getAlpha(), 255) << at.toString();
            EXPECT_NEAR (actual.getRed(), expected.getRed(), 12) << at.toString();
            EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 12) << at.toString();
            EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 12) << at.toString();
        }
    }

    // The baseline frame header (FF C0, 17 bytes for three components) and nothing after it.
    const std::string text (static_cast<const char*> (whole.getData()), whole.getSize());
    // The string was built with an explicit length, so the search goes on past zero bytes in the
    // data.
    const auto frameHeader = text.find ("\xff\xc0");
    ASSERT_NE (frameHeader, std::string::npos);
    // Two marker bytes plus the 17-byte segment make 19, so a cut here keeps the whole frame
    // header and with it the picture's size.
    const auto frameHeaderEnd = frameHeader + 19;

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // Both cuts keep the frame header: one loses the last third of the file, the other everything
    // after that header. Neither may come back as a partly filled picture.
    const Case broken[] {
        { "the fuzzer's lossless frame header and stray markers",
          fromBase64 ("/9j/x9g/AQH/xNj/////////////////UklGRkCPj4+Pj9jYAP1A/////////////QkAAAAAAAAA///////9/9j/QP9A////////"
                      "/////f/Y/0D/QP/////9/9j/QP9A///Y2AD/AED/QP/Y/0D////////9CQAAAAAA/////////////f/Y/0D/QP/////9/9j/QP9A"
                      "///9/9j/QP9A//////3/2P9A/0AAQP9A/////////////f/Y/0D/QP/////9/9j/QP9A///9/9j/QP9A//////3/2P9A/0D/QP//"
                      "/f/Y/0D/QP/////9/9j/QP9AAED/QP////////////3/2P9A/0D//////f/Y/0D/QP///f/Y/0D/AGBgAAD/QGAAAP9A") },
        { "cut in its scan", juce::MemoryBlock (whole.getData(), whole.getSize() * 2 / 3) },
        { "cut after its frame header", juce::MemoryBlock (whole.getData(), frameHeaderEnd) },
    };
    for (const auto& c : broken)
    {
        // Stops the test if the size check already refuses the bytes, since the decoder would then
        // not be put to the test.
        ASSERT_TRUE (vardel::image_header::hasDecodableSize (c.bytes.getData(), c.bytes.getSize())) << c.name;
        EXPECT_FALSE (vardel::image_header::decode (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.name;
    }
}
