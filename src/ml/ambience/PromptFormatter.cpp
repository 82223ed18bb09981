/*
 * Builds the JSON bodies for the language-model service by putting values into fixed text
 * templates, and turns built-in resources into text. A request goes through bodyTemplate, which
 * joins the template's parts, and then through one fill call for each placeholder. Prompts and
 * user text pass through escapeJsonString before they enter a body. The other values go in as
 * given and no JSON library checks the result, so they must already be valid at their place.
 */
#include "ml/ambience/PromptFormatter.h"

#include <locale>
#include <sstream>
#include <stdexcept>

namespace vardel::ml
{
namespace
{
    // The four body templates: the same head, "output_config" only in the structured ones.
    const char* const head = R"({
            "model": "{{model}}",
            "max_tokens": {{max-tokens}},
            "temperature": {{temperature}},)";

    // The schema stands without quotes because it is itself a JSON object. This part ends in a
    // comma, as the head does, so a tail can follow either one.
    const char* const outputConfig = R"(
            "output_config": {
                "format": {
                    "type": "json_schema",
                    "schema": {{output-schema}}
                }
            },)";

    const char* const ambienceTail = R"(
            "messages": [
                {
                    "role": "user",
                    "content": "{{user}}"
                }
            ]
            })";

    const char* const imageTail = R"(
            "system": "{{system-prompt}}",
            "messages": [
                {
                    "role": "user",
                    "content": [
                        {
                            "type": "image",
                            "source": {
                                "type": "base64",
                                "media_type": "{{media-type}}",
                                "data": "{{image-data}}"
                            }
                        },
                        {
                            "type": "text",
                            "text": "{{user-input}}"
                        }
                    ]
                }
            ]
            })";

    juce::String bodyTemplate (bool structured, const char* tail)
    {
        return juce::String (head) + (structured ? outputConfig : "") + tail;
    }

    // juce::String::replace scans on behind each inserted value, as the filling requires.
    juce::String fill (const juce::String& text, const char* placeholder, const juce::String& value)
    {
        return text.replace (placeholder, value, false);
    }
}

juce::String PromptFormatter::loadResource (const char* name)
{
    return loadResource (name, [] (const char* n) { return lookupResourceByName (n); });
}

juce::String PromptFormatter::loadResource (const char* name, const ResourceLookup& lookup)
{
    const auto resource = lookup ? lookup (name) : EmbeddedResource {};
    if (resource.data == nullptr || resource.size == 0)
        throw std::runtime_error ("PromptFormatter: BinaryData resource not found or empty");

    const auto* bytes = reinterpret_cast<const uint8_t*> (resource.data);
    const auto size = resource.size;
    const bool bigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    const bool littleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    if (! bigEndian && ! littleEndian)
        return juce::String::createStringFromData (resource.data, (int) size);

    // UTF-16 behind its byte-order mark; an odd last byte is dropped and a surrogate pair makes one code point.
    const auto units = size / 2 - 1;
    // A size of 7 gives 7 / 2 - 1 = 2 units: the mark takes bytes 0 and 1, the units bytes 2 to 5,
    // and byte 6 is left out.
    const auto unitAt = [&] (size_t i)
    {
        const auto* p = bytes + 2 + i * 2;
        return (uint32_t) (bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    };

    juce::String text;
    // Three bytes hold any single UTF-16 unit as UTF-8, and a surrogate pair needs four of its
    // six, so the text fits without growing.
    text.preallocateBytes (units * 3);
    for (size_t i = 0; i < units; ++i)
    {
        // A high surrogate joins only a low one right behind it: d83d de00 gives 10000 + (3d <<
        // 10) + 200 = 1f600 in hexadecimal, and ++i steps over the second half. An unpaired half
        // goes on unchanged.
        auto unit = unitAt (i);
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < units && unitAt (i + 1) >= 0xdc00 && unitAt (i + 1) <= 0xdfff)
            unit = 0x10000 + ((unit - 0xd800) << 10) + (unitAt (++i) - 0xdc00);
        text += juce::String::charToString ((juce::juce_wchar) unit);
    }
    return text;
}

