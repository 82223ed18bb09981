/*
 * Turns a picture into a caption and hands the caption to the ambience generation. A file from the
 * dialog, a dropped file and base64 data from the page all meet in takeImageForPreset, which
 * checks them on the single image worker and stores the accepted path on the message thread.
 * createPresetFromImage needs that stored path; it captions the picture on the generation pool,
 * and handleImageCaptionResult passes the text to performTTP. imageTempFilePath and
 * imageTempFileExists change together, as the flag tells whether the file is a copy to be deleted.
 */
#include "editor/ambience/EditorAmbience.h"

#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "constants/KeyCatalogues.h"
#include "core/Analytics.h"
#include "core/ErrorReport.h"
#include "core/ImageHeader.h"
#include "bridge/BridgeReply.h"
#include "ml/ambience/ImageCaptioner.h"
#include "core/ImageHeader.h"
#include "ml/ambience/PromptFormatter.h"

namespace vardel
{
namespace
{
    // Counted in decimal megabytes, so that the division in imageTooLargeMessage gives exactly 5.
    constexpr juce::int64 maximumImageBytes = 5'000'000;
    using vardel::EditorAmbience;
    // Limits both the decoding and the preview, so no more pixels are unpacked than the preview
    // can show.
    constexpr int previewSide = 192;

    juce::var failure (const juce::String& code, const juce::String& message) { return makeBridgeError (code, message); }
    juce::var unsupported() { return failure (constants::bridgeErrorCodes().UNSUPPORTED_IMAGE, constants::bridgeErrorMessages().unsupportedImage); }
    juce::var tooLarge()    { return failure (constants::bridgeErrorCodes().IMAGE_TOO_LARGE, EditorAmbience::imageTooLargeMessage()); }
    juce::var unreadable()  { return failure (constants::bridgeErrorCodes().INTERNAL_ERROR, constants::bridgeErrorMessages().imageUnreadable); }

    juce::String lowerCaseExtension (const juce::String& path)
    {
        const auto dot = path.lastIndexOfChar ('.');
        // A dot counts only after the last separator of either kind: "photo.WEBP" gives ".webp",
        // while "a.b/photo" gives nothing. Without a dot and a separator both are -1, and the
        // result is empty too.
        const auto separator = std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
        return dot > separator ? path.substring (dot).toLowerCase() : juce::String();
    }

    bool isSupported (const juce::String& extension)
    {
        // The keys carry the leading dot and are lower case, which is why lowerCaseExtension
        // returns that form. An empty extension is looked up like any other.
        const auto& table = constants::keyCatalogues().imageMediaTypes;
        return table.find (extension) != table.end();
    }

    int base64Value (juce::juce_wchar c) noexcept
    {
        if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
        if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
        if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        // This covers "=" as well, so padding as the first or second character of a group is
        // refused by the caller's test for negative values.
        return -1;
    }

    /** RFC 4648 in groups of four; "=" only as a group's third or fourth character, ending its
        output. Anything else, or a cut group, is no data. */
    std::optional<juce::MemoryBlock> decodeBase64Strictly (const juce::String& text)
    {
        const auto length = text.length();
        // An empty text passes this test and decodes to an empty block, which
        // prepareDroppedImageForPreset then refuses as unreadable.
        if (length % 4 != 0)
            return std::nullopt;

        juce::MemoryOutputStream out ((size_t) (length / 4 * 3));
        auto p = text.getCharPointer();
        for (int group = 0; group < length / 4; ++group)
        {
            int values[4];
            int padding = 0;
            for (int i = 0; i < 4; ++i)
            {
                const auto c = p.getAndAdvance();
                if (c == '=' && i >= 2)
                {
                    ++padding;
                    // Zero bits fill the place of the padding, so the group can be assembled like
                    // a full one; the bytes they would make are left out below.
                    values[i] = 0;
                    continue;
                }
                if (padding > 0)
                    return std::nullopt;   // data after "=" in one group
                values[i] = base64Value (c);
                if (values[i] < 0)
                    return std::nullopt;
            }

            // Four values of 6 bits make 24 bits, or three bytes. "TWE=" gives 19, 22, 4 and 0,
            // which is 0x4D6100; with one padding character only 0x4D and 0x61 are written, the
            // text "Ma".
            const auto bits = (uint32_t) values[0] << 18 | (uint32_t) values[1] << 12 | (uint32_t) values[2] << 6 | (uint32_t) values[3];
            out.writeByte ((char) (bits >> 16));
            if (padding < 2) out.writeByte ((char) ((bits >> 8) & 0xff));
            if (padding < 1) out.writeByte ((char) (bits & 0xff));
        }
        return out.getMemoryBlock();
    }

