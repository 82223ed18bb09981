/*
 * Checks how the editor takes a picture, makes a small PNG preview of it and has it captioned to
 * create a preset. A picture comes as base64 text, as a file from the chooser, or as dropped files
 * that are held until the page asks for them. The answer is an imageForPresetTaken event with data
 * or an error code, and createPresetFromImage then works on the picture taken last. Base64 data
 * goes into a temporary file that the editor owns and deletes, while chosen and dropped files stay
 * untouched. Many answers arrive later, so tests wait for the number of these events to grow.
 */
#include "editor/ambience/EditorAmbienceFixture.h"
#include "core/ImageHeader.h"
#include "support/HostilePictures.h"
#include "support/PictureFixtures.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
    // A reply without an error gives an empty string, because a JUCE var that is no object yields
    // a void var for any property.
    juce::String codeOf (const juce::var& reply) { return reply["error"]["code"].toString(); }

    // Reads the size from the PNG inside the data URI. Another prefix gives nullopt, which
    // separates a missing preview from one of the wrong size.
    std::optional<juce::Rectangle<int>> previewSize (const juce::String& preview)
    {
        const juce::String prefix ("data:image/png;base64,");
        if (! preview.startsWith (prefix))
            return std::nullopt;
        juce::MemoryOutputStream bytes;
        juce::Base64::convertFromBase64 (bytes, preview.substring (prefix.length()));
        return pictures::pngSize (bytes.getMemoryBlock());
    }

    juce::String base64Of (const juce::MemoryBlock& bytes) { return juce::Base64::toBase64 (bytes.getData(), bytes.getSize()); }

    struct ImageFixture : EditorAmbienceFixture
    {
        // Only names the place; write creates it. The rig belongs to the base class, so it exists
        // before this initialiser runs.
        juce::File folder = rig.root.getRoot().getChildFile ("pictures");

        juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
        {
            folder.createDirectory();
            const auto file = folder.getChildFile (name);
            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }

        /** The replies of "imageForPresetTaken", in order. */
        std::vector<juce::var> taken() const
        {
            std::vector<juce::var> replies;
            for (const auto& [event, detail] : events)
                if (event == "imageForPresetTaken")
                    replies.push_back (detail);
            return replies;
        }

        // Waits until there is one more reply than before the call and returns the last one. If
        // the wait runs out, that is the previous reply, or a void var if there was none. Since
        // taken reads events, clearing events resets this count as well.
        juce::var drop (const juce::String& data, const juce::String& name)
        {
            const auto before = taken().size();
            call ("loadDroppedImageForPreset", { data, name });
            runUntil ([&] { return taken().size() > before; });
            return taken().empty() ? juce::var() : taken().back();
        }
    };
}

TEST_F (ImageFixture, SizeAndTypeChecks)
{
    // The limit is 5000000 bytes and includes that value. A file of exactly this size goes on to
    // decoding and fails there with another code, while one byte more is refused for its size.
    struct Case { const char* name; juce::int64 bytes; const char* code; };
    for (const auto& c : { Case { "exact.png", 5000000, "INTERNAL_ERROR" },   // passes the size test, is no picture
                           Case { "over.png", 5000001, "IMAGE_TOO_LARGE" },
                           Case { "empty.png", 0, "INTERNAL_ERROR" },
                           Case { "scan.tiff", 10, "UNSUPPORTED_IMAGE" } })
    {
        const auto file = folder.getChildFile (c.name);
        makeSparseFile (file, c.bytes);
        const auto prepared = EditorAmbience::prepareImageForPreset (file);
        EXPECT_EQ (codeOf (prepared.error), c.code) << c.name;
        EXPECT_EQ (prepared.path, file.getFullPathName());
    }

    const auto tiff = EditorAmbience::prepareImageForPreset (folder.getChildFile ("scan.tiff"));
    EXPECT_EQ (tiff.error["error"]["message"], "Choose a GIF, JPEG, PNG or WEBP image");
    const auto large = EditorAmbience::prepareImageForPreset (folder.getChildFile ("over.png"));
    EXPECT_EQ (large.error["error"]["message"], "Choose an image under 5 MB");

    // The page gets the same limit and the same sentence that a refusal carries, so the two have
    // to change together.
    const auto limits = call ("getImageToPresetLimits");
    EXPECT_EQ (limits["data"]["maxBytes"], juce::var ((juce::int64) 5000000));
    EXPECT_EQ (limits["data"]["tooLargeMessage"], "Choose an image under 5 MB");
}

