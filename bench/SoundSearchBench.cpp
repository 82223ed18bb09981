// The sound search on a catalogue of the size the factory library may reach: rankAssets over
// 10,000 ambience assets with 384-wide vectors (median and p99 per query), beside a plain scan
// (every text tokenised and scored again, a full sort) and hnswlib's exact BruteforceSearch for
// the dense part; and the build steps: keyword index, 10,000-entry cache load and save, the
// preset index's KD-tree and a 10,000 x 512 sample-embedding CSV. Run on one pinned core:
//   taskset -c 3 build/bench/bench/SoundSearchBench

#include "ml/audio/SampleEmbeddingIndex.h"
#include "ml/search/AmbienceCatalogue.h"
#include "ml/search/TextToPreset.h"
#include "support/TestEnvironment.h"

#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

using namespace vardel::ml;

namespace
{
constexpr int assetCount = 10000, width = 384;

// Ignores the text and returns the next random unit vector, so the same text gives a different
// vector on each call. The fixed seed repeats the sequence from run to run.
struct RandomEmbedder final : TextEmbedder
{
    std::mt19937 random { 9 };
    std::vector<float> embed (std::string) override { return vardel::test::randomUnitVector (random, (size_t) width); }
    int getDimension() const override { return width; }
    EncoderStamp getModelStamp() const override { return { width, 1, 1 }; }
};

// Only 40 words serve assets and queries alike. The assets draw 5.5 words on average, so each word
// turns up about 1,375 times in the corpus and a query word matches many assets.
const std::vector<std::string>& words()
{
    static const std::vector<std::string> all { "rain", "city", "traffic", "forest", "wind", "night", "birds", "distant",
        "heavy", "light", "sea", "waves", "hum", "room", "crowd", "market", "street", "station", "train", "engine", "storm",
        "thunder", "insects", "river", "stream", "leaves", "footsteps", "voices", "children", "dogs", "bells", "church",
        "harbour", "gulls", "factory", "machines", "office", "keyboard", "cafe", "chatter" };
    return all;
}

// Draws with replacement, so a word may repeat, and leaves a space at the end. The distribution
// includes both bounds, hence size() - 1. It advances the caller's generator, so the order of
// calls decides the texts.
std::string randomText (std::mt19937& random, int count)
{
    std::uniform_int_distribution<size_t> pick (0, words().size() - 1);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += words()[pick (random)] + " ";
    return text;
}

/** The catalogue's cache file of 10,000 random assets, written once. */
struct Corpus
{
    vardel::test::ScopedStudioRoot root;
    std::string collection;
    RandomEmbedder embedder;
    juce::CriticalSection lock;
    // The texts and vectors stay in memory as well as in the cache file, so the plain scan works
    // on the data that the catalogue loads.
    std::vector<juce::String> texts;
    std::vector<std::vector<float>> vectors;

    Corpus()
    {
        std::mt19937 random (1);
        juce::Array<juce::var> names, list;
        for (int i = 0; i < assetCount; ++i)
        {
            const auto name = "AMBUrbn_Asset " + juce::String (i);
            names.add (name);
            // The number of random words cycles from 3 to 8 with i: asset 0 gets 3, asset 5 gets 8
            // and asset 6 gets 3 again.
            texts.push_back ("ambience urban, " + juce::String (randomText (random, 3 + i % 6)));
            vectors.push_back (vardel::test::randomUnitVector (random, (size_t) width));

            // Not leaked: a DynamicObject is reference-counted, and the var made from it at the
            // end of the loop takes hold of it.
            auto* o = new juce::DynamicObject();
            o->setProperty ("fileName", "/f/" + name + ".wav");
            o->setProperty ("catID", "AMBUrbn");
            // The searchable text is stored as assetName. The "AMBUrbn_Asset 7" kind of name
            // appears in fileName instead, and in the collection's assetNames.
            o->setProperty ("assetName", texts.back());
            o->setProperty ("embeddings", floatsToVar (vectors.back()));
            list.add (juce::var (o));
        }
        auto* document = new juce::DynamicObject();
        document->setProperty ("FilesEmbeddings", list);
        // The cache's folder may not exist yet under the corpus's root, so it is made before the
        // file is written.
        files().cache.getParentDirectory().createDirectory();
        files().cache.replaceWithText (juce::JSON::toString (juce::var (document)));

        auto* collectionObject = new juce::DynamicObject();
        collectionObject->setProperty ("assetNames", names);
        collection = juce::JSON::toString (juce::var (collectionObject)).toStdString();
    }

    AmbienceCatalogue::Files files() const { return AmbienceCatalogue::defaultFiles(); }

