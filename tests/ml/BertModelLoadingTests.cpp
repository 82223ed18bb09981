/*
 * Checks what the model loader prints, stores and refuses. The synthetic models start from a
 * small, complete BertModelWriter; a test changes its header, vocabulary or tensor records, writes
 * the file and loads it, mostly with a RecordingSink that keeps normal output and errors apart.
 * These three parts must agree with one another, so a test that alters one either adapts the
 * others or expects a particular message. The last test reads stored fixtures instead and compares
 * the weights of the lossy types with the F32 ones.
 */
#include "ml/EncoderTestSupport.h"
#include "support/BertModelWriter.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace vardel::test;
using testing::Eq;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace
{
// A small model: width 8, 2 heads, 1 layer, 16 positions, a vocabulary of 110 entries.
BertModelWriter smallModel (int32_t f16 = 0)
{
    // The numbers are positions, width, intermediate width, heads and layers, in that order. The
    // six words take ids 104 to 109, behind the entries smallVocabulary puts first. The vocabulary
    // test relies on dog and ##s appearing twice.
    return BertModelWriter::complete (smallVocabulary ({ "dog", "##s", "s", "dog", "##s", "rain" }), 16, 8, 16, 2, 1, f16);
}

juce::File writeModel (const BertModelWriter& writer, const char* name = "model.bin")
{
    // One folder serves the whole process and is made on the first call. A repeated name
    // overwrites the earlier file, so a test has to load it before writing the next.
    static const auto folder = makeTemporaryFolder ("bert-models-");
    const auto file = folder.getChildFile (name);
    writer.write (file);
    return file;
}

juce::File writeBytes (const std::vector<uint8_t>& bytes, const char* name)
{
    // The empty writer only serves to get a file in the shared folder; its content is then
    // replaced by the given bytes, which need not form a valid model.
    auto file = writeModel (BertModelWriter(), name);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}
}

TEST (BertModelLoading, PrintsTheHyperParametersAndSizesWhileLoading)
{
    const auto file = writeModel (smallModel());
    RecordingSink sink;
    const auto model = loadQuietly (file, sink);
    ASSERT_NE (model, nullptr) << sink.err;
    EXPECT_EQ (sink.err, "");

    const auto path = file.getFullPathName().toStdString();
    const auto lines = juce::StringArray::fromLines (juce::String (sink.out));
    ASSERT_GE (lines.size(), 12) << sink.out;
    const char* expected[] = {
        "bert_load_from_file: n_vocab = 110",
        "bert_load_from_file: n_max_tokens   = 16",
        "bert_load_from_file: n_embd  = 8",
        "bert_load_from_file: n_intermediate  = 16",
        "bert_load_from_file: n_head  = 2",
        "bert_load_from_file: n_layer = 1",
        "bert_load_from_file: f16     = 0",
    };
    EXPECT_EQ (lines[0].toStdString(), "bert_load_from_file: loading model from '" + path + "' - please wait ...");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (lines[i + 1].toStdString(), expected[i]);

    // 21 tensors: a dot after every 8th.
    EXPECT_THAT (lines[8].toStdString(), MatchesRegex ("bert_load_from_file: ggml ctx size = +[0-9]+\\.[0-9][0-9] MB"));
    // Tensors 8 and 16 give the two dots; 21 stops short of a third at 24.
    EXPECT_EQ (lines[9].toStdString(), "bert_load_from_file: .. done");
    EXPECT_THAT (lines[10].toStdString(), MatchesRegex ("bert_load_from_file: model size = +0\\.0[0-9] MB / num tensors = 21"));
    EXPECT_THAT (lines[11].toStdString(), MatchesRegex ("bert_load_from_file: mem_per_token [0-9]+ KB, mem_per_input [0-9]+ MB"));

    // The workspace of four tokens, per token; mem_per_input has 10 % headroom over all positions.
    EXPECT_EQ (model->mem_per_token, vardel::ml::bert::workspaceBytes (*model, 4) / 4);
    // The product is formed in double and then truncated, and the comparison is exact, so a
    // different rounding fails. With 1000 bytes per token it would be 17600.
    EXPECT_EQ (model->mem_per_input, (int64_t) (1.1 * (double) model->mem_per_token * 16));
    EXPECT_EQ (model->max_batch_n, 0);
    EXPECT_EQ (bert_n_embd (model.get()), 8);
    EXPECT_EQ (bert_n_max_tokens (model.get()), 16);
}