TEST_F (ImageFixture, PreviewsAndTheWebPStub)
{
    // Width and height are those of the preview, whose longer side is at most 192. 4000 x 3000 is
    // scaled by 0.048 to 192 x 144, and 100 x 50 is not enlarged. For 10000 x 20 the height would
    // come to 0.38 and is kept at 1.
    struct Case { const char* name; juce::MemoryBlock bytes; int width, height; };
    const std::vector<Case> cases {
        { "wide.jpg", pictures::jpeg (pictures::gradient (4000, 3000)), 192, 144 },
        { "small.png", pictures::png (pictures::gradient (100, 50)), 100, 50 },
        { "strip.png", pictures::png (pictures::gradient (10000, 20)), 192, 1 },
        { "real.webp", pictures::webp (pictures::gradient (300, 150)), 192, 96 },
    };
    for (const auto& c : cases)
    {
        const auto prepared = EditorAmbience::prepareImageForPreset (write (c.name, c.bytes));
        EXPECT_TRUE (prepared.error.isVoid()) << c.name << " " << juce::JSON::toString (prepared.error);
        const auto size = previewSize (prepared.preview);
        ASSERT_TRUE (size.has_value()) << c.name;
        EXPECT_EQ (size->getWidth(), c.width) << c.name;
        EXPECT_EQ (size->getHeight(), c.height) << c.name;
    }

    // RIFF....WEBP that no decoder reads is taken with no preview; a broken PNG is not.
    const auto stub = EditorAmbience::prepareImageForPreset (write ("STUB.WEBP", juce::MemoryBlock ("RIFF\x10\0\0\0WEBPVP8 junk", 20)));
    // The block was given its length of 20 because its zero bytes would end a C string early. The
    // extension in capitals also shows that the type check ignores case.
    EXPECT_TRUE (stub.error.isVoid());
    EXPECT_TRUE (stub.preview.isEmpty());
    EXPECT_EQ (codeOf (EditorAmbience::prepareImageForPreset (write ("broken.png", juce::MemoryBlock ("\x89PNG broken", 11))).error),
               "INTERNAL_ERROR");
    // A header that promises more than 50 megapixels is never decoded.
    EXPECT_EQ (codeOf (EditorAmbience::prepareImageForPreset (write ("bomb.png", pictures::zeroPng (8000, 7000))).error),
               "INTERNAL_ERROR");
}

