// The ambience generator on a catalogue of the size the factory library may reach: 10,000
// assets (5,000 "Ambience", 5,000 "Other", 384-wide vectors) and an encoder of the product's
// shape (bert-base-uncased vocabulary, 512 positions, 384 wide, 6 layers, F16, random weights).
// A generation runs from the description to the filled template tree (median and p99), the
// service's answer (four of the request's candidates) coming from memory. Its parts alone: the
// query embedding, the ranking over both categories and the template writing; and, apart, one
// exchange with the fake service on 127.0.0.1 through the product's request. The message loop
// runs on its own thread. Run on one pinned core:
//   taskset -c 3 build/release/bench/AmbienceGenerationBench

#include "BenchSupport.h"
#include "core/DataFolders.h"
#include "editor/ambience/EditorAmbience.h"
#include "ml/ambience/GeneratedPresetWriters.h"
#include "ml/bert/SentenceEncoder.h"
#include "support/AmbienceFixtures.h"
#include "support/BertModelWriter.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <random>

namespace
{
using namespace vardel;

// The catalogue holds twice assetsPerCategory entries. The model and the asset vectors both take
// their size from width, so query and asset vectors stay equally long when it changes.
constexpr int assetsPerCategory = 5000, width = 384;

const std::vector<std::string>& words()
{
    static const std::vector<std::string> all { "rain", "city", "traffic", "forest", "wind", "night", "birds", "distant",
        "heavy", "light", "sea", "waves", "hum", "room", "crowd", "market", "street", "station", "train", "engine", "storm",
        "thunder", "insects", "river", "stream", "leaves", "footsteps", "voices", "children", "dogs", "bells", "church",
        "harbour", "gulls", "factory", "machines", "office", "keyboard", "cafe", "chatter", "quiet", "busy", "morning",
        "summer", "winter", "snow", "desert", "cave", "dripping", "tunnel" };
    return all;
}

// Joins count words, drawn with repeats, by single spaces; a count of 0 gives an empty text. The
// generator comes by reference, so each call continues its sequence and the order of calls decides
// the texts.
std::string randomText (std::mt19937& random, int count)
{
    std::uniform_int_distribution<size_t> pick (0, words().size() - 1);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? " " : "") + words()[pick (random)];
    return text;
}

/** The product's setting on test files: the encoder model, the 10,000-entry cache, the
    collection list and ten example plans, and the fake service answering from `answer`. */
struct Rig
{
    // Declared first because resources below is initialised from it; it is therefore destroyed
    // last, after the generator that was given files under it.
    test::ScopedStudioRoot root;
    test::FakeWebService service;
    test::FakeResources embedded;
    juce::File resources = root.getRoot().getChildFile ("ttpResources");
    std::shared_ptr<ml::TextToAssets> generator;
    std::unique_ptr<ml::SentenceEncoder> encoder;

    // Guards answer, which the benchmark thread replaces and both the service's handler and the
    // generator's post read.
    std::mutex answerLock;
    std::string answer;

    Rig()
    {
        // Both must run before the generator and the encoder are built: the encoder is checked for
        // a loaded model right after its construction, and the size of the collection text is read
        // while the set-up is filled.
        writeModel();
        writeCatalogue();

        // The handler ignores the request and returns whatever answerWith stored last, so a
        // query's answer must be stored before its request goes out.
        service.route ("POST", "/v1/messages", [this] (const test::FakeWebService::Received&)
        {
            const std::scoped_lock scope (answerLock);
            return test::FakeWebService::Reply::json (200, answer);
        });

        ml::TextToAssets::Setup setup;
        // Replaces the network in a whole generation. An empty key or body gets a default response
        // instead of the plan, so a generation that lost either on the way does not pass for a
        // normal one.
        setup.post = [this] (const ml::LanguageModelSettings&, const juce::String& key, const juce::String& body)
        {
            const std::scoped_lock scope (answerLock);
            if (key.isEmpty() || body.isEmpty())
                return ml::ServiceResponse {};
            return ml::ServiceResponse { true, 200, juce::String (answer) };
        };
        setup.embedder = std::make_unique<ml::SentenceEncoder>();
        setup.files = { resources.getChildFile (".ttfEmbCache"), resources.getChildFile (".ttfStatus"), 2000 };
        setup.resources = { embedded, embedded.byName[ml::AmbienceCatalogue::collectionResourceName].size() };
        setup.promptLookup = [] (const char* name) { return lookupResourceByName (name); };
        setup.modelFile = getEncoderModelFile();
        setup.service = { service.getOrigin() + "/v1/messages", test::delivered_key::decryptionKey, 10000 };
        generator = std::make_shared<ml::TextToAssets> (std::move (setup));
        // Waits without a time limit for the generator's thread to end, so that neither the key
        // nor the catalogue count below is touched while it still runs.
        generator->waitForThreadToExit (-1);
        generator->encryptedApiKey = test::delivered_key::encrypted;

        // A second encoder beside the one given to the generator: it prepares the queries and is
        // the one BM_EmbedQuery times.
        encoder = std::make_unique<ml::SentenceEncoder>();
        // Stops the program unless the model loaded and exactly 2 * 5000 = 10,000 entries were
        // taken in, since times from a smaller catalogue would mislead.
        if (! encoder->isModelLoaded() || generator->getCatalogue().getAssetTexts().size() != 2 * assetsPerCategory)
            std::abort();
    }

