/*
 * Tests keyword scoring in two ways: against reference numbers worked out in double precision and
 * stored as JSON, and against small corpora whose results can be reasoned out by hand. The first
 * covers averages, document lengths and scores; the others pin down stemming, token splitting,
 * very common terms and document indices that are repeated or do not exist.
 */
#include "ml/search/KeywordIndex.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::ml::KeywordIndex;

namespace
{
juce::var readJson (const juce::File& file)
{
    auto parsed = juce::JSON::parse (file.loadFileAsString());
    EXPECT_TRUE (parsed.isObject()) << file.getFullPathName();
    return parsed;
}

void expectRelativelyNear (double actual, double expected, const juce::String& what)
{
    // Relative above 1 and absolute below it: an expected 200 allows 0.002, an expected 0.01
    // allows 0.00001.
    const auto tolerance = 1e-5 * std::max (1.0, std::abs (expected));
    EXPECT_NEAR (actual, expected, tolerance) << what;
}
}

TEST (KeywordIndex, MatchesTheDoublePrecisionReference)
{
    const auto cases = readJson (juce::File (VARDEL_ML_SOURCE_FIXTURES).getChildFile ("bm25_cases.json"));
    const auto reference = readJson (juce::File (VARDEL_ML_FIXTURES).getChildFile ("bm25_reference.json"));

    std::vector<juce::String> documents;
    for (const auto& d : *cases["documents"].getArray())
        documents.push_back (d.toString());

    const KeywordIndex index (documents);
    ASSERT_EQ (index.getCorpusSize(), (int) documents.size());
    expectRelativelyNear (index.getAverageIdf(), (double) reference["averageIdf"], "average idf");
    expectRelativelyNear (index.getAverageDocumentLength(), (double) reference["averageDocumentLength"], "average length");

    const auto& lengths = *reference["lengths"].getArray();
    for (int i = 0; i < lengths.size(); ++i)
        EXPECT_EQ (index.tokenize (documents[(size_t) i]).size(), (int) lengths[i]) << documents[(size_t) i];

    const auto& queries = *cases["queries"].getArray();
    const auto& expected = *reference["scores"].getArray();
    ASSERT_EQ (queries.size(), expected.size());

    for (int q = 0; q < queries.size(); ++q)
    {
        std::vector<uint64_t> indices;
        for (const auto& i : *queries[q]["indices"].getArray())
            indices.push_back ((uint64_t) (int) i);

        const auto scores = index.getScores (queries[q]["text"].toString(), indices);
        // Holds one score for each requested index, in the same order, so both lists are walked
        // with the same k.
        const auto& want = *expected[q].getArray();
        ASSERT_EQ (scores.size(), (size_t) want.size());
        for (size_t k = 0; k < scores.size(); ++k)
            expectRelativelyNear (scores[k], (double) want[(int) k], queries[q]["text"].toString() + " at " + juce::String ((int) k));
    }
}

TEST (KeywordIndex, TokensStemsAndTheCommonTermRule)
{
    const KeywordIndex index ({ "ambience city", "ambience cities", "ambience glass", "boxes" });

    EXPECT_EQ (KeywordIndex::stem ("cities"), "city");
    EXPECT_EQ (KeywordIndex::stem ("boxes"), "box");
    // Only one s comes off, so the stem need not be a real word; it only has to be the same for
    // documents and queries.
    EXPECT_EQ (KeywordIndex::stem ("glass"), "glas");
    EXPECT_EQ (KeywordIndex::stem ("rain"), "rain");

    // Each whitespace character separates, so two in a row leave an empty token, which is kept and
    // counts towards the length.
    EXPECT_EQ (index.tokenize ("Two  Words"), juce::StringArray ({ "two", "", "word" }));
    // The outer spaces go and so do the common words "the" and "of", but the empty token between
    // \r and \n stays.
    EXPECT_EQ (index.tokenize ("  The, cat\r\nof\tboxes  "), juce::StringArray ({ "cat", "", "box" }));
    EXPECT_TRUE (index.tokenize ("").isEmpty());

    // "ambience" is in 3 of 4 documents: its raw idf is negative, so it takes epsilon x average.
    ASSERT_TRUE (index.getIdf ("ambience").has_value());
    // With the usual BM25 formula the raw value is ln ((4 - 3 + 0.5) / (3 + 0.5)), about -0.85.
    EXPECT_FLOAT_EQ (*index.getIdf ("ambience"), 0.25f * index.getAverageIdf());
    EXPECT_EQ (index.getIdf ("city"), index.getIdf ("city"));
    // Terms are stored as stems and getIdf() does not stem its argument, so the plural is unknown.
    EXPECT_FALSE (index.getIdf ("cities").has_value());
}

TEST (KeywordIndex, RepeatedAndOutOfRangeIndices)
{
    const KeywordIndex index ({ "rain on roof", "wind", "rain" });

    // Index 3 is one past the last document and the largest does not fit in 32 bits; both must
    // give 0, and a repeated index gets its score again.
    const auto scores = index.getScores ("rain", { 0, 0, 2, 1, 3, 1000000000000ull });
    ASSERT_EQ (scores.size(), 6u);
    // "rain" is in 2 of 3 documents, so its raw idf is negative as well, and the score is above
    // zero only through the replacement value.
    EXPECT_GT (scores[0], 0.0f);
    EXPECT_EQ (scores[0], scores[1]);
    // Both documents hold the word once, but the shorter one scores higher.
    EXPECT_GT (scores[2], scores[0]);
    EXPECT_EQ (scores[3], 0.0f);
    EXPECT_EQ (scores[4], 0.0f);
    EXPECT_EQ (scores[5], 0.0f);

    EXPECT_EQ (index.getScores ("the and of", { 0, 1, 2 }), std::vector<float> (3, 0.0f));

    const KeywordIndex empty ({});
    // With no documents there is no average length to divide by; the result must still be exactly
    // 0, which a NaN would not equal.
    EXPECT_EQ (empty.getScores ("rain", { 0 }), std::vector<float> { 0.0f });
}
