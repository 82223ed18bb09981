/*
 * Runs SentenceEncoder with its model file absent, incomplete and complete, inside a
 * ScopedStudioRoot that must exist before the encoder is built or a model is installed. Expected
 * vectors come from evaluate, which feeds hand-written ids straight to bert_eval, so the encoder's
 * own tokenizing and cutting are what is compared. Standard output and the printed usage are
 * checked through a separate tool process, because the usage path ends its process.
 */
#include "ml/EncoderTestSupport.h"
#include "ml/bert/SentenceEncoder.h"

#include "core/DataFolders.h"
#include "platform/DataFolders.h"
#include "support/BertModelWriter.h"
#include "support/CapturingLogger.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace vardel::test;
using testing::HasSubstr;
using testing::Not;

namespace
{
// Ids of these words in the real-vocabulary fixture; they have to match the file that evaluate and
// installModel use.
constexpr bert_vocab_id dog = 3899, rain = 4542, forest = 3224;

void installModel (const juce::File& model)
{
    // The folder may not exist yet under a fresh root, so it is made before the copy. A failed
    // ASSERT returns from this helper only, not from the test that called it.
    const auto target = getEncoderModelFile();
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (model.copyFileTo (target));
}

// Looks at the top level of the temporary folder only. The tests expect an empty list, which shows
// that loading left no log file there.
juce::Array<juce::File> logFiles()
{
    return vardel::platform::temporaryFolder().findChildFiles (juce::File::findFiles, false, "*.log");
}

std::vector<float> evaluate (const std::vector<bert_vocab_id>& ids)
{
    static const auto model = loadQuietly (encoderFixture ("real-vocabulary.bin"));
    // bert_eval writes into a buffer the caller provides, so it is sized to the model's dimension
    // first.
    std::vector<float> out ((size_t) bert_n_embd (model.get()));
    bert_eval (model.get(), 1, ids.data(), (int32_t) ids.size(), out.data());
    return out;
}

// Only the thread count varies, because the usage prints the value held at that moment as the
// default: after "-t 2" it says 2.
std::string usageText (int threads = 4)
{
    return "usage: params [options]\n"
           "\n"
           "options:\n"
           "  -h, --help            show this help message and exit\n"
           "  -s SEED, --seed SEED  RNG seed (default: -1)\n"
           "  -t N, --threads N     number of threads to use during computation (default: " + std::to_string (threads) + ")\n"
           "  -p PROMPT, --prompt PROMPT\n"
           "                        prompt to start generation with (default: random)\n"
           "  --port p     port to bind in server mode (default: 8080)\n"
           "  -m FNAME, --model FNAME\n"
           "                        model path (default: model.bin)";
}
}

TEST (SentenceEncoder, WithoutAModelEveryVectorIsEmpty)
{
    ScopedStudioRoot root;
    vardel::ml::SentenceEncoder encoder;
    EXPECT_FALSE (encoder.isModelLoaded());
    EXPECT_TRUE (encoder.embed ("rain on a tin roof").empty());
    EXPECT_TRUE (logFiles().isEmpty());
}

TEST (SentenceEncoder, AMissingModelIsLoggedOnceAndNothingGoesToStandardError)
{
    ScopedStudioRoot root;
    CapturingLogger logger;

    // The inner block destroys both encoders before the capture is read, so anything written
    // during their destruction is included as well.
    testing::internal::CaptureStderr();
    {
        vardel::ml::SentenceEncoder first;
        vardel::ml::SentenceEncoder second;
        EXPECT_FALSE (first.isModelLoaded());
        EXPECT_FALSE (second.isModelLoaded());
    }
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ (errors, "");
    const auto text = logger.getText();
    const auto expected = vardel::ml::SentenceEncoder::missingModelText (getEncoderModelFile());
    EXPECT_THAT (text.toStdString(), HasSubstr (expected.toStdString()));
    // The first and last positions agree when the text occurs once, but also when it is absent and
    // both are -1; the HasSubstr check above rules that out.
    EXPECT_EQ (text.indexOf (expected), text.lastIndexOf (expected)) << "said once: " << text;
    EXPECT_THAT (text.toStdString(), Not (HasSubstr ("bert_load_from_file")));
    EXPECT_TRUE (logFiles().isEmpty());
}

TEST (SentenceEncoder, ABrokenModelIsNotUsed)
{
    ScopedStudioRoot root;
    auto writer = BertModelWriter::complete (smallVocabulary ({ "dog" }), 16, 8, 16, 2, 1, 0);
    // One tensor is taken out of an otherwise complete model, so the file exists and can be read
    // but must still be refused.
    writer.remove ("embeddings.LayerNorm.bias");
    const auto file = root.getRoot().getChildFile ("broken.bin");
    writer.write (file);
    installModel (file);

    vardel::ml::SentenceEncoder encoder;
    EXPECT_FALSE (encoder.isModelLoaded());
    EXPECT_TRUE (encoder.embed ("dog").empty());
    EXPECT_TRUE (logFiles().isEmpty());
}

