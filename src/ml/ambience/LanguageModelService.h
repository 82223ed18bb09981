#pragma once

#include <juce_core/juce_core.h>

#include <exception>
#include <optional>
#include <string>
#include <unordered_map>

namespace vardel::ml
{
    using ErrorDetails = std::unordered_map<std::string, std::string>;

    /** A failure with its message and a map of detail texts. */
    class DetailedException : public std::exception
    {
    public:
        DetailedException (std::string message, ErrorDetails details = {})
            : text (std::move (message)), details (std::move (details)) {}

        const char* what() const noexcept override { return text.c_str(); }
        const ErrorDetails& getDetails() const noexcept { return details; }

    private:
        std::string text;
        ErrorDetails details;
    };

    /** A failure of the key, the transport or the service's envelope. */
    class AnthropicAPIException : public DetailedException
    {
        using DetailedException::DetailedException;
    };

    /** A model answer whose JSON does not have the required form. */
    class LLMJsonParseException : public DetailedException
    {
        using DetailedException::DetailedException;
    };

    /** Where the language-model service is and the key that unlocks its delivered key. */
    struct LanguageModelSettings
    {
        /** The messages endpoint: the configured origin + "/v1/messages". */
        juce::String endpoint;
        /** 64 hexadecimal digits; empty unless the deployment supplies it. */
        juce::String keyDecryptionKey;
        int connectionTimeoutMs = 10000;

        /** From the deployment configuration. */
        static LanguageModelSettings fromDeployment();

        /** The origin (scheme, host and port) of the endpoint. */
        juce::String getOrigin() const;
    };

    inline constexpr const char* languageModelId = "claude-haiku-4-5-20251001";
    inline constexpr const char* keyNotAvailableMessage = "TextToAssets: API key is revoked or not available";

    /** Why a delivered key gave no plaintext. */
    enum class KeyFailure { none, notAvailable, notHexadecimal, cipher };

    struct DecryptedKey
    {
        juce::String key;               // empty unless failure is none
        KeyFailure failure = KeyFailure::none;
        std::string message;            // the failing step's text
        std::optional<unsigned long> evpErrorCode;
    };

    /** Hexadecimal IV (32 digits) + hexadecimal AES-256-CBC ciphertext, with the 64-digit
        key-decryption key. Empty, "revoked" (any case), a short IV, a key of another length or
        a plaintext that is not printable ASCII is "not available" and reaches no cipher. The
        key is cut to 108 characters. */
    DecryptedKey decryptDeliveredKey (const juce::String& encryptedKey, const juce::String& keyDecryptionKey);

    /** The same, throwing: AnthropicAPIException (not available, or a cipher step with
        "evpErrorCode"), or std::invalid_argument for text that is not hexadecimal. */
    juce::String decryptApiKey (const juce::String& encryptedKey, const juce::String& keyDecryptionKey);

    /** What one POST to the messages endpoint gave. */
    struct ServiceResponse
    {
        bool connected = false;     // false: no stream (no answer, time-out, refused)
        int statusCode = 0;
        juce::String body;
    };

    /** "x-api-key: <key>", "anthropic-version: 2023-06-01", "content-type: application/json",
        in this order, separated by line feeds. */
    juce::String messageHeaders (const juce::String& apiKey);

    /** POSTs the body with the key's three header lines. Redirects are followed (up to 5) only
        within the endpoint's origin, so the key never goes to another host. */
    ServiceResponse postMessage (const LanguageModelSettings& settings, const juce::String& apiKey, const juce::String& body);

    /** The checked ambience plan. */
    struct AmbienceAnswer
    {
        juce::StringArray labels;
        juce::StringArray assets;
    };

    /** Reads and checks the service's answer; throws the two exceptions above. A null
        response is "Invalid stream from Anthropic API". */
    AmbienceAnswer parseAmbienceAnswer (const ServiceResponse* response);
    AmbienceAnswer parseAmbienceAnswer (juce::InputStream* stream, int statusCode);

    /** Outside JSON parsed with its nesting checked first: false (and a message) when it is
        not JSON or is nested too deeply. */
    bool parseServiceJson (const juce::String& text, juce::var& parsed, juce::String& errorMessage);
}
