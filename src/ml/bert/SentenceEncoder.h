#pragma once

#include "ml/TextEmbedder.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

struct bert_model_context;

namespace vardel::ml
{
    /** Loads the product's sentence encoder model once (".ttpmodel" in the text-search resources)
        and turns a text into its unit-length sentence vector. Loading leaves the process's
        standard output alone, so embedders may be built on several threads at once; one
        embedder serves one call at a time. */
    class SentenceEncoder final : public TextEmbedder
    {
    public:
        SentenceEncoder();
        /** Loads the given model file in place of the product's. */
        explicit SentenceEncoder (const juce::File& modelFile);
        ~SentenceEncoder() override;

        SentenceEncoder (const SentenceEncoder&) = delete;
        SentenceEncoder& operator= (const SentenceEncoder&) = delete;

        bool isModelLoaded() const noexcept { return modelLoaded; }

        /** n_embd floats; empty without a model. Reads the text's first maxTokens - 2 word pieces. */
        std::vector<float> embed (std::string text) override;

        int getDimension() const override;
        EncoderStamp getModelStamp() const override;

        /** Frees the model; embed then returns empty vectors. */
        void release();

        /** The log line for a model file that is not there (a fresh install has none). */
        static juce::String missingModelText (const juce::File& modelFile);

    private:
        bool modelLoaded = false;
        bert_model_context* context = nullptr;
        int maxTokens = 256;
        EncoderStamp stamp;
    };
}