    // Gives a catalogue with its collection names loaded but no cache read; callers load that
    // themselves, which lets one benchmark time the load. The resource lambda returns the same
    // collection for any name and points into this corpus, so the corpus must outlive the
    // catalogue.
    std::unique_ptr<AmbienceCatalogue> makeCatalogue()
    {
        auto c = std::make_unique<AmbienceCatalogue> (lock, embedder, getSharedUniversalCategorySystem(), files(),
                                                      AmbienceCatalogue::Resources { [this] (const char*) { return EmbeddedResource { collection.data(), collection.size() }; },
                                                                                     collection.size() });
        c->loadCollectionNames();
        return c;
    }
};

// Built once, on the first call, and shared by the benchmarks after that.
Corpus& corpus()
{
    static Corpus c;
    return c;
}

struct Query
{
    juce::String text;
    std::vector<float> vector;
};

// A seed of its own keeps the queries apart from the corpus, and being fixed it gives every
// benchmark the same 200. Their length cycles from 2 to 6 words.
std::vector<Query> queries()
{
    std::mt19937 random (5);
    std::vector<Query> q;
    for (int i = 0; i < 200; ++i)
        q.push_back ({ juce::String (randomText (random, 2 + i % 5)), vardel::test::randomUnitVector (random, (size_t) width) });
    return q;
}

// Runs one query per iteration and starts again after the last: 1,000 iterations pass over the 200
// queries five times, while 50 use just the first 50. The queries are made before the loop, so
// only rank is inside the clock readings.
template <typename Function>
void timeEachQuery (benchmark::State& state, Function&& rank)
{
    const auto all = queries();
    std::vector<double> ms;
    size_t next = 0;
    for (auto _ : state)
    {
        const auto& q = all[next++ % all.size()];
        const auto start = std::chrono::steady_clock::now();
        // Keeps the compiler from dropping a result that nobody reads. The result is also
        // destroyed at the end of this statement, so freeing it belongs to the measured time.
        benchmark::DoNotOptimize (rank (q));
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    // Integer arithmetic picks the index: 1,000 samples give 990, while 50 give 49, the slowest
    // sample. With so few iterations the p99 is therefore the maximum.
    state.counters["p99_ms"] = ms[std::min (ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_RankAssets (benchmark::State& state)
{
    auto catalogue = corpus().makeCatalogue();
    // The cache is read before timing starts, so the queries meet a catalogue that is already
    // filled.
    catalogue->loadEmbeddingsCache (corpus().files().cache);
    timeEachQuery (state, [&] (const Query& q) { return catalogue->rankAssets (q.text, q.vector, "Ambience"); });
}
BENCHMARK (BM_RankAssets)->Iterations (1000)->Unit (benchmark::kMillisecond);

// The plain peer: every text tokenised and scored again, every fused score sorted.
void BM_PlainScan (benchmark::State& state)
{
    auto& c = corpus();
    timeEachQuery (state, [&] (const Query& q)
    {
        const KeywordIndex keywords (c.texts);
        // Lists every asset's index, so the keyword scores cover the whole corpus in its own
        // order. The dense scores below follow the same order, which is what lets the two be fused
        // by position.
        std::vector<uint64_t> all (c.texts.size());
        std::iota (all.begin(), all.end(), 0);
        const auto keyword = keywords.getScores (q.text, all);
        std::vector<float> dense;
        for (const auto& v : c.vectors)
            dense.push_back (AmbienceCatalogue::denseScore (v, q.vector));
        const auto fused = AmbienceCatalogue::fuseRanks (dense, keyword, 1.0f, 0.8f);
        std::vector<std::pair<float, int>> pairs;
        // Each score is paired with its index, because sorting would otherwise lose which asset it
        // belongs to.
        for (size_t i = 0; i < fused.size(); ++i)
            pairs.emplace_back (fused[i], (int) i);
        std::sort (pairs.begin(), pairs.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
        // The list has 10,000 entries at this point, so this only cuts it down to the 40 best.
        pairs.resize (40);
        return pairs;
    });
}
BENCHMARK (BM_PlainScan)->Iterations (50)->Unit (benchmark::kMillisecond);

// Writes a CSV of unit vectors once for each pair of rows and columns and returns the same file
// afterwards. Looking up a new pair inserts an empty File, which is how the first call is
// recognised. The returned reference stays valid, since a std::map does not move its elements.
const juce::File& csvFile (int rows, int columns)
{
    static std::map<std::pair<int, int>, juce::File> made;
    auto& file = made[{ rows, columns }];
    if (file == juce::File())
    {
        std::mt19937 random (3);
        file = vardel::test::makeTemporaryFolder ("csv-bench").getChildFile ("embeddings_full_paths.csv");
        // The stream lives inside this block, so its destructor has flushed the last rows before
        // the path is returned to a reader.
        juce::FileOutputStream out (file);
        for (int r = 0; r < rows; ++r)
        {
            // A row is the path followed by its values with 8 decimals; there is no header row.
            out << "/f/sample" << r << ".wav";
            for (const auto x : vardel::test::randomUnitVector (random, (size_t) columns))
                out << "," << juce::String (x, 8);
            out << "\n";
        }
    }
    return file;
}

// hnswlib's exact search over the same dense vectors: the 40 best.
void BM_HnswlibBruteforceTop40 (benchmark::State& state)
{
    // Reading the CSV and building the index happen before the timed queries. Only the query's
    // vector is used here, so there is no keyword part in these times.
    const SampleEmbeddingIndex index (csvFile (assetCount, width).getFullPathName().toStdString());
    timeEachQuery (state, [&] (const Query& q) { return index.findNearest (q.vector, 40); });
}
BENCHMARK (BM_HnswlibBruteforceTop40)->Iterations (1000)->Unit (benchmark::kMillisecond);

void BM_BuildKeywordIndex (benchmark::State& state)
{
    // The index is a temporary, so destroying it is timed along with building it.
    for (auto _ : state)
        benchmark::DoNotOptimize (KeywordIndex (corpus().texts));
}
BENCHMARK (BM_BuildKeywordIndex)->Unit (benchmark::kMillisecond);

void BM_LoadAssetCache (benchmark::State& state)
{
    auto catalogue = corpus().makeCatalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize (catalogue->loadEmbeddingsCache (corpus().files().cache));
}
BENCHMARK (BM_LoadAssetCache)->Iterations (3)->Unit (benchmark::kMillisecond);

// A save merges the file's 10,000 entries with one new record, writes and takes the result in.
void BM_SaveAssetCache (benchmark::State& state)
{
    auto catalogue = corpus().makeCatalogue();
    const auto original = corpus().files().cache.loadFileAsString();
    for (auto _ : state)
    {
        // A save rewrites the file, so each iteration first puts the original text back and
        // empties the catalogue. Timing is paused for this; otherwise the restoring write would be
        // counted as part of the save.
        state.PauseTiming();
        corpus().files().cache.replaceWithText (original);
        catalogue->clearAssets();
        state.ResumeTiming();
        benchmark::DoNotOptimize (catalogue->saveEmbeddingsCache());
    }
}
BENCHMARK (BM_SaveAssetCache)->Iterations (3)->Unit (benchmark::kMillisecond);

void BM_BuildPresetTree (benchmark::State& state)
{
    // The preset index over 10,000 vectors of 384: the KD-tree alone.
    juce::Array<juce::var> list;
    for (int i = 0; i < assetCount; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("presetName", "p" + juce::String (i) + ".vsp");
        o->setProperty ("tags", juce::Array<juce::var>());
        // Reuses the corpus's vectors, so this tree is built over the same 10,000 points that the
        // asset searches use.
        o->setProperty ("embeddings", floatsToVar (corpus().vectors[(size_t) i]));
        list.add (juce::var (o));
    }
    auto* document = new juce::DynamicObject();
    document->setProperty ("PresetsTagEmbeddings", list);
    const auto files = TextToPreset::defaultFiles();
    files.cache.replaceWithText (juce::JSON::toString (juce::var (document)));

    TextToPreset index (std::make_unique<RandomEmbedder>(), files);
    // The entries are loaded on a thread, and -1 waits for it without a limit. Building the tree
    // or counting the entries must wait until that thread has finished.
    index.waitForThreadToExit (-1);
    state.counters["loaded"] = (double) index.getEntries().size();
    for (auto _ : state)
        index.buildTree();
    // Reported beside "loaded" so that a reader can check the time belongs to a tree of the full
    // 10,000 points.
    state.counters["points"] = (double) index.getTreeSize();
}
BENCHMARK (BM_BuildPresetTree)->Iterations (5)->Unit (benchmark::kMillisecond);

void BM_BuildSampleIndexFromCsv (benchmark::State& state)
{
    const auto path = csvFile (assetCount, 512).getFullPathName().toStdString();
    size_t rows = 0;
    for (auto _ : state)
    {
        // Constructed and destroyed within the iteration, so the time covers reading the file,
        // building and freeing. The row count is copied out because the index is gone when the
        // loop ends.
        const SampleEmbeddingIndex index (path);
        rows = index.getData().filePaths.size();
        state.counters["dimension"] = (double) index.getDimension();
    }
    state.counters["rows"] = (double) rows;
}
BENCHMARK (BM_BuildSampleIndexFromCsv)->Iterations (3)->Unit (benchmark::kMillisecond);
}

BENCHMARK_MAIN();