TEST (BertModelLoading, VocabularyKeepsFirstWordsAndRegistersContinuationsTwice)
{
    auto writer = smallModel();
    writer.vocabulary.push_back (std::string (1024, 'x')); // the longest entry allowed
    // The header count, the embedding's second dimension and its data have to grow together: 111
    // entries of width 8 make 888 floats. With one of them left behind, the file would no longer
    // agree with itself and would be refused.
    writer.header[0] = (int32_t) writer.vocabulary.size();
    writer.tensor ("embeddings.word_embeddings.weight").dims[1] = writer.header[0];
    writer.tensor ("embeddings.word_embeddings.weight").data = storeFloats (std::vector<float> (8 * 111, 0.1f), 0);
    writer.tensor ("embeddings.LayerNorm.bias").dims = { 8, 1 }; // a vector may carry its second dimension
    const auto model = loadQuietly (writeModel (writer));
    ASSERT_NE (model, nullptr);

    // Entries: 104 "dog", 105 "##s", 106 "s", 107 "dog", 108 "##s", 109 "rain", 110 "xx...".
    const auto& vocab = model->vocab;
    EXPECT_EQ (vocab.word_ids.at ("dog"), 104);
    EXPECT_EQ (vocab.word_ids.at ("##s"), 105);
    EXPECT_EQ (vocab.word_ids.at ("s"), 106);
    // This table is keyed without the ## and takes the later id, while word_ids keeps the full
    // spelling with its first id. The same entry text therefore leads to 108 here and to 105
    // there.
    EXPECT_EQ (vocab.continuation_ids.at ("s"), 108); // a later continuation replaces an earlier one
    EXPECT_EQ (vocab.id_continuations.at (105), "##s");
    EXPECT_EQ (vocab.id_continuations.at (108), "##s");
    // The second dog gets no entry in the id table, so bert_vocab_id_to_token answers 107 with the
    // unknown marker below. Id 108 has no word either, but is found among the continuations.
    EXPECT_EQ (vocab.id_words.count (107), 0u);
    EXPECT_EQ (vocab.id_words.count (108), 0u);
    EXPECT_EQ (vocab.word_ids.at (std::string (1024, 'x')), 110);

    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), 104), "dog");
    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), 105), "##s");
    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), 108), "##s");
    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), 107), "[UNK TOKEN from bert_vocab]");
    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), 101), "[CLS]");
    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), -1), "[UNK TOKEN from bert_vocab]");
    // With 111 entries the last id is 110, so this is the first one past the end.
    EXPECT_STREQ (bert_vocab_id_to_token (model.get(), 111), "[UNK TOKEN from bert_vocab]");
}

