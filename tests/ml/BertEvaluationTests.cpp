/*
 * Checks the encoder's evaluation against reference vectors from a JSON fixture, and against
 * itself: batch against single input, text against token ids. Comparisons with the fixture allow
 * 1e-5 per component, while those between two runs of one model are exact. Many outputs are filled
 * with a marker value beforehand, which tells a refused input from an evaluated one. The workspace
 * tests watch the model's compute buffer, which grows during evaluation, so the order of their
 * calls matters.
 */
#include "ml/EncoderTestSupport.h"
#include "support/BertModelWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vardel::test;
namespace bert = vardel::ml::bert;

namespace
{
struct Reference
{
    std::vector<bert_vocab_id> ids;
    std::vector<double> vector;
};

// The fixture maps a model's file name to an array of entries, each with ids and a vector. The
// name must be a key there, as the array is dereferenced at once.
std::vector<Reference> referencesFor (const char* model)
{
    const auto parsed = juce::JSON::parse (encoderFixture ("references.json"));
    std::vector<Reference> references;
    for (const auto& entry : *parsed[model].getArray())
    {
        Reference r;
        for (const auto& id : *entry["ids"].getArray())
            r.ids.push_back ((int) id);
        for (const auto& value : *entry["vector"].getArray())
            r.vector.push_back ((double) value);
        references.push_back (std::move (r));
    }
    return references;
}

// Sums in double, so that rounding here stays far below the 1e-6 the tests allow.
double length (const std::vector<float>& v)
{
    double sum = 0;
    for (float x : v)
        sum += (double) x * x;
    return std::sqrt (sum);
}

// The size check guards the indexing in the loop. A failed ASSERT leaves only this function, so
// the calling test goes on.
void expectNear (const std::vector<float>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "component " << i;
}

std::vector<float> evaluate (bert_model_context& model, const std::vector<bert_vocab_id>& ids)
{
    std::vector<float> out ((size_t) bert_n_embd (&model), 0.0f);
    bert_eval (&model, 1, ids.data(), (int32_t) ids.size(), out.data());
    return out;
}

// Encodings have length 1, so their components lie between -1 and 1 and evaluation cannot produce
// this value.
constexpr float untouched = -42.0f;
}

TEST (BertEvaluation, EveryWeightTypeMatchesAnIndependentFloat64Pass)
{
    for (const char* name : { "tiny-f32.bin", "tiny-f16.bin", "tiny-q4_0.bin", "tiny-q4_1.bin" })
    {
        SCOPED_TRACE (name);
        const auto model = loadQuietly (encoderFixture (name));
        ASSERT_NE (model, nullptr);

        for (const auto& reference : referencesFor (name))
        {
            SCOPED_TRACE (reference.ids.size());
            const auto vector = evaluate (*model, reference.ids);
            expectNear (vector, reference.vector, 1e-5);
            EXPECT_NEAR (length (vector), 1.0, 1e-6);
        }
    }
}

TEST (BertEvaluation, BothInstructionSetsComputeTheSameVectors)
{
    std::vector<const bert::KernelSet*> sets { &bert::baselineKernels() };
    if (bert::processorRunsX86_64_v3())
        sets.push_back (&bert::x86_64_v3Kernels());
    // Kernel sets are compared by address. The last entry is the x86-64-v3 set where the processor
    // runs it, otherwise the baseline.
    EXPECT_EQ (&bert::selectedKernels(), sets.back());

    for (const auto* set : sets)
    {
        SCOPED_TRACE (set->name);
        RecordingSink sink;
        // Handing the set in replaces the automatic choice, so the baseline is exercised on newer
        // processors too. Both are held to the same references, which lets two sets differ by at
        // most 2e-5 per component.
        const ModelPointer model (bert::loadModel (encoderFixture ("tiny-q4_0.bin").getFullPathName().toRawUTF8(), sink, *set));
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (model->kernels, set);

        for (const auto& reference : referencesFor ("tiny-q4_0.bin"))
            expectNear (evaluate (*model, reference.ids), reference.vector, 1e-5);
    }
}

