/*
 * Loads test models and collects what the encoder says about them. loadQuietly passes a file and a
 * sink to loadModel and wraps the raw result in a ModelPointer, which frees it with bert_free; the
 * pointer is null when the load fails.
 */
#pragma once

#include "ml/bert/BertModel.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace vardel::test
{
    /** A model made at build time by tests/ml/fixtures/make_models.py. */
    inline juce::File encoderFixture (const char* name)
    {
        return juce::File (VARDEL_ML_FIXTURES).getChildFile (name);
    }

    /** Keeps what the encoder reports. */
    struct RecordingSink final : ml::bert::MessageSink
    {
        /* Texts are appended without a separator, so several reports read as one string in order
           of arrival. */
        std::string out, err;
        void progress (const std::string& text) override { out += text; }
        void error (const std::string& text) override { err += text; }
    };

    struct ContextDeleter { void operator() (bert_model_context* c) const noexcept { bert_free (c); } };
    using ModelPointer = std::unique_ptr<bert_model_context, ContextDeleter>;

    inline ModelPointer loadQuietly (const juce::File& file, RecordingSink& sink)
    {
        return ModelPointer (ml::bert::loadModel (file.getFullPathName().toRawUTF8(), sink));
    }

    inline ModelPointer loadQuietly (const juce::File& file)
    {
        /* This sink ends with the call and its messages are lost; pass one in to show why a load
           failed. */
        RecordingSink sink;
        return loadQuietly (file, sink);
    }
}
