#pragma once

#include "ml/TextEmbedder.h"

#include <atomic>

namespace vardel::test
{
    /** A deterministic stand-in for the sentence encoder: every word (letters and digits, lower
        case) is hashed into one of 16 dimensions, and the counts are scaled to unit length.
        A text without words gives 16 zeros. Counts its calls. */
    class HashingEmbedder final : public ml::TextEmbedder
    {
    public:
        static constexpr int dimension = 16;

        explicit HashingEmbedder (ml::EncoderStamp stampToUse = { dimension, 1234, 5678 }) : stamp (stampToUse) {}

        std::vector<float> embed (std::string text) override;
        int getDimension() const override { return stamp.dimension; }
        ml::EncoderStamp getModelStamp() const override { return stamp; }

        static std::vector<float> vectorOf (const std::string& text);

        std::atomic<int> embedCount { 0 };

    private:
        ml::EncoderStamp stamp;
    };
}