TEST (BertEvaluation, TheOrderOfABatchChangesNothing)
{
    const auto model = loadQuietly (encoderFixture ("tiny-f16.bin"));
    ASSERT_NE (model, nullptr);

    const auto references = referencesFor ("tiny-f16.bin");
    const auto& a = references[2].ids;
    const auto& b = references[3].ids;
    const auto& c = references[0].ids;

    auto run = [&] (std::vector<const std::vector<bert_vocab_id>*> inputs)
    {
        std::vector<const bert_vocab_id*> tokens;
        std::vector<int32_t> counts;
        // One row of 32 floats, the model's width, per input. All rows exist before their
        // addresses are taken, so the pointers stay valid.
        std::vector<std::vector<float>> outputs (inputs.size(), std::vector<float> (32, untouched));
        std::vector<float*> pointers;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            tokens.push_back (inputs[i]->data());
            counts.push_back ((int32_t) inputs[i]->size());
            pointers.push_back (outputs[i].data());
        }
        bert_eval_batch (model.get(), 1, (int32_t) inputs.size(), tokens.data(), counts.data(), pointers.data());
        return outputs;
    };

    const auto forward = run ({ &a, &b, &c });
    const auto backward = run ({ &c, &b, &a });
    // Equality is exact. The first input of one batch is the last of the other and is also run
    // alone, so a result may not depend on its neighbours or on what the workspace held before.
    EXPECT_EQ (forward[0], backward[2]);
    EXPECT_EQ (forward[1], backward[1]);
    EXPECT_EQ (forward[2], backward[0]);
    EXPECT_EQ (forward[0], evaluate (*model, a));
}

TEST (BertEvaluation, EncodingABatchOfTextsEqualsEncodingEachAlone)
{
    const auto model = loadQuietly (encoderFixture ("real-vocabulary.bin"));
    ASSERT_NE (model, nullptr);

    const char* texts[] = { "a long walk through the rain forest at night", "wind", "", "the sea, the sea!" };
    std::vector<std::vector<float>> batch (4, std::vector<float> (8, untouched));
    float* outputs[] = { batch[0].data(), batch[1].data(), batch[2].data(), batch[3].data() };
    bert_encode_batch (model.get(), 1, 32, 4, texts, outputs);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (texts[i]);
        std::vector<float> alone (8, untouched);
        bert_encode (model.get(), 1, texts[i], alone.data());
        EXPECT_EQ (batch[(size_t) i], alone);
        EXPECT_NEAR (length (alone), 1.0, 1e-6);

        std::vector<bert_vocab_id> ids (512);
        int32_t count = 0;
        bert_tokenize (model.get(), texts[i], ids.data(), &count, 512);
        // Without this cut the unused zero ids after count would be evaluated as tokens too.
        ids.resize ((size_t) count);
        // Encoding a text must give exactly what tokenizing and then evaluating its ids gives.
        EXPECT_EQ (alone, evaluate (*model, ids));
    }
}

