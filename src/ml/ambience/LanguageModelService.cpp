/*
 * Talks to the language model service: decrypts the delivered API key, posts a request body and
 * reads the ambience plan out of the answer. decryptDeliveredKey and postMessage report failures
 * in their results, while decryptApiKey and parseAmbienceAnswer throw, with details such as the
 * status code attached. The key has to be decrypted first, since postMessage puts it into the
 * headers as given. No state is kept between calls.
 */
#include "ml/ambience/LanguageModelService.h"

#include "constants/DeploymentConfiguration.h"
#include "core/BoundedJson.h"
#include "core/BoundedRead.h"
#include "core/TextUtilities.h"
#include "platform/LocalService.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace vardel::ml
{
namespace
{
    // Digits are hexadecimal, two to a byte: 32 make the 16-byte IV and 64 the 32-byte AES-256
    // key.
    constexpr int ivDigits = 32, keyDigits = 64, keptKeyCharacters = 108, maximumRedirects = 5;

    bool isPrintableAscii (const std::string& text)
    {
        for (const auto c : text)
            if ((unsigned char) c < 0x20 || (unsigned char) c > 0x7e)
                return false;
        return true;
    }

    // Leaves the key empty, so a caller that looks only at the key still notices the failure.
    DecryptedKey failed (KeyFailure failure, std::string message, std::optional<unsigned long> code = std::nullopt)
    {
        return { {}, failure, std::move (message), code };
    }

    struct CipherContextDeleter
    {
        void operator() (EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free (context); }
    };

    // Scheme, host and any port, in lower case, for comparison as text. A port written out
    // therefore differs from the same port left implicit. Text without "://" has no origin and
    // gives an empty string.
    juce::String originOf (const juce::URL& url)
    {
        const auto text = url.toString (false);
        const auto afterScheme = text.indexOf ("://");
        if (afterScheme < 0)
            return {};
        const auto pathStart = text.indexOfChar (afterScheme + 3, '/');
        return (pathStart < 0 ? text : text.substring (0, pathStart)).toLowerCase();
    }

    // Header names ignore case, so a plain lookup could miss "location". Of a value with several
    // lines only the first is used.
    juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name)
    {
        for (int i = 0; i < headers.size(); ++i)
            if (headers.getAllKeys()[i].equalsIgnoreCase (name))
                return headers.getAllValues()[i].upToFirstOccurrenceOf ("\n", false, false).trim();
        return {};
    }

    std::string statusText (int statusCode) { return std::to_string (statusCode); }
}

//==============================================================================
LanguageModelSettings LanguageModelSettings::fromDeployment()
{
    const auto& configuration = constants::deploymentConfiguration();
    return { configuration.languageModelOrigin + "/v1/messages", configuration.languageModelKeyDecryptionKey, 10000 };
}

juce::String LanguageModelSettings::getOrigin() const
{
    return originOf (juce::URL (endpoint));
}