TEST_F (ImageFixture, HostilePicturesAreRefusedOnTheImageWorkerInUnderASecond)
{
    using namespace hostile_pictures;
    struct Case { const char* name; juce::MemoryBlock bytes; int side; };   // side 0: refused
    // The names all have an accepted extension, so the contents decide. Some cases sit close to a
    // limit: 7071 x 7071 is 49999041 pixels, just under 50 million, and is taken, while
    // many-frames.webp has one frame more than maximumWebPFrames and is refused.
    const std::vector<Case> cases {
        { "use-loop.png", svgUseLoop(), 0 },
        { "nested-groups.png", svgNestedGroups (100000), 0 },
        { "image-of-cut-png.png", svgImageOfCutPng(), 0 },
        { "big-image.png", svgBigImage(), 0 },
        { "many-scans.jpg", progressiveJpeg (64, 190), 0 },
        { "huge-canvas.webp", webpAnimation (16384, 16384, 1), 0 },
        { "many-frames.webp", webpAnimation (16, 16, vardel::image_header::maximumWebPFrames + 1), 0 },
        { "cut.png", cutPng(), 0 },
        { "canvas-7071.webp", webpAnimation (7071, 7071, 2), 192 },
        { "ten-scans.jpg", simpleProgressiveJpeg (400), 192 },
    };

    for (const auto& c : cases)
    {
        const auto before = taken().size();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call ("loadDroppedImageForPreset", { base64Of (c.bytes), c.name });
        EXPECT_EQ (taken().size(), before) << c.name << ": answered later, from the image worker";

        // The wait allows 5000 ms although the limit is 1000, so a slow answer fails on the time
        // check below and a missing one fails here.
        ASSERT_TRUE (runUntil ([&] { return taken().size() > before; }, 5000)) << c.name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << c.name;

        const auto reply = taken().back();
        if (c.side == 0)
        {
            EXPECT_EQ (codeOf (reply), "INTERNAL_ERROR") << c.name;
            continue;
        }
        const auto size = previewSize (reply["data"]["preview"].toString());
        ASSERT_TRUE (size.has_value()) << c.name;
        EXPECT_EQ (std::max (size->getWidth(), size->getHeight()), c.side) << c.name;
    }

    // A refused drop keeps no copy; the last taken one is the only file left.
    EXPECT_EQ (ambience->temporaryFolder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (ImageFixture, DroppedDataIsStrictBase64AndOneTemporaryFileStays)
{
    const auto png = pictures::png (pictures::gradient (64, 32));
    const auto data = base64Of (png);

    // A line break inside the text, a missing last character and empty text are each refused as
    // bad data, while a wrong extension has its own code.
    EXPECT_EQ (codeOf (drop (data.substring (0, 40) + "\n" + data.substring (40), "scene.png")), "INTERNAL_ERROR");
    EXPECT_EQ (codeOf (drop (data.dropLastCharacters (1), "scene.png")), "INTERNAL_ERROR");
    EXPECT_EQ (codeOf (drop ({}, "scene.png")), "INTERNAL_ERROR");
    EXPECT_EQ (codeOf (drop (data, "scene.bmp")), "UNSUPPORTED_IMAGE");

    const auto first = drop (data, "scene.png");
    EXPECT_EQ (first["data"]["name"], "scene.png");
    EXPECT_TRUE (first["data"]["preview"].toString().startsWith ("data:image/png;base64,"));
    // Kept now because the next drop changes imageTempFilePath and deletes this file.
    const auto firstPath = ambience->imageTempFilePath;
    EXPECT_TRUE (juce::File (firstPath).existsAsFile());

    drop (data, "scene:again.png");
    EXPECT_EQ (taken().back()["data"]["name"], "sceneagain.png");
    EXPECT_FALSE (juce::File (firstPath).existsAsFile());
    EXPECT_TRUE (juce::File (ambience->imageTempFilePath).existsAsFile());
    EXPECT_EQ (ambience->temporaryFolder.findChildFiles (juce::File::findFiles, false).size(), 1);

    call ("loadDroppedImageForPreset", { data });
    // A call with too few arguments is answered before it returns, so nothing has to be waited
    // for.
    EXPECT_EQ (codeOf (taken().back()), "MISSING_ARGUMENT");

    // The editor closing discards its copy.
    const auto last = ambience->imageTempFilePath;
    ambience.reset();
    EXPECT_FALSE (juce::File (last).existsAsFile());
}

TEST_F (ImageFixture, ACaptionBecomesTheDescription)
{
    const auto caption = std::string (300, 'r');
    // Both requests use the same route, and only the caption request has "image" in quotes in its
    // body. The caption is captured by copy because the service, a part of the fixture, outlives
    // the locals of this test.
    rig.service.route ("POST", "/v1/messages", [caption] (const FakeWebService::Received& request)
    {
        const auto isCaption = request.body.find ("\"image\"") != std::string::npos;
        return FakeWebService::Reply::json (200, serviceEnvelope (isCaption ? R"({"caption": ")" + caption + R"("})"
            : R"({"labels": ["rain", "wind", "traffic", "birds"],
                  "assets": ["rain general, rain", "wind general, wind", "ambience urban, traffic", "ambience birdsong, birds"]})"));
    });

    EXPECT_TRUE (call ("createPresetFromImage").isUndefined());
    EXPECT_EQ (eventNames(), std::string ("aagGenerationFinished"));   // nothing taken yet
    // Without this the finish event of the first call would still be counted, and the wait below
    // would end at once.
    events.clear();

    drop (base64Of (pictures::png (pictures::gradient (64, 32))), "street.png");
    call ("createPresetFromImage");
    ASSERT_TRUE (runUntil ([this] { return count ("aagGenerationFinished") == 1; }));

    ASSERT_EQ (loaded.size(), 1u);
    const auto captions = analytics.getEvents();
    ASSERT_GE (captions.size(), 2u);
    EXPECT_EQ (captions[0].name, "Generate Image Caption");
    EXPECT_EQ (captions[0].parameters["Success"], "true");
    // The caption of 300 characters is cut to 256, and the query logged after it has the same
    // length.
    EXPECT_EQ (captions[0].parameters["Caption"].length(), 256);
    EXPECT_EQ (captions[1].parameters["Query"].length(), 256);

    // The picture went first, the plan request with the cut caption after it.
    const auto requests = rig.service.receivedAt ("/v1/messages");
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_NE (requests[0].body.find ("image/png"), std::string::npos);
}

TEST_F (ImageFixture, AFailedCaptionIsReportedAndShown)
{
    // The request itself succeeds with status 200; the word in place of the caption marks the
    // failure. It must not be used as a description, or a preset would be generated from it.
    rig.service.route ("POST", "/v1/messages", FakeWebService::Reply::json (200, serviceEnvelope (R"({"caption": "UNSUITABLE_IMAGE"})")));
    drop (base64Of (pictures::png (pictures::gradient (64, 32))), "wall.png");
    call ("createPresetFromImage");
    ASSERT_TRUE (runUntil ([this] { return count ("aagGenerationFinished") == 1; }));

    EXPECT_TRUE (loaded.empty());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].options.getMessage(),
               "The AI Ambience Generator was unable to create a preset from this image. Please try again with another image.");
    EXPECT_EQ (boxes[0].width, 464);
    EXPECT_EQ (boxes[0].height, 190);

    const auto reported = takeReports();
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].logger, "editor.captionImage");
    EXPECT_EQ (reported[0].message, "ImageCaptionFailed");
    EXPECT_EQ (reported[0].contexts.at ("image_caption_result").at ("error_message"), "Unsuitable image detected");

    const auto logged = analytics.getEvents();
    ASSERT_EQ (logged.size(), 1u);
    // A failure logs Success alone, with no Caption beside it.
    EXPECT_EQ (logged[0].parameters.size(), 1);
    EXPECT_EQ (logged[0].parameters["Success"], "false");
}

