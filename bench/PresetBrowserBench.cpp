// The preset browser's catalogue at 5,000 presets in 12 categories, on the calling thread as
// the message thread would run it:
// - getPresets as the page gets it (the reply and the bridge's JSON text), first build and
//   kept reply, beside nlohmann::json dumping the same catalogue (target: under 16 ms);
// - searchPresets over a table of queries from "r" to no match, median and p95 per call
//   (target: p95 under 2 ms), beside std::string::find over keys lowered once;
// - a shared file's reloadIfChanged when nothing changed, beside one ::stat (target: within 2x).

#include "BenchSupport.h"

#include "core/PresetManager.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/SharedJsonFile.h"
#include "bridge/BridgeJson.h"
#include "editor/browser/PresetBrowserProvider.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Builds one synthetic catalogue in memory on first use and times the preset provider and the
// shared-file reader against plain peers doing comparable work. makePresetData() feeds a
// PresetBrowserData held by the single Catalogue, and makeProvider() puts fresh providers over
// that same data, so the first-build, kept-reply, dump and search cases all see identical presets.
// timeQueries() sends the same query table through both searches and reports times per call. Setup
// happens before each benchmark's loop, so generating the catalogue, converting it to
// nlohmann::json and lowering the keys stay out of the measured time.
constexpr int presetCount = 5000;
constexpr int categoryCount = 12;

// Serves both as category names, by category index, and as the words of the preset texts, so it
// needs at least categoryCount entries.
const char* const words[] = { "Rain", "Wind", "Forest", "Storm", "Drone", "Metal", "Glass", "Water", "Fire", "Night", "City", "Engine" };
// The queries go from broad to empty. In the generated labels "r" occurs in 2857 of the 5,000
// (rain, forest, storm and drone), "ra" and "rain" in 715 and "heavy" in 1667; "pack-3" fits 1375
// packages, since it is also the start of "pack-30" to "pack-39"; "zzzz" fits nothing and so
// forces a full scan in the plain search.
const char* const queries[] = { "r", "ra", "rain", "heavy", "forest", "wind 12", "pack-3", "zzzz" };

/** The web service's preset data: short texts, as the catalogue the service publishes. */
juce::var makePresetData()
{
    juce::Array<juce::var> categories;
    // Stays a raw pointer while the loop fills it; the juce::var made from it at the end takes a
    // counted reference, which then manages its lifetime.
    auto* presets = new juce::DynamicObject();

    for (int c = 0; c < categoryCount; ++c)
    {
        // This id ties the two halves together: it is the key of the category's element in the
        // array and the key of its preset list in the presets object.
        const auto id = "cat" + juce::String (c);
        auto* fields = new juce::DynamicObject();
        fields->setProperty ("name", juce::String (words[c]) + " sounds");
        fields->setProperty ("description", "Sounds of " + juce::String (words[c]).toLowerCase());
        fields->setProperty ("thumbnailUrl", "");
        // Each category is an object with a single property, its id, inside an array, so the order
        // of the categories is given by the array and not by the keys.
        auto* element = new juce::DynamicObject();
        element->setProperty (id, juce::var (fields));
        categories.add (juce::var (element));

        juce::Array<juce::var> list;
        // Deals the presets out in turn, so every number from 0 to 4999 is used exactly once.
        // Category 0 gets 0, 12, 24 and so on to 4992; categories 0 to 7 end up with 417 presets
        // and 8 to 11 with 416.
        for (int p = c; p < presetCount; p += categoryCount)
        {
            auto* preset = new juce::DynamicObject();
            // Only the first seven words reach names and labels, so "Water" or "City" appear just
            // as categories and subcategories. Preset 12 is in category 0 but is called "Metal
            // 12", because 12 % 7 is 5: the name does not follow the category.
            const auto word = juce::String (words[p % 7]);
            preset->setProperty ("name", word + " " + juce::String (p));
            preset->setProperty ("label", (p % 3 == 0 ? "Heavy " : "Soft ") + word.toLowerCase() + " " + juce::String (p));
            // Moves on one word every seven presets: 0 to 6 give "Rain", 7 to 13 "Wind", and 84 is
            // back at "Rain".
            preset->setProperty ("subcategory", words[(p / 7) % 12]);
            preset->setProperty ("engine", p % 5 == 0 ? "Morphane" : "CoreEngine");
            preset->setProperty ("package", "pack-" + juce::String (p % 40));
            preset->setProperty ("sampleUrl", "https://media/s/" + juce::String (p) + ".ogg");
            preset->setProperty ("description", "A short text");
            preset->setProperty ("thumbnailUrl", "browser_thumbnails/p" + juce::String (p) + ".png");
            preset->setProperty ("tags", juce::Array<juce::var> { "one", "two" });
            list.add (juce::var (preset));
        }
        presets->setProperty (id, list);
    }

    auto* data = new juce::DynamicObject();
    data->setProperty ("version", "2");
    data->setProperty ("categories", categories);
    data->setProperty ("presets", juce::var (presets));
    return juce::var (data);
}

