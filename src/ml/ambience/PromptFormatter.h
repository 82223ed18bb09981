#pragma once

#include "core/ResourceLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vardel::ml
{
    /** The values of one ambience request. */
    struct AmbienceRequest
    {
        juce::String prompt;        // holds "{{soundscape}}", "{{assets}}" and "{{examples}}"
        juce::String soundscape;
        juce::StringArray assets;
        juce::StringArray examples;
        juce::String model;
        int maxTokens = 1024;
        float temperature = 0.0f;
        juce::String outputSchema;  // empty: the answer is not held to a schema
    };

    /** The values of one image-caption request. */
    struct ImageCaptionRequest
    {
        juce::String model;
        juce::String systemPrompt;
        juce::String userInput;
        juce::String imageData;     // Base64
        juce::String mediaType;
        int maxTokens = 1024;
        float temperature = 0.0f;
        juce::String outputSchema;
    };

    /** Fills the language-model service's request bodies from fixed templates, and reads the
        prompt texts built into the program. Stateless. */
    struct PromptFormatter
    {
        using ResourceLookup = std::function<EmbeddedResource (const char*)>;

        /** The resource's text (UTF-16 with a byte-order mark, UTF-8, else Windows-1252);
            throws std::runtime_error when it is missing or empty. */
        static juce::String loadResource (const char* name);
        static juce::String loadResource (const char* name, const ResourceLookup& lookup);

        /** Trimmed and made safe between the quotes of a JSON string. */
        static juce::String escapeJsonString (const juce::String& text);
        static juce::String formatExamples (const juce::StringArray& examples);
        static juce::String formatAmbienceRequest (const AmbienceRequest& request);
        static juce::String fillAmbienceTemplate (const juce::String& prompt, const juce::String& soundscape,
                                                  const juce::String& assetsText, const juce::String& examplesText,
                                                  const juce::String& model, const juce::String& maxTokensText,
                                                  const juce::String& temperatureText, const juce::String& outputSchema);
        static juce::String formatImageRequest (const ImageCaptionRequest& request);

        /** Six significant digits, no exponent or forced decimals, "." whatever the locale. */
        static juce::String formatTemperature (float temperature);
    };
}