juce::String PromptFormatter::escapeJsonString (const juce::String& text)
{
    // Trimming comes before escaping, so line breaks at the ends vanish while those inside are
    // kept as escapes.
    const auto trimmed = text.trim();

    juce::String escaped;
    escaped.preallocateBytes (trimmed.getNumBytesAsUTF8() + 16);

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        switch (c)
        {
            case '\\': escaped << "\\\\"; break;
            case '"':  escaped << "\\\""; break;
            case '\n': escaped << "\\n"; break;
            case '\r': escaped << "\\r"; break;
            case '\t': escaped << "\\t"; break;
            default:
                // Any other control character would leave the body invalid JSON.
                if (c < 0x20)
                    escaped << "\\u00" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
                else
                    escaped << juce::String::charToString (c);
        }
    }
    return escaped;
}

juce::String PromptFormatter::formatExamples (const juce::StringArray& examples)
{
    juce::StringArray blocks;
    for (const auto& example : examples)
        blocks.add ("<example>\n" + example + "\n</example>");
    return blocks.joinIntoString ("\n");
}

juce::String PromptFormatter::formatTemperature (float temperature)
{
    std::ostringstream stream;
    // A new stream takes the global locale, which could write a decimal comma and break the JSON
    // number. With the classic locale 0.7f gives 0.7 and 0.0f gives 0.
    stream.imbue (std::locale::classic());
    stream << temperature;
    return juce::String (stream.str());
}

juce::String PromptFormatter::formatAmbienceRequest (const AmbienceRequest& request)
{
    // Assets become one name per line; these line breaks are escaped later, together with the
    // whole user text.
    return fillAmbienceTemplate (request.prompt, request.soundscape.trim(), request.assets.joinIntoString ("\n"),
                                 formatExamples (request.examples), request.model, juce::String (request.maxTokens),
                                 formatTemperature (request.temperature), request.outputSchema);
}

juce::String PromptFormatter::fillAmbienceTemplate (const juce::String& prompt, const juce::String& soundscape,
                                                    const juce::String& assetsText, const juce::String& examplesText,
                                                    const juce::String& model, const juce::String& maxTokensText,
                                                    const juce::String& temperatureText, const juce::String& outputSchema)
{
    auto body = bodyTemplate (outputSchema.isNotEmpty(), ambienceTail);
    if (outputSchema.isNotEmpty())
        body = fill (body, "{{output-schema}}", outputSchema);

    auto user = fill (prompt, "{{soundscape}}", soundscape);
    user = fill (user, "{{assets}}", assetsText);
    user = fill (user, "{{examples}}", examplesText);
    // The prompt is escaped once, after its three values are in, so quotes and line breaks from
    // them are covered too: a soundscape rain "soft" turns into rain \"soft\".
    user = escapeJsonString (user);

    body = fill (body, "{{model}}", model);
    body = fill (body, "{{max-tokens}}", maxTokensText);
    body = fill (body, "{{temperature}}", temperatureText);
    // The user text goes in last, so a body placeholder spelled out in a description is not
    // replaced by a body value.
    return fill (body, "{{user}}", user);
}

juce::String PromptFormatter::formatImageRequest (const ImageCaptionRequest& request)
{
    auto body = bodyTemplate (request.outputSchema.isNotEmpty(), imageTail);
    body = fill (body, "{{model}}", request.model);
    body = fill (body, "{{max-tokens}}", juce::String (request.maxTokens));
    body = fill (body, "{{temperature}}", formatTemperature (request.temperature));
    // System prompt and user input each fill a JSON string of their own and are escaped
    // separately, whereas the Base64 alphabet holds nothing that needs escaping.
    body = fill (body, "{{system-prompt}}", escapeJsonString (request.systemPrompt));
    body = fill (body, "{{media-type}}", request.mediaType);
    body = fill (body, "{{image-data}}", request.imageData);
    body = fill (body, "{{user-input}}", escapeJsonString (request.userInput));
    if (request.outputSchema.isNotEmpty())
        body = fill (body, "{{output-schema}}", request.outputSchema);
    return body;
}
}