// Owns what the providers read. The manager and the data are constructed by their member
// initialisers before the constructor's body runs; the body then stores the setting first and
// loads the presets second.
struct Catalogue
{
    Catalogue()
    {
        // Thumbnails from the cache folder: no job reaches the network.
        SettingsStore::getInstance().setValue (settings_keys::local_browser_media, true);
        data->update (makePresetData());
    }

    // The callbacks capture this, so the Catalogue must outlive each provider made here;
    // catalogue() ensures that by never destroying its instance. The providers share one
    // PresetBrowserData.
    PresetBrowserProvider makeProvider()
    {
        return PresetBrowserProvider (PresetBrowserProvider::Services {
            [this]() -> vardel::PresetManager& { return manager; }, [this] { return data; }, {} });
    }

    vardel::PresetManager manager;
    // Static because it is called from a member initialiser, before the object is complete.
    // createTempFile() only picks an unused name and creates nothing on disk, so the directory can
    // be made under that name.
    static juce::File makeFolder()
    {
        auto folder = juce::File::createTempFile ("bench-caches");
        folder.createDirectory();
        return folder;
    }

    std::shared_ptr<PresetBrowserData> data = std::make_shared<PresetBrowserData> (makeFolder());
};

// Built by the first benchmark that asks for it, ahead of its timing loop, and handed to the later
// ones as the same object.
Catalogue& catalogue()
{
    // Kept to the end of the process: its pool and files outlive JUCE's shutdown otherwise.
    static auto* instance = new Catalogue();
    return *instance;
}

// Converts recursively, with void and undefined both becoming null and the two integer widths both
// becoming 64-bit. A value that matches none of the tests and is not a DynamicObject comes out as
// an empty object. nlohmann::json sorts object keys by default, so the dumped text can have
// another property order than the bridge's.
nlohmann::json toNlohmann (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return nullptr;
    if (value.isBool())
        return (bool) value;
    if (value.isInt() || value.isInt64())
        return (juce::int64) value;
    if (value.isDouble())
        return (double) value;
    if (value.isString())
        return value.toString().toStdString();
    if (const auto* array = value.getArray())
    {
        auto result = nlohmann::json::array();
        for (const auto& item : *array)
            result.push_back (toNlohmann (item));
        return result;
    }
    auto result = nlohmann::json::object();
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            result[property.name.toString().toStdString()] = toNlohmann (property.value);
    return result;
}

// The provider is made inside the loop, since one that had already answered would give its kept
// reply; its construction and destruction are therefore part of the time.
void GetPresetsFirstBuild (benchmark::State& state)
{
    auto& c = catalogue();
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto provider = c.makeProvider();   // nothing kept yet
        const auto text = writeBridgeJson (provider.getPresets());
        bytes = text.size();
        benchmark::DoNotOptimize (text.data());
    }
    state.counters["bytes"] = (double) bytes;
}
BENCHMARK (GetPresetsFirstBuild)->Unit (benchmark::kMillisecond);

void GetPresetsKeptReply (benchmark::State& state)
{
    auto& c = catalogue();
    auto provider = c.makeProvider();
    // Makes the provider build its reply before timing starts, so the loop measures only the kept
    // reply and writing it as text.
    provider.getPresets();
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto text = writeBridgeJson (provider.getPresets());
        bytes = text.size();
        benchmark::DoNotOptimize (text.data());
    }
    state.counters["bytes"] = (double) bytes;
}
BENCHMARK (GetPresetsKeptReply)->Unit (benchmark::kMillisecond);