//==============================================================================
DecryptedKey decryptDeliveredKey (const juce::String& encryptedKey, const juce::String& keyDecryptionKey)
{
    // The word "revoked" in place of a key, in any case, counts as no key at all.
    if (encryptedKey.isEmpty() || encryptedKey.equalsIgnoreCase ("revoked"))
        return failed (KeyFailure::notAvailable, keyNotAvailableMessage);

    std::vector<std::uint8_t> iv, ciphertext, key;
    try
    {
        // The IV travels in front of the ciphertext: the first 32 digits are the IV and everything
        // after them is the ciphertext.
        iv = hexStringToBytes (encryptedKey.substring (0, ivDigits).toStdString());
        ciphertext = hexStringToBytes (encryptedKey.substring (ivDigits).toStdString());
        key = hexStringToBytes (keyDecryptionKey.toStdString());
    }
    catch (const std::invalid_argument& e)
    {
        // Conversion comes before the length checks, so text rejected as hexadecimal is reported
        // as such even when it is too short as well.
        return failed (KeyFailure::notHexadecimal, e.what());
    }

    // The cipher needs a whole 16-byte IV and a 32-byte key: anything shorter never reaches it.
    if (encryptedKey.length() < ivDigits || keyDecryptionKey.length() != keyDigits || ciphertext.empty())
        return failed (KeyFailure::notAvailable, keyNotAvailableMessage);

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context (EVP_CIPHER_CTX_new());
    // ERR_get_error returns the oldest entry of the thread's queue; emptying it first keeps an
    // earlier, unrelated error from being reported for the decryption steps below.
    ERR_clear_error();
    if (context == nullptr)
        return failed (KeyFailure::cipher, "TextToAssets: Could not create new EVP context", ERR_get_error());

    if (EVP_DecryptInit_ex (context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1)
        return failed (KeyFailure::cipher, "TextToAssets: Could not initialise EVP context with the given parameters", ERR_get_error());

    // OpenSSL may write up to one 16-byte block more than it is given, hence the extra room.
    std::vector<unsigned char> plain (ciphertext.size() + 16, 0);
    int written = 0;
    if (EVP_DecryptUpdate (context.get(), plain.data(), &written, ciphertext.data(), (int) ciphertext.size()) != 1)
        return failed (KeyFailure::cipher, "TextToAssets: Could not perform decryption.", ERR_get_error());

    int finalBytes = 0;
    // The update step holds back the last block, because its padding can only be checked and
    // removed here. For 112 bytes of ciphertext holding 108 characters, written is 96 and
    // finalBytes 12. A wrong key usually shows up at this step, as bad padding.
    if (EVP_DecryptFinal_ex (context.get(), plain.data() + written, &finalBytes) != 1)
        return failed (KeyFailure::cipher, "TextToAssets: Could not finalise decryption", ERR_get_error());

    auto text = std::string (reinterpret_cast<const char*> (plain.data()), (size_t) (written + finalBytes));
    // Clears the working buffer once the text has been copied out of it.
    std::fill (plain.begin(), plain.end(), 0);

    // The key becomes a header line: a line break or any other control would add headers.
    if (! isPrintableAscii (text))
        return failed (KeyFailure::notAvailable, keyNotAvailableMessage);

    // Runs after the check above, so a control character beyond the kept length still refuses the
    // whole key.
    if (text.size() > (size_t) keptKeyCharacters)
        text.resize ((size_t) keptKeyCharacters);

    return { juce::String (text), KeyFailure::none, {}, std::nullopt };
}

// Turns each kind of failure into an exception: invalid_argument for text that is not hexadecimal,
// AnthropicAPIException for the rest. Only cipher failures carry an "evpErrorCode", which is "0"
// when none was recorded.
juce::String decryptApiKey (const juce::String& encryptedKey, const juce::String& keyDecryptionKey)
{
    auto result = decryptDeliveredKey (encryptedKey, keyDecryptionKey);
    switch (result.failure)
    {
        case KeyFailure::none:           return result.key;
        case KeyFailure::notHexadecimal: throw std::invalid_argument (result.message);
        case KeyFailure::notAvailable:   throw AnthropicAPIException (result.message);
        case KeyFailure::cipher:         break;
    }
    throw AnthropicAPIException (result.message, { { "evpErrorCode", std::to_string (result.evpErrorCode.value_or (0)) } });
}

//==============================================================================
juce::String messageHeaders (const juce::String& apiKey)
{
    // Line breaks separate the headers, so the key itself must not contain any;
    // decryptDeliveredKey refuses such keys.
    return "x-api-key: " + apiKey + "\nanthropic-version: 2023-06-01\ncontent-type: application/json";
}

// Blocks until an answer is complete or has failed. connected is true only when a whole body was
// read, whatever its status; when it is false, status still holds what the server sent, or 0.
ServiceResponse postMessage (const LanguageModelSettings& settings, const juce::String& apiKey, const juce::String& body)
{
    const auto headers = messageHeaders (apiKey);
    const auto origin = settings.getOrigin();

    // An address, not a juce::URL: assigning a URL with empty POST data trips a null memcpy.
    auto address = settings.endpoint;
    ServiceResponse response;

    // curl itself would resend the key to any host a redirect names: follow them here instead.
    for (int redirects = 0;; ++redirects)
    {
        vardel::platform::LocalService::ensureAnswering();
        int status = 0;
        juce::StringPairArray responseHeaders;
        // Each round posts the same body and headers again, since a redirect here repeats the
        // request rather than fetching a page. Inside the loop, body means the request only up to
        // this statement; below, the same name holds the answer.
        auto stream = juce::URL (address).withPOSTData (body)
                         .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                                 .withExtraHeaders (headers)
                                                 .withConnectionTimeoutMs (settings.connectionTimeoutMs)
                                                 .withNumRedirectsToFollow (0)
                                                 .withStatusCode (&status)
                                                 .withResponseHeaders (&responseHeaders));
        if (stream == nullptr)
            return { false, status, {} };

        // A body shorter than its announced length was cut off, and one longer than the cap is
        // refused: no answer, as no stream.
        const auto announced = stream->getTotalLength();
        const auto body = vardel::bounded_read::readBytes (*stream, vardel::bounded_read::maxAnswerBytes);
        // The announced length is -1 when the server gives none, and then only the cap applies.
        if (! body || (announced >= 0 && (juce::int64) body->getSize() < announced))
            return { false, status, {} };

        response = { true, status, juce::String::fromUTF8 (static_cast<const char*> (body->getData()), (int) body->getSize()) };

        const auto location = headerValue (responseHeaders, "Location");
        // The first request runs with redirects at 0, so at most five redirects are followed, six
        // requests in all. After that the redirect answer itself is returned.
        if (status < 300 || status >= 400 || location.isEmpty() || redirects >= maximumRedirects)
            return response;

        // A location starting with a slash is a path on the same server and needs the origin put
        // in front.
        const auto target = location.startsWith ("/") ? juce::URL (origin + location) : juce::URL (location);
        // A redirect to another origin is not followed, as the key would go with it; the caller
        // gets the 3xx answer and treats it by its status.
        if (originOf (target) != origin)
            return response;

        // Keeps the query parameters, which the origin comparison leaves out.
        address = target.toString (true);
    }
}