TEST (BertEvaluation, InputsThatCannotBeEvaluatedLeaveTheirOutputAlone)
{
    const auto model = loadQuietly (encoderFixture ("tiny-f32.bin"));
    ASSERT_NE (model, nullptr);
    const auto nVocab = model->hparams.n_vocab;

    struct Case { const char* name; std::vector<bert_vocab_id> ids; const char* message; };
    // Each case sits just past a limit: 513 is one over 512, and with 125 entries the ids run from
    // 0 to 124, so nVocab itself is the first one outside.
    const Case cases[] = {
        { "513 tokens", std::vector<bert_vocab_id> (513, 104), "Too many tokens, maximum is 512\n" },
        { "no tokens", {}, "bert_eval_batch: input 0 has 0 tokens, at least 1 needed\n" },
        { "negative id", { 101, -1, 102 }, "bert_eval_batch: token id -1 at position 1 of input 0 is outside the vocabulary of 125 entries\n" },
        { "id past the vocabulary", { 101, nVocab, 102 }, "bert_eval_batch: token id 125 at position 1 of input 0 is outside the vocabulary of 125 entries\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> out (32, untouched);
        float* outputs[] = { out.data() };
        const bert_vocab_id* tokens[] = { c.ids.data() };
        const auto count = (int32_t) c.ids.size();

        RecordingSink sink;
        // This overload level accepts a sink, so the whole message can be compared, including the
        // position and the input index.
        bert::evalBatch (*model, 1, tokens, &count, outputs, sink);
        EXPECT_EQ (sink.err, c.message);
        EXPECT_EQ (out, std::vector<float> (32, untouched));
    }

    // In a batch the inputs before a bad one are written, those from it on are not.
    const std::vector<bert_vocab_id> good { 101, 104, 102 }, tooLong (513, 104);
    // The third input is valid by itself, so its untouched row shows that evaluation stops at
    // input 1 and does not skip over it.
    const bert_vocab_id* tokens[] = { good.data(), tooLong.data(), good.data() };
    const int32_t counts[] = { 3, 513, 3 };
    std::vector<std::vector<float>> outputs (3, std::vector<float> (32, untouched));
    float* pointers[] = { outputs[0].data(), outputs[1].data(), outputs[2].data() };
    bert_eval_batch (model.get(), 1, 3, tokens, counts, pointers);
    EXPECT_EQ (outputs[0], evaluate (*model, good));
    EXPECT_EQ (outputs[1], std::vector<float> (32, untouched));
    EXPECT_EQ (outputs[2], std::vector<float> (32, untouched));
}

TEST (BertEvaluation, TheWorkspaceGrowsToTheLongestInputAndNeverShrinks)
{
    const auto model = loadQuietly (encoderFixture ("tiny-q4_1.bin"));
    ASSERT_NE (model, nullptr);
    const auto afterLoad = model->buf_compute.size;
    // Loading already reserves room for at least four tokens.
    EXPECT_GE (afterLoad, bert::workspaceBytes (*model, 4));

    const auto references = referencesFor ("tiny-q4_1.bin");
    const auto& longest = references.back().ids;
    ASSERT_EQ (longest.size(), 512u);

    expectNear (evaluate (*model, longest), references.back().vector, 1e-5);
    const auto grown = model->buf_compute.size;
    EXPECT_GE (grown, bert::workspaceBytes (*model, 512));
    EXPECT_GT (grown, afterLoad);

    // This input runs in the buffer already grown for 512 tokens. It must still give its own
    // vector, so nothing left behind by the longer input may show.
    expectNear (evaluate (*model, references[2].ids), references[2].vector, 1e-5);
    EXPECT_EQ (model->buf_compute.size, grown);
}

TEST (BertEvaluation, AWorkspaceOverOneGibibyteIsRefused)
{
    // Width 1 and 20000 positions: the attention scores of all of them need 1.6 GB.
    const auto writer = BertModelWriter::complete (smallVocabulary ({ "dog" }), 20000, 1, 1, 1, 1, 0);
    const auto file = makeTemporaryFolder ("bert-wide-").getChildFile ("long.bin");
    writer.write (file);
    const auto model = loadQuietly (file);
    ASSERT_NE (model, nullptr);

    // There are as many ids as positions, so the token limit does not refuse them first. The
    // scores take 20000 x 20000 x 4 = 1,600,000,000 bytes, more than the 1,073,741,824 of one
    // gibibyte.
    const std::vector<bert_vocab_id> ids (20000, 104);
    const bert_vocab_id* tokens[] = { ids.data() };
    const int32_t count = 20000;
    float out = untouched;
    float* outputs[] = { &out };

    RecordingSink sink;
    bert::evalBatch (*model, 1, tokens, &count, outputs, sink);
    EXPECT_EQ (sink.err, "bert_eval_batch: tried to increase buffers to batch size 1 but failed\n");
    EXPECT_EQ (out, untouched);
    // A refusal must leave the recorded buffer size below the cap.
    EXPECT_LT (model->buf_compute.size, (size_t) bert::workspaceCap);
}