    static void writeModel()
    {
        const auto vocabulary = test::readTokenizerVocabulary (juce::File (VARDEL_ML_VOCABULARY));
        const auto file = getEncoderModelFile();
        file.getParentDirectory().createDirectory();
        test::BertModelWriter::complete (vocabulary, 512, width, 1536, 12, 6, 1, 2024).write (file);
    }

    // Fills three sources for the generator: the embedding cache on disk, and the collection list
    // and example plans in embedded. One random sequence with a fixed seed feeds them, so adding
    // or moving a draw changes everything drawn after it.
    void writeCatalogue()
    {
        std::mt19937 random (1);
        juce::StringArray names;
        juce::Array<juce::var> list;
        for (int i = 0; i < 2 * assetsPerCategory; ++i)
        {
            // The first half is ambience and the second half the other category: entry 0 is named
            // "AMBUrbn_Asset 0", entry 5000 "RAINHvy_Asset 5000".
            const auto ambience = i < assetsPerCategory;
            const auto catID = juce::String (ambience ? "AMBUrbn" : "RAINHvy");
            const auto name = catID + "_Asset " + juce::String (i);
            names.add (name);

            // The object is reference counted: the var made from it below shares its ownership, so
            // it is not deleted here.
            auto* o = new juce::DynamicObject();
            o->setProperty ("fileName", "/f/" + name + ".wav");
            o->setProperty ("catID", catID);
            // Adds 3 to 8 random words: i = 0 gives 3, i = 5 gives 8 and i = 6 gives 3 again.
            o->setProperty ("assetName", juce::String (ambience ? "ambience urban, " : "rain heavy, ") + randomText (random, 3 + i % 6));
            o->setProperty ("embeddings", ml::floatsToVar (test::randomUnitVector (random, (size_t) width)));
            list.add (juce::var (o));
        }
        auto* document = new juce::DynamicObject();
        document->setProperty ("FilesEmbeddings", list);
        resources.createDirectory();
        resources.getChildFile (".ttfEmbCache").replaceWithText (juce::JSON::toString (juce::var (document)));

        embedded.byName[ml::AmbienceCatalogue::collectionResourceName] = test::collectionJson (names);

        juce::Array<juce::var> presets;
        for (int i = 0; i < 10; ++i)
        {
            auto* preset = new juce::DynamicObject();
            preset->setProperty ("soundscape", juce::String (randomText (random, 6)));
            juce::Array<juce::var> assets, labels;
            for (int n = 0; n < 4; ++n)
            {
                // The stride of 97 spreads the 40 picks without a repeat: i = 0, n = 1 takes entry
                // 97, and the last, i = 9, n = 3, takes 39 * 97 = 3783. That is below 5000, so the
                // examples name ambience entries.
                assets.add (names[(i * 4 + n) * 97 % names.size()]);
                labels.add (juce::String (words()[(size_t) (i * 4 + n) % words().size()]));
            }
            preset->setProperty ("assets", assets);
            preset->setProperty ("labels", labels);
            auto* element = new juce::DynamicObject();
            element->setProperty ("preset", juce::var (preset));
            presets.add (juce::var (element));
        }
        auto* examples = new juce::DynamicObject();
        examples->setProperty ("presets", presets);
        embedded.byName[ml::AmbienceCatalogue::examplesResourceName] = juce::JSON::toString (juce::var (examples)).toStdString();
    }

