/*
 * Checks the encoder model made by the build, loaded from its path and not from a studio folder.
 * One test compares its vectors with stored reference vectors, one looks for unknown pieces in
 * difficult ASCII text, and one requires paraphrases to score closer than unrelated phrases. The
 * limits are tolerances on measured values, so a rebuilt model may shift the figures slightly and
 * still pass.
 */
#include "ml/EncoderTestSupport.h"
#include "ml/bert/SentenceEncoder.h"

#include "core/BoundedJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <numeric>

using namespace vardel::test;

// The model the build makes from the word vectors, as the run command installs it.
namespace
{
const juce::File shippedModel { VARDEL_ENCODER_MODEL };

// A plain dot product, which equals the cosine only when both vectors have length one. b must hold
// at least as many values as a, since only a's end is checked.
float cosine (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::inner_product (a.begin(), a.end(), b.begin(), 0.0f);
}

// Returns the data rows of a text file, leaving out empty lines and those that begin with '#'.
juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (line.isNotEmpty() && ! line.startsWithChar ('#'))
            lines.add (line);
    return lines;
}
}

TEST (ShippedEncoderModel, GivesTheNumpyMeanOfTheTextsWordVectors)
{
    vardel::ml::SentenceEncoder encoder (shippedModel);
    ASSERT_TRUE (encoder.isModelLoaded());
    // 100 columns of word vector, as in the reference, plus two extra ones that the loop below
    // expects to be zero.
    EXPECT_EQ (encoder.getDimension(), 102);

    const auto reference = ::readBoundedJsonFile (encoderFixture ("encoder_reference.json"));
    const auto* texts = reference["texts"].getArray();
    const auto* vectors = reference["vectors"].getArray();
    // getArray gives null when the property is missing or no array. The equal sizes then make
    // index t valid in both lists.
    ASSERT_TRUE (texts != nullptr && vectors != nullptr);
    ASSERT_EQ (texts->size(), vectors->size());
    ASSERT_GE (texts->size(), 5);

    for (int t = 0; t < texts->size(); ++t)
    {
        const auto text = (*texts)[t].toString();
        const auto vector = encoder.embed (text.toStdString());
        const auto* expected = (*vectors)[t].getArray();
        ASSERT_EQ ((int) vector.size(), 102) << text;
        ASSERT_EQ (expected->size(), 100) << text;

        // The two columns that keep the layer norms' scale add nothing.
        EXPECT_EQ (vector[100], 0.0f) << text;
        EXPECT_EQ (vector[101], 0.0f) << text;

        // largest keeps the worst difference of any column, and length sums the squares of the
        // reference. That sum is exactly 0 only for an all-zero reference, for which the encoder
        // must give exact zeros too, not merely values within 2e-3.
        float largest = 0.0f;
        double length = 0.0;
        for (int i = 0; i < 100; ++i)
        {
            largest = std::max (largest, std::abs (vector[(size_t) i] - (float) (double) (*expected)[i]));
            length += (double) (*expected)[i] * (double) (*expected)[i];
        }
        EXPECT_LT (largest, 2e-3f) << text;
        // "a" holds no word with a vector: a zero vector, like the reference's.
        if (length == 0.0)
            EXPECT_TRUE (std::all_of (vector.begin(), vector.end(), [] (float v) { return v == 0.0f; })) << text;
    }
}

TEST (ShippedEncoderModel, ReadsEveryAsciiWordWithoutAnUnknownPiece)
{
    RecordingSink sink;
    const auto model = loadQuietly (shippedModel, sink);
    ASSERT_NE (model, nullptr) << sink.err;

    // Mixes capitals, digits, punctuation and a run of letters that is no word. The sink also
    // served the load, so the empty error text below covers both steps.
    const char* text = "Zxqv! A 7-second W00SH at 10:30 -- sci-fi, #2 [UI] {loop} ~ ok? qqqqqqqqqqqqqqq";
    std::vector<bert_vocab_id> ids (256);
    int32_t count = 0;
    vardel::ml::bert::tokenize (*model, text, ids.data(), &count, (int32_t) ids.size(), sink);
    EXPECT_EQ (sink.err, "");
    EXPECT_GT (count, 20);
}

TEST (ShippedEncoderModel, APhraseIsNearerItsParaphraseThanAnUnrelatedPhrase)
{
    vardel::ml::SentenceEncoder encoder (shippedModel);
    ASSERT_TRUE (encoder.isModelLoaded());

    double paraphrases = 0.0, unrelated = 0.0;
    const auto rows = linesOf (juce::File (VARDEL_ML_SOURCE_FIXTURES).getChildFile ("encoder_pairs.tsv"));
    ASSERT_GE (rows.size(), 10);

    for (const auto& row : rows)
    {
        // The columns are a phrase, its paraphrase and an unrelated phrase. Every row must rank
        // the paraphrase higher by itself.
        const auto texts = juce::StringArray::fromTokens (row, "\t", "");
        ASSERT_EQ (texts.size(), 3) << row;
        const auto a = encoder.embed (texts[0].toStdString()), b = encoder.embed (texts[1].toStdString()),
                   c = encoder.embed (texts[2].toStdString());
        const auto near = cosine (a, b), far = cosine (a, c);
        EXPECT_GT (near, far) << row;
        paraphrases += near;
        unrelated += far;
        std::cout << juce::String (near, 3) << "  " << juce::String (far, 3) << "  " << row << "\n";
    }

    // The mean gap must be clear as well: over 10 rows, sums of 8 and 5 would give 0.3 and pass,
    // while 8 and 7 would give 0.1 and fail.
    EXPECT_GT ((paraphrases - unrelated) / rows.size(), 0.2);
}
