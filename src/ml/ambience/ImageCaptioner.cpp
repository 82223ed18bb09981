/*
 * Turns a picture file into a caption through one blocking exchange with the language model
 * service. captionImage runs the steps in order: check type and size, load, shrink if needed,
 * build the request, send it and read the answer. Each step reports an error text, empty on
 * success, and the first one that is not empty ends the run as a failed CaptionResult.
 */
#include "ml/ambience/ImageCaptioner.h"

#include "constants/KeyCatalogues.h"
#include "core/ImageHeader.h"
#include "ml/ambience/PromptFormatter.h"

#include <map>

namespace vardel::ml
{
namespace
{
    // The dot must come after the last separator, so a dot in a folder name is not taken for an
    // extension. The result keeps its dot and is in lower case, as the media-type lookup needs;
    // without an extension it is empty.
    juce::String extensionOf (const juce::String& path)
    {
        const auto dot = path.lastIndexOfChar ('.');
        const auto separator = std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
        return dot > separator ? path.substring (dot).toLowerCase() : juce::String();
    }

    // Error names by HTTP status, for answers other than 200; sendRequest words any status not
    // listed here itself.
    const std::map<int, const char*>& serviceErrorTypes()
    {
        static const std::map<int, const char*> types {
            { 400, "invalid_request_error" }, { 401, "authentication_error" }, { 403, "permission_error" },
            { 404, "not_found_error" }, { 413, "request_too_large" }, { 429, "rate_limit_error" },
            { 500, "api_error" }, { 529, "overloaded_error" },
        };
        return types;
    }

    CaptionResult failure (const juce::String& error) { return { false, {}, error }; }
}

bool isSupportedImageExtension (const juce::String& extension)
{
    const auto& table = constants::keyCatalogues().imageMediaTypes;
    return table.find (extension.toLowerCase()) != table.end();
}

// Obliges the model to answer with an object holding just a "caption" string, the shape readAnswer
// parses.
const juce::String& ImageCaptioner::outputSchema()
{
    static const juce::String schema = R"({
    "type": "object",
    "properties": {
        "caption": { "type": "string" }
    },
    "required": ["caption"],
    "additionalProperties": false
})";
    return schema;
}

juce::String ImageCaptioner::validateImage (const juce::File& file, juce::String& mediaType, juce::int64& size)
{
    const auto& table = constants::keyCatalogues().imageMediaTypes;
    const auto found = table.find (extensionOf (file.getFullPathName()));
    if (found == table.end())
        return "Unsupported media type";

    mediaType = found->second;
    // A missing file has size 0 and passes here; captionImage reports it when loading.
    size = file.getSize();
    if (size > maximumBytes)
        return "Image exceeds maximum size (max " + juce::String (maximumBytes / 1'000'000) + "MB)";
    return {};
}

// Both arguments are inputs as well as outputs: they change together, and only once the PNG is
// complete, so an early return leaves the original bytes with their own type.
juce::String ImageCaptioner::prepareImageBytes (juce::MemoryBlock& bytes, juce::String& mediaType)
{
    // Undecodable pictures (and any whose header promises too many pixels) go as their bytes.
    const auto image = image_header::decode (bytes.getData(), bytes.getSize());
    if (! image.isValid())
        return {};

    const auto longer = std::max (image.getWidth(), image.getHeight());
    if (longer <= maximumSide)
        return {};

    // One factor for both sides keeps the proportions: 2560 by 1440 gives 0.5 and so 1280 by 720.
    const auto factor = (float) maximumSide / (float) longer;
    const auto width = (int) ((float) image.getWidth() * factor);
    const auto height = (int) ((float) image.getHeight() * factor);
    if (width == image.getWidth() && height == image.getHeight())
        return {};

    // The casts round down, so a very thin picture can lose a side: 2560 by 1 becomes 1280 by 0,
    // which ends as a resize failure.
    const auto shrunk = width > 0 && height > 0 ? image.rescaled (width, height, juce::Graphics::highResamplingQuality) : juce::Image();
    if (! shrunk.isValid())
        return "Image resize failed: Image resize operation failed";

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (shrunk, png))
        return "Image resize failed: Image resize operation failed";

    bytes = png.getMemoryBlock();
    mediaType = "image/png";
    return {};
}

CaptionResult ImageCaptioner::captionImage (const juce::File& file) const
{
    juce::String mediaType;
    juce::int64 size = 0;
    if (const auto error = validateImage (file, mediaType, size); error.isNotEmpty())
        return failure ("Image validation failed: " + error);

    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return failure ("Loading image data failed");

    if (const auto error = prepareImageBytes (bytes, mediaType); error.isNotEmpty())
        return failure (error);

    // Uses the type prepareImageBytes may have replaced, since the declared type has to match the
    // bytes sent.
    const auto body = buildRequestBody (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()), mediaType);

    juce::String responseText;
    if (const auto error = sendRequest (body, responseText); error.isNotEmpty())
        return failure ("API request failed: " + error);

    return readAnswer (responseText);
}

// The answer is JSON twice over: the envelope's first content block carries a text that is itself
// the JSON object asked for by the schema.
CaptionResult ImageCaptioner::readAnswer (const juce::String& responseText)
{
    juce::var answer;
    juce::String parseError;
    if (! parseServiceJson (responseText, answer, parseError))
        return failure ("Parse API response failed: " + parseError);
    if (answer.isVoid())
        return failure ("Returned data is void");

    const auto* content = answer["content"].getArray();
    const auto text = content != nullptr && ! content->isEmpty() ? content->getReference (0)["text"].toString() : juce::String();

    juce::var structured;
    if (! parseServiceJson (text, structured, parseError))
        return failure ("Failed to parse structured output: " + parseError);

    const auto caption = structured["caption"].toString();
    if (caption.isEmpty())
        return failure ("Caption field is empty in structured output");
    // This marker may stand anywhere in the caption; the model's refusal arrives as an ordinary,
    // well-formed answer.
    if (caption.contains ("UNSUITABLE_IMAGE"))
        return failure ("Unsuitable image detected");

    return { true, caption, {} };
}

juce::String ImageCaptioner::buildRequestBody (const juce::String& imageData, const juce::String& mediaType) const
{
    ImageCaptionRequest request;
    request.model = model;
    request.systemPrompt = systemPrompt;
    request.userInput = userPrompt;
    request.imageData = imageData;
    request.mediaType = mediaType;
    request.maxTokens = 1024;
    request.temperature = 0.0f;
    request.outputSchema = outputSchema();
    return PromptFormatter::formatImageRequest (request);
}

// Drops the reason for a failure. It uses decryptDeliveredKey because the free decryptApiKey
// reports failures by throwing.
juce::String ImageCaptioner::decryptApiKey() const
{
    return decryptDeliveredKey (encryptedApiKey, service.keyDecryptionKey).key;
}

juce::String ImageCaptioner::sendRequest (const juce::String& body, juce::String& responseText) const
{
    const auto key = decryptApiKey();
    if (key.isEmpty())
        return "Failed to decrypt API key";

    const auto response = postMessage (service, key, body);
    if (response.connected && response.statusCode == 200)
    {
        responseText = response.body;
        return {};
    }

    const auto& types = serviceErrorTypes();
    if (const auto found = types.find (response.statusCode); found != types.end())
        return found->second;
    // Also covers exchanges that broke off: with no status received this reads "0 - Unknown
    // error", and an answer cut short after a 200 gives "200 - Unknown error".
    return juce::String (response.statusCode) + " - Unknown error";
}
}