void NlohmannDumpOfTheSameCatalogue (benchmark::State& state)
{
    auto provider = catalogue().makeProvider();
    // Converted from the provider's reply rather than from the raw preset data, so both writers
    // serialise the same content. Only dump() is inside the loop.
    const auto json = toNlohmann (provider.getPresets());
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto text = json.dump();
        bytes = text.size();
        benchmark::DoNotOptimize (text.data());
    }
    state.counters["bytes"] = (double) bytes;
}
BENCHMARK (NlohmannDumpOfTheSameCatalogue)->Unit (benchmark::kMillisecond);

/** Median and p95 of the calls' times, in ms. */
template <typename Search>
void timeQueries (benchmark::State& state, Search&& search)
{
    // One pass of the loop makes eight calls, so the benchmark's own time column covers eight
    // queries, while the two counters below are per call. The end time is taken before push_back
    // runs, so growth of this vector does not enter a sample.
    std::vector<double> times;
    for (auto _ : state)
        for (const auto* query : queries)
        {
            const auto start = Clock::now();
            search (query);
            times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        }

    // Both figures are read by index from the sorted samples. With 8 samples the median is index
    // 4, the upper of the middle two, and p95 is index 7, the slowest; with 800 they are 400 and
    // 760.
    std::sort (times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min (times.size() - 1, times.size() * 95 / 100)];
}

void SearchPresets (benchmark::State& state)
{
    // One provider serves all the calls and there is no warm-up search, so whatever a first search
    // has to prepare falls into the first sample.
    auto provider = catalogue().makeProvider();
    timeQueries (state, [&] (const char* query) { benchmark::DoNotOptimize (provider.searchPresets (query)); });
}
BENCHMARK (SearchPresets)->Unit (benchmark::kMillisecond);

void StdFindOverKeysLoweredOnce (benchmark::State& state)
{
    // The line breaks keep a query from matching across the end of one field and the start of the
    // next. With the generated texts of preset 3 the key is "heavy storm 3", "storm 3" and
    // "pack-3", joined by line breaks.
    std::vector<std::string> keys;
    for (const auto* category : catalogue().data->getCategoryOrder())
        for (const auto& preset : category->presets)
            keys.push_back ((preset->label + "\n" + preset->name + "\n" + preset->package).toLowerCase().toStdString());

    timeQueries (state, [&] (const char* query)
    {
        // Lowered inside the timed call, because the query is new each time, whereas the keys are
        // prepared once.
        const std::string lowered = juce::String (query).toLowerCase().toStdString();
        size_t matches = 0;
        for (const auto& key : keys)
            matches += key.find (lowered) != std::string::npos ? 1 : 0;
        benchmark::DoNotOptimize (matches);
    });
}
BENCHMARK (StdFindOverKeysLoweredOnce)->Unit (benchmark::kMillisecond);

// Both file benchmarks use this one path, so the reload check and the bare ::stat look at the same
// file. It is written once, on first use, and not touched again here.
const juce::File& sharedFile()
{
    static const auto file = []
    {
        auto f = juce::File::createTempFile ("favourites.json");
        f.replaceWithText (R"({"presets": ["a"]})");
        return f;
    }();
    return file;
}

void ReloadIfChangedWithNothingChanged (benchmark::State& state)
{
    SharedJsonFile shared (sharedFile());
    // Lets the object take in the file's present state. Without this call the first timed one
    // could find a file it has not yet seen and measure a read instead of the unchanged case.
    shared.reloadIfChanged ([] (auto, auto&) {});
    for (auto _ : state)
        benchmark::DoNotOptimize (shared.reloadIfChanged ([] (auto, auto&) {}));
}
BENCHMARK (ReloadIfChangedWithNothingChanged)->Unit (benchmark::kMicrosecond);

void OneStat (benchmark::State& state)
{
    // Converted ahead of the loop, so that only the system call is timed.
    const auto path = sharedFile().getFullPathName().toStdString();
    struct stat info {};
    for (auto _ : state)
        benchmark::DoNotOptimize (::stat (path.c_str(), &info));
}
BENCHMARK (OneStat)->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