    /** The service's envelope around a plan of four of the description's candidates, the
        second and fourth layers from the "Other" category. */
    std::string planFor (const juce::String& description)
    {
        // Uses the generator's own cleaning and catalogue, so that the plan names assets from the
        // same ranking. Generator and encoder must therefore exist already.
        const auto cleaned = ml::TextToAssets::cleanDescription (description);
        const auto query = encoder->embed (cleaned.toStdString());
        auto& catalogue = generator->getCatalogue();
        const auto ambience = catalogue.rankAssets (cleaned, query, "Ambience");
        const auto other = catalogue.rankAssets (cleaned, query, "Other");
        // The plan takes two names from each ranking, so a shorter one would be read past its end.
        if (ambience.size() < 2 || other.size() < 2)
            std::abort();

        // Nothing is escaped; this gives valid JSON because the names built in writeCatalogue hold
        // no quotes or backslashes.
        const auto quoted = [] (const juce::String& s) { return "\"" + s + "\""; };
        const auto plan = "{\"labels\": [\"Rain\", \"Wind\", \"Traffic\", \"Birds\"], \"assets\": ["
                          + quoted (ambience[0].assetName) + ", " + quoted (other[0].assetName) + ", "
                          + quoted (ambience[1].assetName) + ", " + quoted (other[1].assetName) + "]}";
        return test::serviceEnvelope (plan.toStdString());
    }

    void answerWith (std::string envelope)
    {
        const std::scoped_lock scope (answerLock);
        answer = std::move (envelope);
    }
};

// A holder rather than a plain static Rig, so that main can choose when the rig is destroyed.
std::unique_ptr<Rig>& rigHolder()
{
    static std::unique_ptr<Rig> holder;
    return holder;
}

// Builds the rig on the first call, which writes the model and the whole catalogue. Nothing is
// locked here, so calls belong on the thread that runs the benchmarks. A call after main's reset
// would build another rig.
Rig& rig()
{
    if (rigHolder() == nullptr)
        rigHolder() = std::make_unique<Rig>();
    return *rigHolder();
}

// Worked out beforehand so that a benchmark can time one part alone: the embedding takes cleaned,
// the ranking takes cleaned and vector, and the whole generation starts from description with
// answer stored for it.
struct Query
{
    juce::String description;
    juce::String cleaned;
    std::vector<float> vector;
    std::string answer;
};

/** 100 descriptions of 3 to 14 words, with their embeddings and planned answers. */
const std::vector<Query>& queries()
{
    // Built once and kept for all benchmarks. The first call also builds the rig if needed and
    // runs two embeddings and two rankings per query, so it must stay outside timed code.
    static const auto all = []
    {
        std::mt19937 random (5);
        std::vector<Query> q;
        for (int i = 0; i < 100; ++i)
        {
            Query query;
            query.description = juce::String (randomText (random, 3 + i % 12));
            query.cleaned = ml::TextToAssets::cleanDescription (query.description);
            query.vector = rig().encoder->embed (query.cleaned.toStdString());
            query.answer = rig().planFor (query.description);
            q.push_back (std::move (query));
        }
        return q;
    }();
    return all;
}

/** Times each call (before: untimed set-up for the query), median and p99 in ms. */
template <typename Before, typename Function>
void timeEachQuery (benchmark::State& state, Before&& before, Function&& function)
{
    const auto& all = queries();
    std::vector<double> ms;
    size_t next = 0;
    for (auto _ : state)
    {
        // Wraps around after 100 queries: 300 iterations run each query three times, while 50
        // iterations run just the first half.
        const auto& q = all[next++ % all.size()];
        before (q);
        const auto start = std::chrono::steady_clock::now();
        function (q);
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        ms.push_back (elapsed);
        // The library expects seconds, so 2.5 ms is passed as 0.0025.
        state.SetIterationTime (elapsed / 1000.0);
    }
    std::sort (ms.begin(), ms.end());
    // Of 300 sorted times the median is element 150 and the p99 element 297, which leaves two
    // positions above it.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min (ms.size() - 1, ms.size() * 99 / 100)];
}