TEST_F (ImageFixture, WithoutADeliveredKeyTheBoxNamesTheLanguageModelService)
{
    // Taking a picture needs no key. The key matters only once createPresetFromImage is called,
    // which then ends before any request is sent.
    deliveredKey = juce::String();
    drop (base64Of (pictures::png (pictures::gradient (64, 32))), "street.png");
    call ("createPresetFromImage");
    ASSERT_TRUE (runUntil ([this] { return count ("aagGenerationFinished") == 1; }));

    EXPECT_TRUE (loaded.empty());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_TRUE (boxes[0].options.getMessage().startsWith ("The AI Ambience Generator needs the language-model service"));
    EXPECT_FALSE (boxes[0].options.getMessage().containsIgnoreCase ("reinstall"));
    EXPECT_TRUE (rig.service.receivedAt ("/v1/messages").empty());
    EXPECT_TRUE (takeReports().empty());
}

TEST_F (ImageFixture, ChoosingAFileAndCancellingLater)
{
    const auto file = write ("chosen.png", pictures::png (pictures::gradient (64, 32)));
    juce::String patterns, title;
    std::function<void (const juce::File&)> chosen;
    // Takes the place of the file chooser and keeps the callback, so the test can answer for the
    // user when it likes. The callback is empty until openImageForPreset has run.
    ambience->chooseFile = [&] (const juce::String& t, const juce::File&, const juce::String& p, std::function<void (const juce::File&)> c)
    {
        title = t;
        patterns = p;
        chosen = std::move (c);
    };

    EXPECT_TRUE (call ("openImageForPreset").isUndefined());
    EXPECT_EQ (title, "Choose an image to create a preset from");
    EXPECT_EQ (patterns, "*.gif;*.jpeg;*.jpg;*.png;*.webp");
    chosen (file);
    ASSERT_TRUE (runUntil ([this] { return taken().size() == 1; }));
    EXPECT_EQ (taken()[0]["data"]["name"], "chosen.png");

    call ("openImageForPreset");
    // An empty File stands for a cancelled chooser. The reply comes at once, with ok true and no
    // data, and the picture taken earlier stays the current one.
    chosen (juce::File());
    ASSERT_EQ (taken().size(), 2u);
    EXPECT_TRUE ((bool) taken()[1]["ok"]);
    EXPECT_TRUE (taken()[1]["data"].isVoid() || taken()[1]["data"].isUndefined() || taken()[1]["data"] == juce::var());
    EXPECT_EQ (ambience->imageTempFilePath, file.getFullPathName());
    // False means that the path is the user's own file and not a temporary copy, so destroying the
    // ambience leaves it on disk.
    EXPECT_FALSE (ambience->imageTempFileExists);

    ambience.reset();
    EXPECT_TRUE (file.existsAsFile());   // a chosen file is never deleted
}

