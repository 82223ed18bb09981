#pragma once

#include "ml/ambience/LanguageModelService.h"

#include <juce_core/juce_core.h>

namespace vardel::ml
{
    /** True when the media-type table holds the extension (with its dot, any case). */
    bool isSupportedImageExtension (const juce::String& extension);

    struct CaptionResult
    {
        bool success = false;
        juce::String caption;
        juce::String error;
    };

    /** One image-caption request: the picture checked, shrunk to 1280 pixels on its longer side
        when larger, sent with the two prompts, and the answer's "caption" returned. Never
        throws; blocks for the whole exchange. */
    struct ImageCaptioner
    {
        static constexpr juce::int64 maximumBytes = 5'000'000;
        static constexpr int maximumSide = 1280;
        static constexpr const char* systemPromptResourceName = "ImageCaptioningSystemPrompt_txt";
        static constexpr const char* userPromptResourceName = "ImageCaptioningUserPrompt_txt";

        juce::String systemPrompt;
        juce::String userPrompt;
        juce::String encryptedApiKey;
        juce::String model { languageModelId };
        LanguageModelSettings service = LanguageModelSettings::fromDeployment();

        /** The error, empty when the file is acceptable. */
        static juce::String validateImage (const juce::File& file, juce::String& mediaType, juce::int64& size);

        CaptionResult captionImage (const juce::File& file) const;
        juce::String buildRequestBody (const juce::String& imageData, const juce::String& mediaType) const;
        /** Empty on any failure. */
        juce::String decryptApiKey() const;
        /** The error, empty on success. */
        juce::String sendRequest (const juce::String& body, juce::String& responseText) const;

        /** The caption of the service's answer text, or why there is none. */
        static CaptionResult readAnswer (const juce::String& responseText);

        /** The bytes to send and their media type: a decodable picture larger than the limit
            becomes a PNG of the shrunk picture; anything else goes as it is. Empty error unless
            the shrinking failed. */
        static juce::String prepareImageBytes (juce::MemoryBlock& bytes, juce::String& mediaType);

        static const juce::String& outputSchema();
    };
}