template <typename Function>
void timeEachQuery (benchmark::State& state, Function&& function)
{
    timeEachQuery (state, [] (const Query&) {}, std::forward<Function> (function));
}

// The whole generation: description to the filled template tree.
void BM_GenerateToTemplateTree (benchmark::State& state)
{
    auto& r = rig();
    int failed = 0;
    // Each query gets its own answer, because the plan names candidates of that description and
    // another query's ranking may not contain them.
    timeEachQuery (state, [&] (const Query& q) { r.answerWith (q.answer); }, [&] (const Query& q)
    {
        const auto plan = r.generator->generateAmbience (q.description);
        auto tree = EditorAmbience::parseAmbienceTemplate();
        ml::writeAmbienceLayers (tree, plan.layers);
        // Adds at most 1 per generation, however many of the checks fail. The times stand for
        // complete generations when this counter ends at 0.
        failed += plan.status != 0 || plan.layers[3].path.isEmpty() || ! tree.isValid();
        benchmark::DoNotOptimize (tree);
    });
    state.counters["failed"] = failed;
}
// Manual time reports the measured part of each iteration and leaves out the set-up before it. The
// fixed count settles how many samples the quantiles rest on.
BENCHMARK (BM_GenerateToTemplateTree)->Iterations (300)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_EmbedQuery (benchmark::State& state)
{
    timeEachQuery (state, [&] (const Query& q) { benchmark::DoNotOptimize (rig().encoder->embed (q.cleaned.toStdString())); });
}
BENCHMARK (BM_EmbedQuery)->Iterations (300)->UseManualTime()->Unit (benchmark::kMillisecond);

// The candidates of both categories, as a generation ranks them (a full scan of each).
void BM_RankBothCategories (benchmark::State& state)
{
    // The query vectors are ready beforehand, so no embedding falls into the ranking time.
    auto& catalogue = rig().generator->getCatalogue();
    timeEachQuery (state, [&] (const Query& q)
    {
        benchmark::DoNotOptimize (catalogue.rankAssets (q.cleaned, q.vector, "Ambience"));
        benchmark::DoNotOptimize (catalogue.rankAssets (q.cleaned, q.vector, "Other"));
    });
}
BENCHMARK (BM_RankBothCategories)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMillisecond);

// One request to the fake service on 127.0.0.1 through the product's request, and its answer read.
void BM_ServiceExchangeOverLoopback (benchmark::State& state)
{
    auto& r = rig();
    const auto settings = ml::LanguageModelSettings { r.service.getOrigin() + "/v1/messages", test::delivered_key::decryptionKey, 10000 };
    // The content does not matter, because the handler does not look at it; the 6000 characters
    // just give the request a length to send.
    const juce::String body (std::string (6000, ' '));
    timeEachQuery (state, [&] (const Query& q) { r.answerWith (q.answer); }, [&] (const Query&)
    {
        const auto response = ml::postMessage (settings, test::delivered_key::plaintext, body);
        benchmark::DoNotOptimize (ml::parseAmbienceAnswer (&response));
    });
}
BENCHMARK (BM_ServiceExchangeOverLoopback)->Iterations (50)->UseManualTime()->Unit (benchmark::kMillisecond);

// The built-in template parsed and written with a plan's four layers.
void BM_WriteTemplate (benchmark::State& state)
{
    std::array<ml::AmbienceLayer, 4> layers;
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i] = { "/f/AMBUrbn_Asset " + juce::String ((int) i) + ".wav", "Layer " + juce::String ((int) i), i % 2 == 0 ? "granular" : "sampler" };
    // The query is not used, but timeEachQuery still builds the queries, and with them the rig,
    // even when this benchmark runs alone.
    timeEachQuery (state, [&] (const Query&)
    {
        // Parsed anew each time, since the writer works on the tree it is given.
        auto tree = EditorAmbience::parseAmbienceTemplate();
        ml::writeAmbienceLayers (tree, layers);
        benchmark::DoNotOptimize (tree);
    });
}
BENCHMARK (BM_WriteTemplate)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMillisecond);
}

int main (int argc, char** argv)
{
    vardel::test::TestEnvironment environment;
    vardel::bench::MessageLoopThread messageLoop;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Destroys the rig while the message loop and the test environment still exist. Left to the
    // static holder, it would go after main had ended both.
    rigHolder().reset();
    return 0;
}