TEST_F (ImageFixture, FilesDroppedOnThePageAreTakenOnlyWhenThePageAsksAndOnlyOnce)
{
    const auto file = write ("dropped scene #1.png", pictures::png (pictures::gradient (64, 32)));
    const auto other = write ("second.png", pictures::png (pictures::gradient (32, 32)));

    // Nothing held: the page's ask takes nothing.
    call ("takeDroppedImageForPreset");
    EXPECT_EQ (count ("imageForPresetTaken"), 0);

    // Two files are offered, but a take uses only the first.
    ambience->offerDroppedFiles ({ file.getFullPathName(), other.getFullPathName() }, { 120, 64 });
    ASSERT_EQ (count ("filesDropped"), 1);
    // This refers to an element of events, so it is read before the next call can add another one.
    const auto& offer = events.back().second;
    EXPECT_EQ ((int) offer["x"], 120);
    EXPECT_EQ ((int) offer["y"], 64);
    EXPECT_FALSE (juce::JSON::toString (offer).contains ("dropped scene"));   // the page is told no path
    EXPECT_EQ (count ("imageForPresetTaken"), 0);                              // nor is anything taken unasked

    EXPECT_TRUE (call ("takeDroppedImageForPreset").isUndefined());
    ASSERT_TRUE (runUntil ([this] { return taken().size() == 1; }));
    EXPECT_EQ (taken()[0]["data"]["name"], "dropped scene #1.png");
    const auto size = previewSize (taken()[0]["data"]["preview"].toString());
    ASSERT_TRUE (size.has_value());
    EXPECT_EQ (size->getWidth(), 64);
    EXPECT_EQ (size->getHeight(), 32);
    EXPECT_EQ (ambience->imageTempFilePath, file.getFullPathName());
    EXPECT_FALSE (ambience->imageTempFileExists);   // the user's file, as a chosen one

    // One drop, one take: asking again takes neither the first file nor the second.
    call ("takeDroppedImageForPreset");
    // Gives an unwanted reply 300 ms to arrive. The first take has used up the whole offer,
    // including the second file.
    EXPECT_FALSE (runUntil ([this] { return taken().size() > 1; }, 300));

    // What the chooser refuses, a drop is refused alike; a path that is not absolute is never read.
    ambience->offerDroppedFiles ({ write ("notes.txt", juce::MemoryBlock ("text", 4)).getFullPathName() }, { 1, 1 });
    call ("takeDroppedImageForPreset");
    ASSERT_TRUE (runUntil ([this] { return taken().size() == 2; }));
    EXPECT_EQ (codeOf (taken()[1]), "UNSUPPORTED_IMAGE");
    // A relative path gets no reply at all, unlike notes.txt, which is answered with an error
    // code.
    ambience->offerDroppedFiles ({ "pictures/second.png" }, { 1, 1 });
    call ("takeDroppedImageForPreset");
    EXPECT_FALSE (runUntil ([this] { return taken().size() > 2; }, 300));

    ambience.reset();
    EXPECT_TRUE (file.existsAsFile());   // a dropped file is never deleted
}