TEST (BertModelLoading, BrokenFilesAreRefusedWithTheirMessage)
{
    using Edit = std::function<void (BertModelWriter&)>;
    using Cut = std::function<void (std::vector<uint8_t>&)>;
    // One damaged file and the message it must give. The edit changes the writer before it is
    // turned into bytes; the cut changes the finished bytes, for damage such as a file that ends
    // too early.
    struct Case
    {
        const char* name;
        Edit edit;
        Cut cut;
        std::string message; // "%p" stands for the file's path
        // Set where the message holds byte counts that the table does not spell out; the message
        // is then a regular expression.
        bool asPattern = false;
        int32_t f16 = 0;
    };

    // Overwrites one 4-byte value in place, so the record keeps its size and only its content is
    // at fault. The offset fits F32 records only.
    const auto setFloat = [] (BertTensorRecord& record, size_t index, float value) { std::memcpy (record.data.data() + 4 * index, &value, 4); };
    const auto noEdit = [] (BertModelWriter&) {};
    const auto noCut = [] (std::vector<uint8_t>&) {};

    // The numbers follow from the small model. Eight LayerNorm values take 32 bytes as F32 and 16
    // as half floats; the 16 x 8 output weights take 512 and 256. Bytes 6 and 7 are the fourth
    // half float, where little-endian 0x7c00 is infinity. Magic and seven header values take 32
    // bytes, so 20 bytes end inside the header and 1024 leave 992. With 30522 entries of width
    // 16384 the word embeddings alone claim 2,000,289,792 bytes, hence at least ten digits.
    const Case cases[] = {
        { "bad magic", [] (auto& w) { w.magic = 0x67676d6d; }, noCut, "bert_load_from_file: invalid model file '%p' (bad magic)\n" },
        { "transposed shape", [] (auto& w) { w.tensor ("encoder.layer.0.intermediate.dense.weight").dims = { 16, 8 }; }, noCut,
          "bert_load_from_file: tensor 'encoder.layer.0.intermediate.dense.weight' has wrong shape in model file: got [8, 16], expected [16, 8]\n" },
        { "bad f16", [] (auto& w) { w.header[6] = 4; }, noCut, "bert_load_from_file: invalid model file '%p' (bad f16 value 4)\n" },
        { "unknown tensor", [] (auto& w) { w.tensor ("encoder.layer.0.attention.self.query.weight").name = "encoder.layer.0.attention.self.quarry.weight"; }, noCut,
          "bert_load_from_file: unknown tensor 'encoder.layer.0.attention.self.quarry.weight' in model file\n" },
        { "wrong count", [] (auto& w) { w.tensor ("embeddings.token_type_embeddings.weight").dims = { 8, 3 }; }, noCut,
          "bert_load_from_file: tensor 'embeddings.token_type_embeddings.weight' has wrong size in model file\n" },
        { "unknown ftype", [] (auto& w) { w.tensor ("embeddings.LayerNorm.bias").ftype = 5; }, noCut,
          "bert_load_from_file: unknown ftype 5 in model file\n" },
        { "wrong byte size", [] (auto& w) { w.tensor ("embeddings.LayerNorm.bias").ftype = 1; }, noCut,
          "bert_load_from_file: tensor 'embeddings.LayerNorm.bias' has wrong size in model file: got 32, expected 16\n" },
        { "half-size weights in an F32 model", [] (auto& w) { w.tensor ("encoder.layer.0.output.dense.weight").ftype = 1; }, noCut,
          "bert_load_from_file: tensor 'encoder.layer.0.output.dense.weight' has wrong size in model file: got 512, expected 256\n" },
        { "data cut short", noEdit, [] (auto& b) { b.resize (b.size() - 3); },
          "bert_load_from_file: tensor 'encoder.layer.0.output.LayerNorm.bias' is cut short in model file\n" },
        { "record header cut short", noEdit, [] (auto& b) { b.insert (b.end(), { 1, 0, 0, 0, 5, 0 }); },
          "bert_load_from_file: invalid model file '%p' (cut short)\n" },
        { "header cut short", noEdit, [] (auto& b) { b.resize (20); }, "bert_load_from_file: invalid model file '%p' (cut short)\n" },
        { "missing tensor", [] (auto& w) { w.remove ("encoder.layer.0.attention.self.key.bias"); }, noCut,
          "bert_load_from_file: tensor 'encoder.layer.0.attention.self.key.bias' is missing from model file\n" },
        { "repeated tensor", [] (auto& w) { w.tensors.push_back (w.tensor ("embeddings.LayerNorm.weight")); }, noCut,
          "bert_load_from_file: tensor 'embeddings.LayerNorm.weight' appears twice in model file\n" },
        { "three dimensions", [] (auto& w) { w.tensor ("embeddings.token_type_embeddings.weight").dims = { 8, 2, 1 }; }, noCut,
          "bert_load_from_file: tensor record with 3 dimensions in model file\n" },
        { "NaN weight", [&] (auto& w) { setFloat (w.tensor ("encoder.layer.0.output.dense.weight"), 17, std::nanf ("")); }, noCut,
          "bert_load_from_file: tensor 'encoder.layer.0.output.dense.weight' holds a value that is not finite\n" },
        { "infinite bias", [&] (auto& w) { setFloat (w.tensor ("embeddings.LayerNorm.bias"), 0, INFINITY); }, noCut,
          "bert_load_from_file: tensor 'embeddings.LayerNorm.bias' holds a value that is not finite\n" },
        { "infinite half weight", [] (auto& w) { auto& d = w.tensor ("embeddings.word_embeddings.weight").data; d[6] = 0x00; d[7] = 0x7c; }, noCut,
          "bert_load_from_file: tensor 'embeddings.word_embeddings.weight' holds a value that is not finite\n", false, 1 },
        { "vocabulary entry over 1024 bytes", [] (auto& w) { w.vocabulary[109] = std::string (1025, 'a'); }, noCut,
          "bert_load_from_file: invalid model file '%p' (vocabulary entry 109 is 1025 bytes long, at most 1024 allowed)\n" },
        { "no heads", [] (auto& w) { w.header[4] = 0; }, noCut, "bert_load_from_file: invalid model file '%p' (hyper-parameters must be positive)\n" },
        { "negative layer count", [] (auto& w) { w.header[5] = -1; }, noCut, "bert_load_from_file: invalid model file '%p' (hyper-parameters must be positive)\n" },
        { "width not a multiple of the heads", [] (auto& w) { w.header[4] = 3; }, noCut,
          "bert_load_from_file: invalid model file '%p' (n_embd is not a multiple of n_head)\n" },
        { "102 entries", [] (auto& w) { w.vocabulary.resize (102); w.header[0] = 102; }, noCut,
          "bert_load_from_file: invalid model file '%p' (fewer than 103 vocabulary entries)\n" },
        { "4-bit rows of 8 values", [] (auto& w) { w.header[6] = 2; }, noCut,
          "bert_load_from_file: invalid model file '%p' (4-bit weights need rows of a multiple of 32 values)\n" },
        { "2 GB claimed in a 1 kB file", [] (auto& w) { w.header[0] = 30522; w.header[2] = 16384; }, [] (auto& b) { b.resize (1024); },
          "bert_load_from_file: invalid model file '%p' \\(its sizes need [0-9]{10,} more bytes, 992 are left\\)\n", true },
        { "vocabulary longer than the file", [] (auto& w) { w.header[0] = 1000000; }, noCut,
          "bert_load_from_file: invalid model file '%p' \\(its sizes need [0-9]+ more bytes, [0-9]+ are left\\)\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto writer = smallModel (c.f16);
        c.edit (writer);
        // Turned into bytes only now, so that the edit is included and the cut works on the final
        // layout.
        auto bytes = writer.bytes();
        c.cut (bytes);
        const auto file = writeBytes (bytes, "broken.bin");

        RecordingSink sink;
        const auto model = loadQuietly (file, sink);
        EXPECT_EQ (model, nullptr);

        const auto path = file.getFullPathName().toStdString();
        const auto message = juce::String (c.message).replace ("%p", path).toStdString();
        // Dots are escaped here, after the path has gone in, so that the one in its file extension
        // matches literally. Parentheses have to be escaped in the table itself.
        if (c.asPattern)
            EXPECT_THAT (sink.err, MatchesRegex (juce::String (message).replace (".", "\\.").toStdString()));
        else
            EXPECT_EQ (sink.err, message);
    }
}

TEST (BertModelLoading, BadMagicReadsNothingFurther)
{
    auto writer = smallModel();
    writer.magic = 0x6c6d6767; // the right bytes in the wrong order
    const auto file = writeModel (writer, "magic.bin");

    RecordingSink sink;
    EXPECT_EQ (loadQuietly (file, sink), nullptr);
    // With a good magic the hyper-parameters would be printed next, so output that ends after the
    // first line shows that the loader stopped there.
    EXPECT_EQ (sink.out, "bert_load_from_file: loading model from '" + file.getFullPathName().toStdString() + "' - please wait ...\n");
}

TEST (BertModelLoading, AMissingFileFailsToOpen)
{
    // Nothing writes this file, so opening it is the step that fails.
    const auto file = makeTemporaryFolder ("bert-missing-").getChildFile ("none.bin");
    RecordingSink sink;
    EXPECT_EQ (loadQuietly (file, sink), nullptr);
    EXPECT_EQ (sink.err, "bert_load_from_file: failed to open '" + file.getFullPathName().toStdString() + "'\n");
}

TEST (BertModelLoading, FourBitAndHalfWeightsBecomeFloats)
{
    // The same weights in the four types; the 4-bit ones within their step of the originals.
    const auto reference = loadQuietly (encoderFixture ("tiny-f32.bin"));
    ASSERT_NE (reference, nullptr);

    struct Case { const char* file; float tolerance; };
    // Each tolerance bounds the largest single deviation in the tensor, not the average: 0.002 for
    // half floats, 0.15 and 0.1 for the two 4-bit types.
    for (const auto& c : { Case { "tiny-f16.bin", 2e-3f }, Case { "tiny-q4_0.bin", 0.15f }, Case { "tiny-q4_1.bin", 0.1f } })
    {
        SCOPED_TRACE (c.file);
        const auto model = loadQuietly (encoderFixture (c.file));
        ASSERT_NE (model, nullptr);
        const auto* original = reference->tensors.at ("encoder.layer.1.intermediate.dense.weight");
        const auto* stored = model->tensors.at ("encoder.layer.1.intermediate.dense.weight");
        // The loop walks 2048 values, so the element count is checked first. Loaded weights are
        // plain floats whatever the file's type, which is why data can be compared directly.
        ASSERT_EQ (stored->ne[0] * stored->ne[1], 32 * 64);

        float worst = 0;
        for (int i = 0; i < 32 * 64; ++i)
            worst = std::max (worst, std::fabs (stored->data[i] - original->data[i]));
        EXPECT_LT (worst, c.tolerance);
        // The rounding has to show: a deviation of exactly 0 would mean that the file held the F32
        // weights unchanged.
        EXPECT_GT (worst, 0.0f);
    }
}