    juce::String makePreview (const juce::Image& image)
    {
        // The scale never exceeds 1, so small pictures are not enlarged. A 384 x 96 image gets 0.5
        // and becomes 192 x 48.
        const auto scale = std::min (1.0, (double) previewSide / (double) std::max (image.getWidth(), image.getHeight()));
        // A very flat or narrow picture could round to a side of 0, as 1000 x 2 does with 0.384,
        // and an image needs at least one pixel each way.
        const auto width = std::max (1, juce::roundToInt (image.getWidth() * scale));
        const auto height = std::max (1, juce::roundToInt (image.getHeight() * scale));
        const auto preview = image.rescaled (width, height, juce::Graphics::highResamplingQuality);

        juce::MemoryOutputStream png (256);
        // A failed preview is an empty string and not an error, so the picture itself stays
        // usable.
        if (! preview.isValid() || ! juce::PNGImageFormat().writeImageToStream (preview, png))
            return {};
        return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
    }
}

juce::String EditorAmbience::imageTooLargeMessage()
{
    return "Choose an image under " + juce::String (maximumImageBytes / 1'000'000) + " MB";
}

juce::var EditorAmbience::getImageToPresetLimits()
{
    auto* data = new juce::DynamicObject();
    // The same limit and sentence that the preparation uses, so the page and the native side
    // cannot disagree about them.
    data->setProperty ("maxBytes", (juce::int64) maximumImageBytes);
    data->setProperty ("tooLargeMessage", imageTooLargeMessage());
    return makeBridgeOk (juce::var (data));
}

PreparedImageForPreset EditorAmbience::prepareImageForPreset (const juce::File& file)
{
    // The path is set from the start, so a result with an error carries it too. Callers must go by
    // the error and not by the path.
    PreparedImageForPreset result { file.getFullPathName(), {}, {} };

    const auto extension = lowerCaseExtension (file.getFullPathName());
    // The comma expression stores the error first and then yields the result that is returned.
    if (! isSupported (extension))
        return result.error = unsupported(), result;

    // A missing file counts as size 0 and ends below as unreadable. A file of exactly 5,000,000
    // bytes is still accepted.
    const auto size = file.existsAsFile() ? file.getSize() : 0;
    if (size > maximumImageBytes)
        return result.error = tooLarge(), result;

    juce::MemoryBlock bytes;
    // Reading comes after the size test, so a huge file is not pulled into memory. The loaded
    // block is tested again, because the file can change between the two steps.
    if (size == 0 || ! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        return result.error = unreadable(), result;

    // The size comes from the header before anything is decoded: a small file may unpack to
    // gigabytes. Decoded no larger than the preview, on the image worker.
    image_header::DecodeLimits limits;
    limits.maximumSide = previewSide;
    const auto image = image_header::decode (bytes.getData(), bytes.getSize(), limits);
    if (! image.isValid())
    {
        // A .webp file that is recognised as WebP, but whose dimensions cannot be read, is
        // accepted without a preview: the error stays void and the path can still be captioned.
        // Other pictures that do not decode are refused.
        const auto isWebPStub = extension == ".webp" && image_header::isWebP (bytes.getData(), bytes.getSize())
                                && ! image_header::readDimensions (bytes.getData(), bytes.getSize()).has_value();
        if (! isWebPStub)
            result.error = unreadable();
        return result;
    }

    result.preview = makePreview (image);
    return result;
}

PreparedImageForPreset EditorAmbience::prepareDroppedImageForPreset (const juce::String& base64, const juce::String& name,
                                                                     const juce::File& folder)
{
    PreparedImageForPreset result;

    // The name supplies only the extension; the copy gets a file name of its own.
    const auto extension = lowerCaseExtension (name);
    if (! isSupported (extension))
        return result.error = unsupported(), result;

    const auto bytes = decodeBase64Strictly (base64);
    if (! bytes)
        return result.error = unreadable(), result;
    // Measured on the decoded bytes, since base64 is a third longer: a text of 6,000,000
    // characters holds at most 4,500,000 bytes and passes.
    if ((juce::int64) bytes->getSize() > maximumImageBytes)
        return result.error = tooLarge(), result;

    // The per-user temporary folder (mode 0700), so no other user reads or swaps the copy.
    const auto file = folder.getNonexistentChildFile ("vardel_image_to_preset", extension, false);
    if (bytes->getSize() == 0 || ! folder.createDirectory() || ! file.replaceWithData (bytes->getData(), bytes->getSize()))
        return result.error = unreadable(), result;

    // The copy goes through the same checks as a chosen file. It is deleted here on failure, so
    // only a usable result leaves a file for the caller to manage.
    result = prepareImageForPreset (file);
    if (! result.error.isVoid())
        file.deleteFile();
    return result;
}

void EditorAmbience::openImageForPreset()
{
    juce::StringArray patterns;
    // The filter is built from the table that isSupported consults, so the dialog offers what the
    // preparation accepts. An entry ".webp" becomes "*.webp".
    for (const auto& [extension, mediaType] : constants::keyCatalogues().imageMediaTypes)
        patterns.add ("*" + extension);

    const auto pictures = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    const auto folder = pictures.isDirectory() ? pictures : juce::File();

    // The dialog may close after the editor is gone, hence the weak reference.
    const auto chosen = [safe = juce::WeakReference<EditorAmbience> (this)] (const juce::File& file)
    {
        auto* self = safe.get();
        if (self == nullptr)
            return;

        // Cancelling yields a file that does not exist. The page still gets an answer, a success
        // without data, and the image held so far stays.
        if (file.existsAsFile())
            self->takeImageForPreset ([file] { return prepareImageForPreset (file); }, false, file.getFileName());
        else
            self->send ("imageForPresetTaken", makeBridgeOk ({}));
    };

    if (chooseFile)
    {
        chooseFile ("Choose an image to create a preset from", folder, patterns.joinIntoString (";"), chosen);
        return;
    }

    imageDialog.launchForFile (alertOwner, "Choose an image to create a preset from", folder, patterns.joinIntoString (";"),
                               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, chosen);
}

void EditorAmbience::offerDroppedFiles (const juce::StringArray& files, juce::Point<int> position)
{
    // A new drop replaces an offer that was not taken. Only the place is sent to the page; the
    // paths stay here.
    offeredDrop = files;

    auto* detail = new juce::DynamicObject();
    detail->setProperty ("x", position.x);
    detail->setProperty ("y", position.y);
    send ("filesDropped", juce::var (detail));
}

void EditorAmbience::takeDroppedImageForPreset()
{
    // With nothing on offer the index yields an empty string, which is not an absolute path, so
    // the call ends without an event.
    const auto path = offeredDrop[0];
    // Cleared before the test, so an offer can be taken only once and its other files are
    // forgotten.
    offeredDrop.clear();
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    takeImageForPreset ([file] { return prepareImageForPreset (file); }, false, file.getFileName());
}

void EditorAmbience::loadDroppedImageForPreset (const juce::Array<juce::var>& arguments)
{
    if (arguments.size() < 2)
    {
        send ("imageForPresetTaken", makeBridgeError (constants::bridgeErrorCodes().MISSING_ARGUMENT,
                                                      constants::bridgeErrorMessages().expectedImage));
        return;
    }

    const auto data = arguments.getReference (0).toString();
    // Removes separators and other characters that are not allowed in a file name, since this text
    // comes from the page and is used for the extension and the display name.
    const auto name = juce::File::createLegalFileName (arguments.getReference (1).toString());
    // Data, name and folder are copied into the job, so the worker reads neither the argument
    // array nor a member that may change.
    const auto folder = temporaryFolder;
    takeImageForPreset ([data, name, folder] { return prepareDroppedImageForPreset (data, name, folder); }, true, name);
}

void EditorAmbience::takeImageForPreset (std::function<PreparedImageForPreset()> prepare, bool temporary, const juce::String& displayName)
{
    // imageJobs has one thread, so preparations run in order and the picture taken last is also
    // the last to be stored.
    imageJobs.addJob ([safe = juce::WeakReference<EditorAmbience> (this), prepare = std::move (prepare), temporary, displayName]
    {
        const auto prepared = prepare();

        juce::MessageManager::callAsync ([safe, prepared, temporary, displayName]
        {
            auto* self = safe.get();
            const auto usable = prepared.error.isVoid();
            if (self == nullptr)
            {
                // With the editor gone nobody else knows of the copy, so it is deleted here. A
                // file of the user's own is left in place.
                if (temporary && usable)
                    juce::File (prepared.path).deleteFile();
                return;
            }

            // A refused picture changes nothing: the one accepted before it remains stored and can
            // still be used.
            if (! usable)
            {
                self->send ("imageForPresetTaken", prepared.error);
                return;
            }

            // The old copy goes before the new path is stored, because discardImageForPreset works
            // on the members. With an equal path it would delete the very file that was just
            // prepared.
            if (self->imageTempFilePath != prepared.path)
                self->discardImageForPreset();
            self->imageTempFilePath = prepared.path;
            // False for a chosen or dropped file, so that discarding it later forgets the path and
            // leaves the user's file alone.
            self->imageTempFileExists = temporary;

            auto* data = new juce::DynamicObject();
            data->setProperty ("name", displayName);
            data->setProperty ("preview", prepared.preview);
            self->send ("imageForPresetTaken", makeBridgeOk (juce::var (data)));
        });
    });
}

void EditorAmbience::discardImageForPreset()
{
    if (imageTempFileExists && imageTempFilePath.isNotEmpty())
        juce::File (imageTempFilePath).deleteFile();
    // Both members are reset together, so a second call finds nothing to delete.
    imageTempFilePath = {};
    imageTempFileExists = false;
}

bool EditorAmbience::waitForImageJobs (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // A job has ended once it has posted its message, so the stored path and the event may still
    // be outstanding when this returns true.
    while (imageJobs.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

bool EditorAmbience::createPresetFromImage (bool factoryContentInstalled)
{
    // The file is looked for again, since it may have been moved or deleted after it was accepted.
    // This refusal shows no pop-up; the caller only sends the finished event.
    if (imageTempFilePath.isEmpty() || ! juce::File (imageTempFilePath).existsAsFile())
        return false;

    if (isLanguageModelKeyRevoked() || isLanguageModelUnavailable())
        return false;

    if (! factoryContentInstalled)
    {
        reportT2PFailure ("Missing Factory Assets", 5, {}, {});
        showMissingFactoryAssetsPopUp();
        return false;
    }

    // The model is checked before captioning, so no request is sent for a caption that could not
    // be used. performTTP checks again later, because it has other callers.
    if (! checkAmbienceModelReady ({}))
        return false;

    const auto key = getLanguageModelKey ? getLanguageModelKey() : std::nullopt;
    // The caption takes a number of its own and performTTP raises it once more, so a cancel works
    // in both stages: it makes the caption stale or, later, the plan.
    const auto generation = ++asyncGeneration;

    // Path, key and service are copied on the message thread, so the job is unaffected when
    // another picture is taken meanwhile.
    generationPool.addJob ([safe = juce::WeakReference<EditorAmbience> (this), path = imageTempFilePath, key,
                            service = captionService, generation]
    {
        ml::CaptionResult result;
        try
        {
            ml::ImageCaptioner captioner;
            captioner.systemPrompt = ml::PromptFormatter::loadResource (ml::ImageCaptioner::systemPromptResourceName);
            captioner.userPrompt = ml::PromptFormatter::loadResource (ml::ImageCaptioner::userPromptResourceName);
            captioner.encryptedApiKey = key.value_or (juce::String());
            captioner.model = ml::languageModelId;
            captioner.service = service;
            result = captioner.captionImage (juce::File (path));
        }
        catch (const std::exception& e)
        {
            // An exception becomes an ordinary failed result. If it left the job here, no message
            // would be posted and the request would never be finished.
            result = { false, {}, juce::String::fromUTF8 (e.what()) };
        }

        juce::MessageManager::callAsync ([safe, generation, result]
        {
            if (auto* self = safe.get(); self != nullptr && self->asyncGeneration == generation)
                self->handleImageCaptionResult (result);
        });
    });
    return true;
}

void EditorAmbience::handleImageCaptionResult (const ml::CaptionResult& result)
{
    if (result.success)
    {
        // A caption of 300 characters is cut to its first 256. The shortened text is what is
        // logged and also what the generation gets.
        const auto caption = result.caption.substring (0, maximumCaptionLength);

        juce::StringPairArray properties;
        properties.set ("Success", "true");
        properties.set ("Caption", caption);
        logAnalyticsEvent (generateImageCaptionEvent, properties);

        // When a generation is queued, its callback sends the finished event; only a refusal has
        // to be closed here.
        if (! performTTP (caption))
            sendAmbienceGenerationFinished();
        return;
    }

    ErrorReport report;
    report.level = ErrorReport::Level::error;
    report.logger = "editor.captionImage";
    report.message = "ImageCaptionFailed";
    // The service's own text goes into the report, while the pop-up below shows a general
    // sentence.
    report.contexts["image_caption_result"]["error_message"] = result.error;
    ErrorReport::capture (std::move (report));

    juce::StringPairArray properties;
    properties.set ("Success", "false");
    logAnalyticsEvent (generateImageCaptionEvent, properties);

    show (warningBox ("Something went wrong",
                      "The AI Ambience Generator was unable to create a preset from this image. Please try again with another image.")
              .withButton ("OK"),
          464, 190, nullptr);
    // Sent without waiting for the box to be closed, as the box is asynchronous.
    sendAmbienceGenerationFinished();
}
}