TEST (SentenceEncoder, EmbedsTheFirst254PiecesOfAText)
{
    ScopedStudioRoot root;
    installModel (encoderFixture ("real-vocabulary.bin"));

    vardel::ml::SentenceEncoder encoder;
    ASSERT_TRUE (encoder.isModelLoaded());
    EXPECT_TRUE (logFiles().isEmpty());

    // With a model loaded, empty text still gives a full vector, made from the two framing ids. An
    // empty vector means that no model is loaded.
    EXPECT_EQ (encoder.embed (""), evaluate ({ 101, 102 }));
    EXPECT_EQ (encoder.embed ("Dog"), evaluate ({ 101, dog, 102 }));

    std::string text;
    // 101, then 254 times rain, then 102 makes 256 ids. The 50 forest words added to the text
    // afterwards lie beyond the cut and must not change the vector.
    std::vector<bert_vocab_id> first254 { 101 };
    for (int i = 0; i < 254; ++i)
    {
        text += "rain ";
        first254.push_back (rain);
    }
    first254.push_back (102);
    for (int i = 0; i < 50; ++i)
        text += "forest ";

    const auto vector = encoder.embed (text);
    ASSERT_EQ (vector.size(), 8u);
    EXPECT_EQ (vector, evaluate (first254));
    // Shows that the vector depends on the ids; without it, a model giving one vector for
    // everything would pass the comparison above.
    EXPECT_NE (vector, evaluate ({ 101, rain, forest, 102 }));

    encoder.release();
    EXPECT_FALSE (encoder.isModelLoaded());
    EXPECT_TRUE (encoder.embed ("dog").empty());
}

TEST (SentenceEncoderConcurrency, TwoEmbeddersLoadOnTwoThreadsAtOnce)
{
    ScopedStudioRoot root;
    installModel (encoderFixture ("real-vocabulary.bin"));

    std::vector<float> vectors[2];
    bool loaded[2] = {};
    std::thread threads[2];
    // Each encoder is built inside its thread so that the two loads can overlap. The index is
    // captured by value because the loop goes on changing it, and each thread writes only its own
    // array elements, which are read after the joins.
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread ([&, i] {
            vardel::ml::SentenceEncoder encoder;
            loaded[i] = encoder.isModelLoaded();
            vectors[i] = encoder.embed ("wind in the forest");
        });
    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (loaded[0]);
    EXPECT_TRUE (loaded[1]);
    EXPECT_EQ (vectors[0].size(), 8u);
    EXPECT_EQ (vectors[0], vectors[1]);
    EXPECT_TRUE (logFiles().isEmpty());
}

TEST (SentenceEncoder, StandardOutputStillReachesTheParentAfterLoading)
{
    ScopedStudioRoot root;
    installModel (encoderFixture ("real-vocabulary.bin"));

    // The pattern has to match the whole output, so progress text from the loader on standard
    // output would fail the test. The length 8 is the fixture's dimension.
    const auto output = runTestTool ({ "vardel_bert_tool", "embed", "rain" }).toStdString();
    EXPECT_THAT (output, testing::MatchesRegex ("loaded 1 length 8 sum -?[0-9]+\\.[0-9]+"));
    EXPECT_THAT (output, Not (HasSubstr ("bert_load_from_file")));
    EXPECT_TRUE (logFiles().isEmpty());
}

TEST (SentenceEncoder, ParametersAreReadInPairs)
{
    // Options may come in short or long form and in differing order. Those left out keep their
    // defaults, as port 8080 and model.bin do in the second call.
    EXPECT_EQ (runTestTool ({ "vardel_bert_tool", "params", "-t", "3", "--port", "99", "-m", "m.bin", "--prompt", "rain" }),
               "threads 3 port 99 model m.bin prompt rain");
    EXPECT_EQ (runTestTool ({ "vardel_bert_tool", "params", "--threads", "12", "-p", "wind" }),
               "threads 12 port 8080 model model.bin prompt wind");

    // Unknown options, an option without its value and help all print the usage and end the process.
    struct Case { std::vector<juce::String> arguments; std::string before; int threads; };
    // Arguments are handled from left to right: in the second case "-t 2" is already stored when
    // "--model" is found to lack its value, so the usage shows 2 instead of 4.
    const Case cases[] = {
        { { "-s", "5" }, "error: unknown argument: -s\n", 4 },
        { { "-t", "2", "--model" }, "error: unknown argument: --model\n", 2 },
        { { "--help" }, "", 4 },
    };
    for (const auto& c : cases)
    {
        juce::StringArray arguments { "vardel_bert_tool", "params" };
        for (const auto& a : c.arguments)
            arguments.add (a);
        EXPECT_EQ (runTestTool (arguments).toStdString(), c.before + usageText (c.threads));
    }

    // These run in the test's own process, since a bad number throws instead of exiting. "x" has
    // no digits, and 99999999999 does not fit a 32-bit int. The count of 3 includes the program
    // name.
    bert_cli_params params { 1, 2, "m", "p" };
    const char* notANumber[] = { "tool", "--threads", "x" };
    EXPECT_THROW (bert_params_parse (3, const_cast<char**> (notANumber), &params), std::invalid_argument);
    const char* tooLarge[] = { "tool", "--port", "99999999999" };
    EXPECT_THROW (bert_params_parse (3, const_cast<char**> (tooLarge), &params), std::out_of_range);
}