//==============================================================================
bool parseServiceJson (const juce::String& text, juce::var& parsed, juce::String& errorMessage)
{
    const auto result = parseBoundedJson (text, parsed);
    if (result.wasOk())
        return true;

    errorMessage = result.getErrorMessage();
    return false;
}

AmbienceAnswer parseAmbienceAnswer (juce::InputStream* stream, int statusCode)
{
    // Picks the ServiceResponse overload, which throws for null, so this never returns normally.
    if (stream == nullptr)
        return parseAmbienceAnswer (nullptr);

    const auto body = vardel::bounded_read::readText (*stream, vardel::bounded_read::maxAnswerBytes);
    // A body that could not be read becomes connected = false, which the other overload reports
    // like a missing stream.
    const ServiceResponse response { body.has_value(), statusCode, body.value_or (juce::String()) };
    return parseAmbienceAnswer (&response);
}

// Throws at the first check that fails, so a returned answer always has four labels and four
// assets. The status is not tested, only passed on in the details: an error answer in JSON without
// a "content" list fails at the content check.
AmbienceAnswer parseAmbienceAnswer (const ServiceResponse* response)
{
    if (response == nullptr || ! response->connected)
        throw AnthropicAPIException ("Invalid stream from Anthropic API",
                                     { { "statusCode", statusText (response == nullptr ? 0 : response->statusCode) } });

    const auto status = statusText (response->statusCode);
    const auto body = response->body.toStdString();

    juce::var envelope;
    juce::String error;
    if (! parseServiceJson (response->body, envelope, error))
        throw AnthropicAPIException ("Error parsing JSON returned by Anthropic API.",
                                     { { "statusCode", status }, { "responseString", body }, { "parseErrorMessage", error.toStdString() } });

    // Tested before the content, because a truncated text would otherwise surface as a parse error
    // that hides the real cause.
    const auto stopReason = envelope["stop_reason"].toString();
    if (stopReason == "refusal")
        throw AnthropicAPIException ("Claude refused the request",
                                     { { "statusCode", status }, { "stopReason", "refusal" }, { "responseString", body } });
    if (stopReason == "max_tokens")
        throw AnthropicAPIException ("Claude response was truncated due to max_tokens limit",
                                     { { "statusCode", status }, { "stopReason", "max_tokens" }, { "responseString", body } });

    const auto* content = envelope["content"].getArray();
    // Exactly one block is accepted, as with several it would be unclear which one holds the plan.
    if (content == nullptr || content->size() != 1)
        throw AnthropicAPIException ("Unexpected content structure in JSON returned by Anthropic API",
                                     { { "statusCode", status }, { "responseString", body } });

    const auto rawText = content->getReference (0)["text"].toString();
    const auto raw = rawText.toStdString();

    juce::var plan;
    // The block's text is a JSON document of its own. From here on failures are
    // LLMJsonParseException, which sets a bad plan apart from a bad exchange, and they carry the
    // raw text.
    if (! parseServiceJson (rawText, plan, error))
        throw LLMJsonParseException ("Error parsing JSON returned by LLM.",
                                     { { "parseErrorMessage", error.toStdString() }, { "rawJsonText", raw }, { "statusCode", status } });

    const auto readList = [&] (const char* member, const char* message, const char* countKey)
    {
        const auto* list = plan[member].getArray();
        // A missing member or one that is not a list counts as 0. Three labels, for example, throw
        // with "actualLabelCount" set to "3".
        const auto count = list == nullptr ? 0 : list->size();
        if (count != 4)
            throw LLMJsonParseException (message, { { "expectedLayerCount", "4" }, { countKey, std::to_string (count) },
                                                    { "rawJsonText", raw }, { "statusCode", status } });
        juce::StringArray texts;
        // Elements are converted rather than checked, so a number in the list becomes its digits.
        for (const auto& element : *list)
            texts.add (element.toString());
        return texts;
    };

    AmbienceAnswer answer;
    answer.labels = readList ("labels", "Error parsing JSON Labels returned by LLM", "actualLabelCount");
    answer.assets = readList ("assets", "Error parsing JSON Assets returned by LLM", "actualAssetCount");
    return answer;
}
}
