/*
 * Checks the tokenizer's ids against fixed lists, on a model with a real vocabulary and on a tiny
 * one written for a single test. The local tokenize helpers fill a buffer with -7, call the
 * library and trim the buffer to the count it reported, so a test can compare whole vectors.
 * Messages go to a RecordingSink, which lets a test demand silence or an exact text.
 */
#include "ml/EncoderTestSupport.h"
#include "support/BertModelWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
// The narrow model over bert-base-uncased's vocabulary, loaded once.
bert_model_context& realVocabulary()
{
    // Set on the first call and shared by later ones. A failed load is kept as null, so later
    // calls throw again instead of reading the file once more.
    static const auto model = loadQuietly (encoderFixture ("real-vocabulary.bin"));
    if (model == nullptr)
        throw std::runtime_error ("real-vocabulary.bin does not load");
    return *model;
}

std::vector<bert_vocab_id> tokenize (bert_model_context& model, const std::string& text, int32_t maxTokens, RecordingSink& sink)
{
    std::vector<bert_vocab_id> ids ((size_t) maxTokens, -7);
    int32_t count = -1;
    vardel::ml::bert::tokenize (model, text.c_str(), ids.data(), &count, maxTokens, sink);
    // The two framing ids are expected even for empty text. If the library leaves count at -1, the
    // max below keeps the cast to size_t from asking for a huge vector.
    EXPECT_GE (count, 2);
    ids.resize ((size_t) std::max (count, 0));
    return ids;
}

std::vector<bert_vocab_id> tokenize (bert_model_context& model, const std::string& text, int32_t maxTokens = 512)
{
    RecordingSink sink;
    return tokenize (model, text, maxTokens, sink);
}
}

TEST (BertTokenizer, RealVocabularyGivesTheWordPiecesOfUncasedBert)
{
    using Ids = std::vector<bert_vocab_id>;
    struct Case { const char* text; Ids ids; };
    // Some literals are split after a hex escape because the next letter, C or e, would otherwise
    // be read as another hex digit.
    const Case cases[] = {
        { "i like strawberries", { 101, 1045, 2066, 13137, 20968, 102 } },
        { "Hello, world!", { 101, 7592, 1010, 2088, 999, 102 } },
        { "rain-forest", { 101, 4542, 1011, 3224, 102 } },
        { "\xc3\x89" "COLE", { 101, 12431, 102 } },                             // "ÉCOLE": É folds to E, then lowers
        { "\xc3\x86r\xc3\xb8 stra\xc3\x9f" "e", { 101, 1054, 2358, 2527, 1041, 102 } }, // "Ærø straße": Æ, ø and ß vanish
        { "   ", { 101, 102 } },
        { "", { 101, 102 } },
        { "the cats", { 101, 1996, 8870, 102 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        RecordingSink sink;
        EXPECT_EQ (tokenize (realVocabulary(), c.text, 512, sink), c.ids);
        EXPECT_EQ (sink.err, "");
    }
}

TEST (BertTokenizer, ALongTextIsCutToTheRoomGiven)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "dog ";

    // Of the 256 places two go to 101 and 102, so 254 of the 1000 words remain and the closing id
    // survives the cut.
    const auto ids = tokenize (realVocabulary(), text, 256);
    ASSERT_EQ (ids.size(), 256u);
    EXPECT_EQ (ids.front(), 101);
    EXPECT_EQ (ids.back(), 102);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), 3899), 254); // "dog"

    // The C interface writes no more than it was given room for.
    std::vector<bert_vocab_id> room (8, -7);
    int32_t count = 0;
    // The buffer holds 8 ids but only 6 are offered; the last two must keep their -7.
    bert_tokenize (&realVocabulary(), text.c_str(), room.data(), &count, 6);
    EXPECT_EQ (count, 6);
    EXPECT_EQ (room, (std::vector<bert_vocab_id> { 101, 3899, 3899, 3899, 3899, 102, -7, -7 }));
}

TEST (BertTokenizer, LessThanTwoIdsOfRoomWritesNothing)
{
    // The two framing ids need room for 2. Below that, ids and count both stay at -7 and the sink
    // gets a message.
    for (int32_t room : { 1, 0, -5 })
    {
        bert_vocab_id ids[2] = { -7, -7 };
        int32_t count = -7;
        RecordingSink sink;
        vardel::ml::bert::tokenize (realVocabulary(), "dog", ids, &count, room, sink);
        EXPECT_EQ (ids[0], -7);
        EXPECT_EQ (count, -7);
        EXPECT_NE (sink.err, "");
    }
}

TEST (BertTokenizer, AnUnknownFirstByteIsReportedAndTheWordGoesOnInContinuations)
{
    // "xog": no piece starts with "x"; "og" is only a continuation. "dog" is a word, "d" too, so
    // "dd" is "d" then the continuation "##d" - which the vocabulary lacks, so it is reported.
    const auto writer = BertModelWriter::complete (smallVocabulary ({ "dog", "##og", "d", "og", "##s" }), 16, 8, 16, 2, 1, 0);
    const auto file = makeTemporaryFolder ("bert-tokens-").getChildFile ("tiny.bin");
    writer.write (file);
    const auto model = loadQuietly (file);
    ASSERT_NE (model, nullptr);

    RecordingSink sink;
    // The five given pieces have ids 104 to 108 in their order: "xog" gives 105 ("##og"), "dogs"
    // gives 104 and 108, "dd" gives 106. The plain "og", 107, does not appear, since the rest of a
    // word matches continuations only.
    EXPECT_EQ (tokenize (*model, "xog dogs dd", 16, sink), (std::vector<bert_vocab_id> { 101, 105, 104, 108, 106, 102 }));
    EXPECT_EQ (sink.err, "bert_tokenize: unknown token 'x'\nbert_tokenize: unknown token 'd'\n");
}
