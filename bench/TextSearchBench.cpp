// Text search through the shipped sentence encoder model: the cosine similarities of paraphrase
// and unrelated phrases (printed at start), encoding one query, and rebuilding the preset-tag
// index of 5,000 presets (each preset file read, its tags embedded, the cache written and read
// back). The peer: numpy computing the same 5,000 vectors from the same model file
// (tests/ml/fixtures/encoder_reference.py), timed in the same run.

#include "BenchSupport.h"

#include "core/DataFolders.h"
#include "ml/bert/SentenceEncoder.h"
#include "ml/search/TextToPreset.h"
#include "support/TestEnvironment.h"

#include <iostream>
#include <numeric>
#include <random>

namespace
{
// Opened anew by each encoder in this file and handed by path to the Python peer, so both sides of
// the comparison read the same weights.
const juce::File shippedModel { VARDEL_ENCODER_MODEL };
// Also the tree size the rebuild benchmark demands, so changing it alters both the work and the
// check.
constexpr int presetCount = 5000;

const std::vector<const char*> soundWords { "rain", "thunder", "wind", "storm", "drizzle", "footsteps", "gravel", "snow", "wood",
    "metal", "concrete", "engine", "truck", "car", "motor", "idle", "whoosh", "swish", "riser", "laser", "gunshot", "blade",
    "sword", "ricochet", "drone", "impact", "texture", "shimmer", "drum", "cloth", "creak", "door", "glass", "paper", "forest",
    "birds", "sea", "waves", "city", "traffic", "room", "tone", "click", "beep", "alert", "blip", "heavy", "distant", "soft",
    "dark", "fast", "slow", "deep", "bright", "crunchy", "wet", "dry", "close", "far" };

// Entry i of tagTexts belongs to Presets/i.vsp, and textsFile holds the same texts one per line in
// the same order for the peer.
struct Presets
{
    juce::File folder, textsFile;
    juce::StringArray tagTexts; // the text the index embeds for each preset
};

// 5,000 presets of one engine whose single sample is named by three to six sound words.
const Presets& presets()
{
    // Built once, on the first call, and shared by the benchmarks. Callers fetch it before their
    // timing loop, which keeps writing 5,000 files out of the measured time.
    static const auto made = [] {
        Presets p;
        p.folder = vardel::test::makeTemporaryFolder ("text-search-bench-");
        p.folder.getChildFile ("Presets").createDirectory();
        // The fixed seed makes each run draw the same words, so timings of different runs cover
        // the same texts.
        std::mt19937 random (2026);
        for (int i = 0; i < presetCount; ++i)
        {
            juce::StringArray words;
            // The remainder is 0 to 3, giving three to six draws. A word drawn twice is kept once,
            // so rain, wind, rain yields a preset of just two words.
            const auto count = 3 + (int) (random() % 4);
            for (int w = 0; w < count; ++w)
                words.addIfNotAlreadyThere (soundWords[random() % soundWords.size()]);

            // The index reads factory samples (their path within the installed assets).
            const auto sample = getFactoryAssetsFolder().getChildFile ("Bench/" + words.joinIntoString ("_") + " " + juce::String (i) + ".wav");
            // The number i at the end of the sample name keeps the paths distinct even when two
            // presets draw the same words.
            const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLUGIN><VWIDGETS><VWIDGET type=\"CoreEngine\" id=\"CoreEngine0\">"
                             "<SAMPLES><SAMPLE path=\"" + sample.getFullPathName() + "\"/></SAMPLES></VWIDGET></VWIDGETS></PLUGIN>\n";
            p.folder.getChildFile ("Presets/" + juce::String (i) + ".vsp").replaceWithText (xml);
            // The words are joined with a comma and a space here but with underscores in the
            // sample name. This text has to match what the index derives from that name, or the
            // encoder-only and peer timings would cover other input than the rebuild.
            p.tagTexts.add (words.joinIntoString (", "));
        }
        p.textsFile = p.folder.getChildFile ("texts.txt");
        p.textsFile.replaceWithText (p.tagTexts.joinIntoString ("\n"));
        return p;
    }();
    return made;
}

// A plain dot product, which equals the cosine only for vectors of unit length, since nothing here
// divides by the norms. The loop follows the length of a, so b must be at least as long.
float cosine (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::inner_product (a.begin(), a.end(), b.begin(), 0.0f);
}

void printSimilarities()
{
    vardel::ml::SentenceEncoder encoder (shippedModel);
    const auto table = juce::File (VARDEL_ML_SOURCE_FIXTURES).getChildFile ("encoder_pairs.tsv");
    std::cout << "paraphrase  unrelated  (text | paraphrase | unrelated)\n";
    for (const auto& row : juce::StringArray::fromLines (table.loadFileAsString()))
    {
        const auto t = juce::StringArray::fromTokens (row, "\t", "");
        // Skips heading rows and rows without exactly three tab-separated fields, which also
        // covers the empty line after a final line break.
        if (row.startsWithChar ('#') || t.size() != 3)
            continue;
        // Kept for both comparisons, so a row costs three encodings instead of four.
        const auto a = encoder.embed (t[0].toStdString());
        std::cout << juce::String (cosine (a, encoder.embed (t[1].toStdString())), 3) << "       "
                  << juce::String (cosine (a, encoder.embed (t[2].toStdString())), 3) << "      " << row.replace ("\t", " | ") << "\n";
    }
}

void BM_EncodeQuery (benchmark::State& state)
{
    vardel::ml::SentenceEncoder encoder (shippedModel);
    // Argument 0 times a single word and argument 1 a whole sentence, to show how the cost grows
    // with the length of the query.
    const std::string query = state.range (0) == 0 ? "footsteps" : "heavy rain drumming on a tin roof during a storm at night";
    for (auto _ : state)
        benchmark::DoNotOptimize (encoder.embed (query));
}
BENCHMARK (BM_EncodeQuery)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_RebuildPresetTagIndex (benchmark::State& state)
{
    const auto& p = presets();
    // Kept apart from the preset folder, so the preset files stay unchanged from one iteration to
    // the next.
    const auto work = vardel::test::makeTemporaryFolder ("text-search-cache-");
    const auto files = p.folder.findChildFiles (juce::File::findFiles, true, "*.vsp");

    for (auto _ : state)
    {
        vardel::ml::TextToPreset::Files paths { work.getChildFile (".ttpEmbCache"), work.getChildFile (".ttpStatus"), shippedModel };
        // Must come before the index is constructed: a cache left by the previous iteration could
        // otherwise be loaded and spare the work being timed.
        paths.cache.deleteFile();
        vardel::ml::TextToPreset index (std::make_unique<vardel::ml::SentenceEncoder> (shippedModel), paths);
        // Waits without a time limit for the index's own thread to end, so that adding presets
        // does not overlap with it. The encoder is made inside the loop too, so loading the model
        // counts towards the time.
        index.waitForThreadToExit (-1);
        for (const auto& f : files)
            index.addPreset (f.getFullPathName());
        // A failed save or a tree of any other size marks the run as an error, so an incomplete
        // rebuild gives no timing.
        if (! index.saveCache() || index.getTreeSize() != (size_t) presetCount)
            state.SkipWithError ("the index was not rebuilt");
    }
    state.counters["presets"] = (double) p.tagTexts.size();
}
BENCHMARK (BM_RebuildPresetTagIndex)->Unit (benchmark::kMillisecond)->Iterations (3);

// The same 5,000 tag texts embedded alone, for the share of the rebuild the encoder takes.
void BM_EncodeTagTexts (benchmark::State& state)
{
    // Made outside the loop, unlike in the rebuild, so the model's loading is not part of this
    // time.
    vardel::ml::SentenceEncoder encoder (shippedModel);
    const auto& p = presets();
    for (auto _ : state)
        for (const auto& text : p.tagTexts)
            benchmark::DoNotOptimize (encoder.embed (text.toStdString()));
}
BENCHMARK (BM_EncodeTagTexts)->Unit (benchmark::kMillisecond);

// Reports the seconds the script prints, not the life of the process as seen from here.
void BM_NumpyPeerTagTexts (benchmark::State& state)
{
    const auto& p = presets();
    for (auto _ : state)
    {
        juce::ChildProcess python;
        const juce::StringArray command { "/usr/bin/python3", juce::String (VARDEL_ML_SOURCE_FIXTURES) + "/encoder_reference.py",
                                          "--model", shippedModel.getFullPathName(), "--time", p.textsFile.getFullPathName() };
        if (! python.start (command))
        {
            state.SkipWithError ("python3 did not start");
            return;
        }
        const auto answer = python.readAllProcessOutput();
        // Takes the number before the first space, so "1.25 s" gives 1.25. Text that does not
        // start with a number, such as a Python traceback, reads as 0 and becomes the error
        // message below.
        const auto seconds = answer.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        if (seconds <= 0.0)
        {
            state.SkipWithError (answer.toRawUTF8());
            return;
        }
        state.SetIterationTime (seconds);
    }
}
// UseManualTime is what makes the library take the value given to SetIterationTime instead of its
// own clock.
BENCHMARK (BM_NumpyPeerTagTexts)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
}

int main (int argc, char** argv)
{
    vardel::test::TestEnvironment environment;
    juce::ScopedJuceInitialiser_GUI juce;
    printSimilarities();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
