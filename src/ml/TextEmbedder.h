#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace vardel::ml
{
    /** Which model made a set of vectors: its width and the model file's size and time. Caches
        record it, so that vectors of another model are never compared with new ones. */
    struct EncoderStamp
    {
        int dimension = 0;
        juce::int64 modelSize = -1;
        juce::int64 modelTime = 0;

        bool operator== (const EncoderStamp& other) const noexcept
        {
            return dimension == other.dimension && modelSize == other.modelSize && modelTime == other.modelTime;
        }
        bool operator!= (const EncoderStamp& other) const noexcept { return ! operator== (other); }

        /** {"n_embd", "modelSize", "modelTime"}, as caches keep it under "Encoder". */
        juce::var toVar() const;
        /** Nothing unless every field is there as a whole number. */
        static std::optional<EncoderStamp> fromVar (const juce::var& value);
    };

    /** Turns a text into its sentence vector. */
    class TextEmbedder
    {
    public:
        virtual ~TextEmbedder() = default;

        /** getDimension() floats of unit length; empty when no model is loaded. */
        virtual std::vector<float> embed (std::string text) = 0;

        /** The vectors' length; 0 when no model is loaded. */
        virtual int getDimension() const = 0;

        virtual EncoderStamp getModelStamp() const = 0;

        bool hasModel() const { return getDimension() > 0; }
    };
}
