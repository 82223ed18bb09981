/*
 * Checks how presets become tags, vectors and a searchable cache. Helpers write small preset and
 * WAV files under a scoped studio root, the fixture builds an index with a hashing embedder, and
 * the tests compare the resulting tags, names, vectors and nearest neighbours with expected
 * values. The index loads its cache on its own thread, so a cache file has to be on disk before
 * makeIndex() is called, and makeIndex() waits for that thread before it hands the index over.
 * Where a test uses two indexes in turn, the cache file carries the state between them.
 */
#include "ml/search/TextToPreset.h"

#include "core/DataFolders.h"
#include "ml/search/SearchTestSupport.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <random>

using namespace vardel::test;
using vardel::ml::TextToPreset;

namespace
{
// The ampersand has to be replaced first: done later, it would also hit the ampersands of the
// entities just written and turn &lt; into &amp;lt;. A line break becomes &#10; because an XML
// reader may turn a raw one inside an attribute into a space, which would merge the SamplePaths
// lines.
juce::String xmlEscape (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;").replace ("\n", "&#10;");
}

/** A preset with one module: its SamplePaths lines and its SAMPLE paths. */
void writePreset (const juce::File& file, const juce::StringArray& samplePathLines, const juce::StringArray& samples = {})
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLUGIN><VWIDGETS><VWIDGET type=\"CoreEngine\" id=\"CoreEngine0\">";
    // With no lines the whole CUSTOMPARAMS element is left out, so an empty list means a missing
    // parameter and not an empty value.
    if (! samplePathLines.isEmpty())
        xml << "<CUSTOMPARAMS><CUSTOMPARAM id=\"SamplePaths\" value=\"" << xmlEscape (samplePathLines.joinIntoString ("\n")) << "\"/></CUSTOMPARAMS>";
    xml << "<SAMPLES>";
    for (const auto& s : samples)
        xml << "<SAMPLE path=\"" << xmlEscape (s) << "\"/>";
    xml << "</SAMPLES></VWIDGET></VWIDGETS></PLUGIN>\n";
    file.getParentDirectory().createDirectory();
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE (file.replaceWithText (xml));
}

// Writes 100 frames of mono 16-bit silence. The audio does not matter here; the file exists to
// carry the description in its broadcast wave metadata.
void writeWav (const juce::File& file, const juce::String& description)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, description);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000, 1, 16, metadata, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the unique_ptr must let go or the
    // stream would be deleted twice. Until the check above has passed, the unique_ptr still owns
    // it.
    stream.release();
    juce::AudioBuffer<float> buffer (1, 100);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, 100);
}

// The member order matters: resources and presets are initialised from root, so root has to be
// declared before them.
struct PresetTagFixture : ::testing::Test
{
    ScopedStudioRoot root;
    juce::File resources = root.getRoot().getChildFile ("ttpResources");
    juce::File presets = root.getRoot().getChildFile ("Presets");
    juce::File factory = getFactoryAssetsFolder();
    // Borrowed from the index made last, which owns the embedder. It may be used only while that
    // index is alive.
    HashingEmbedder* embedder = nullptr;

    TextToPreset::Files files() const
    {
        return { resources.getChildFile (".ttpEmbCache"), resources.getChildFile (".ttpStatus"), resources.getChildFile (".ttpmodel"), 2000 };
    }

    // Keeps a raw pointer to the embedder before ownership moves into the index, so that a test
    // can read its call count. The wait has no timeout (-1), and after it the cache has been
    // loaded and the entries can be read without racing the index's thread.
    std::unique_ptr<TextToPreset> makeIndex()
    {
        auto owned = std::make_unique<HashingEmbedder>();
        embedder = owned.get();
        auto index = std::make_unique<TextToPreset> (std::move (owned), files());
        index->waitForThreadToExit (-1);
        return index;
    }

    // The key is the preset's file name without its folder. A name that was not indexed makes at()
    // throw, which fails the test.
    juce::StringArray tagsOf (TextToPreset& index, const juce::String& presetName)
    {
        return index.getEntries().at (presetName).tags;
    }
};
}

TEST_F (PresetTagFixture, FileNameTags)
{
    auto index = makeIndex();
    const auto sample = [this] (const char* name) { return factory.getChildFile (name).getFullPathName(); };

    // Row by row: a leading CatID becomes its category without the comma, while 01 and stereo are
    // dropped. "Rain" is not the CatID "RAIN", so it stays a plain word. A lone apostrophe opens a
    // quotation that never closes, so the rest stays one tag, extension included; a closed pair
    // keeps its words together. The last row drops VRDL, mono-12 and In, and keeps Wind and wind
    // as two tags because duplicates are compared with case.
    const std::vector<std::pair<const char*, juce::StringArray>> cases {
        { "AMBForst_Pine_Wind_01_stereo.wav", { "AMBIENCE FOREST", "Pine", "Wind" } },
        { "FOLEYFeet_Gravel.wav", { "FOLEY FEET", "Gravel" } },
        { "Rain_Dog's_Bark.wav", { "Rain", "Dog's_Bark.wav" } },
        { "Rain_'Big Dog'_Bark.wav", { "Rain", "'Big Dog'", "Bark" } },
        { "VRDL_mono-12_In_Wind_wind.WAV", { "Wind", "wind" } },
    };

    int n = 0;
    for (const auto& [name, expected] : cases)
    {
        // Each case gets a file name of its own (p0.vsp, p1.vsp and so on), because a name that is
        // already indexed would keep its earlier tags.
        const auto preset = presets.getChildFile ("p" + juce::String (n++) + ".vsp");
        writePreset (preset, { sample (name) });
        ASSERT_TRUE (index->addPreset (preset.getFullPathName())) << name;
        EXPECT_EQ (tagsOf (*index, preset.getFileName()), expected) << name;
        // The embedded text is the tag list joined with a comma and a space, for example "FOLEY
        // FEET, Gravel".
        EXPECT_EQ (index->getEntries().at (preset.getFileName()).embedding,
                   HashingEmbedder::vectorOf (expected.joinIntoString (", ").toStdString())) << name;
    }
}

TEST_F (PresetTagFixture, DescriptionTagsFromTheBroadcastWaveChunk)
{
    auto index = makeIndex();
    const auto wav = factory.getChildFile ("Sub/FIRECrkl_Camp.wav");
    // Covers the filters for description tags. Repeats collapse into one Crackling; the number,
    // the VRD and vardel entries, the entry with a backslash and the bare wav are dropped.
    // "mypreset loud" goes because it contains the preset's own name, while "MyPreset loud" stays
    // because that comparison respects case. "stereo" is kept here although it is dropped from
    // file names.
    writeWav (wav, "Crackling, Crackling,Crackling,123,VRD Tag,vardel thing,\\back,mypreset loud,MyPreset loud, stereo,wav");

    const auto preset = presets.getChildFile ("mypreset.vsp");
    // An absolute Windows path from another machine. The description tags can appear only if the
    // part after "Factory Assets" is looked up in this run's own factory folder, where writeWav()
    // put the file.
    writePreset (preset, { "C:\\ProgramData\\Vardel\\Vardel Studio\\Factory Assets\\Sub\\FIRECrkl_Camp.wav" });
    ASSERT_TRUE (index->addPreset (preset.getFullPathName()));

    EXPECT_EQ (index->getSampleFileNames(), juce::StringArray ({ "FIRECrkl_Camp.wav" }));
    EXPECT_EQ (tagsOf (*index, "mypreset.vsp"),
               juce::StringArray ({ "FIRE CRACKLE", "Camp", "Crackling", "MyPreset loud", "stereo" }));
}

TEST_F (PresetTagFixture, SamplesReadFirstSampleOnlyAndEveryLineOfSamplePaths)
{
    auto index = makeIndex();
    const auto preset = presets.getChildFile ("lines.vsp");
    writePreset (preset, { factory.getChildFile ("WINDGust_A.wav").getFullPathName(), factory.getChildFile ("RAIN_B.wav").getFullPathName(),
                           factory.getChildFile ("HAIL_C.wav").getFullPathName() },
                 { factory.getChildFile ("THUN_D.wav").getFullPathName(), factory.getChildFile ("STORM_E.wav").getFullPathName() });
    ASSERT_TRUE (index->addPreset (preset.getFullPathName()));
    // Three SamplePaths lines come first, then the first SAMPLE element; STORM_E.wav, the second
    // SAMPLE, must not show up.
    EXPECT_EQ (index->getSampleFileNames(), juce::StringArray ({ "WINDGust_A.wav", "RAIN_B.wav", "HAIL_C.wav", "THUN_D.wav" }));

    // No samples: no tags, the vector of the empty text. The same file name again reuses it.
    const auto empty = presets.getChildFile ("empty.vsp");
    writePreset (empty, {});
    ASSERT_TRUE (index->addPreset (empty.getFullPathName()));
    EXPECT_TRUE (tagsOf (*index, "empty.vsp").isEmpty());
    // The count is taken after the empty preset was embedded, so any later rise could come only
    // from the second lines.vsp.
    const auto embeds = embedder->embedCount.load();
    const auto again = presets.getChildFile ("other/lines.vsp");
    writePreset (again, {});
    ASSERT_TRUE (index->addPreset (again.getFullPathName()));
    EXPECT_EQ (embedder->embedCount.load(), embeds);
    // These are the tags of the first lines.vsp. The second one lists no samples, so rebuilding
    // the entry from it would have emptied the list.
    EXPECT_EQ (tagsOf (*index, "lines.vsp"), juce::StringArray ({ "WIND GUST", "A", "RAIN GENERAL", "B", "WEATHER HAIL", "C", "WEATHER THUNDER", "D" }));

    // A missing file and XML with unclosed elements both make addPreset() return false.
    EXPECT_FALSE (index->addPreset (presets.getChildFile ("missing.vsp").getFullPathName()));
    const auto broken = presets.getChildFile ("broken.vsp");
    ASSERT_TRUE (broken.replaceWithText ("<PLUGIN><VWIDGETS>"));
    EXPECT_FALSE (index->addPreset (broken.getFullPathName()));
}

TEST_F (PresetTagFixture, CacheIsWrittenInNameOrderAndKeepsPresetsItDidNotTouch)
{
    {
        auto index = makeIndex();
        // Added in reverse order, so the sorted names below cannot simply be the order of
        // insertion.
        for (const auto* name : { "b.vsp", "a.vsp" })
        {
            writePreset (presets.getChildFile (name), { factory.getChildFile ("RAIN_X.wav").getFullPathName() });
            ASSERT_TRUE (index->addPreset (presets.getChildFile (name).getFullPathName()));
        }
        ASSERT_TRUE (index->saveCache());
        EXPECT_EQ (index->getPresetNames(), (std::vector<juce::String> { "a.vsp", "b.vsp" }));
        EXPECT_EQ (index->getTreeSize(), 2u);
    }

    auto index = makeIndex();
    EXPECT_EQ (index->getEntries().size(), 2u);   // loaded by its own thread
    // From here on only c.vsp is added. The saved file must still hold a.vsp and b.vsp, which
    // shows that saving keeps the presets that this index did not add after clear().
    index->clear();
    writePreset (presets.getChildFile ("c.vsp"), {});
    ASSERT_TRUE (index->addPreset (presets.getChildFile ("c.vsp").getFullPathName()));
    ASSERT_TRUE (index->saveCache());

    const auto document = juce::JSON::parse (files().cache.loadFileAsString());
    const auto& list = *document["PresetsTagEmbeddings"].getArray();
    ASSERT_EQ (list.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list[i]["presetName"].toString(), juce::String::charToString ((juce::juce_wchar) ('a' + i)) + ".vsp");
    // The order of the properties in the written file is part of the format checked here: the name
    // comes first and the vector third.
    auto* first = list[0].getDynamicObject();
    EXPECT_EQ (first->getProperties().getName (0).toString(), "presetName");
    EXPECT_EQ (first->getProperties().getName (2).toString(), "embeddings");
    EXPECT_EQ ((int) document["Encoder"]["n_embd"], 16);
}

TEST_F (PresetTagFixture, DuplicateNamesAndMissingVectorsInACache)
{
    resources.createDirectory();
    // Two rows share the name x.vsp but differ in tags and vector, and the y.vsp row has no
    // embeddings property at all.
    ASSERT_TRUE (files().cache.replaceWithText (R"({"PresetsTagEmbeddings": [
        {"presetName": "x.vsp", "tags": ["one"], "embeddings": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]},
        {"presetName": "x.vsp", "tags": ["two"], "embeddings": [0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]},
        {"presetName": "y.vsp", "tags": []}]})"));

    auto index = makeIndex();
    EXPECT_EQ (index->getEntries().size(), 2u);
    // The first row of a repeated name wins.
    EXPECT_EQ (index->getEntries().at ("x.vsp").tags, juce::StringArray ({ "one" }));
    // The name and vector lists keep one element per row, repeats included, so they hold three
    // where the entries hold two.
    EXPECT_EQ (index->getPresetNames().size(), 3u);
    EXPECT_EQ (index->getVectors().size(), 3u);
    EXPECT_TRUE (index->getEntries().at ("y.vsp").embedding.empty());
    EXPECT_EQ (index->getTreeSize(), 2u);   // the empty vector stays out of the tree
}

TEST_F (PresetTagFixture, ACacheWrittenWithoutAModelIsRemadeOnceOneIsThere)
{
    // What an index without a model writes: no stamp and no vectors. An empty first vector
    // does not keep the rest out of the tree.
    resources.createDirectory();
    const auto written = R"({"PresetsTagEmbeddings": [{"presetName": "a.vsp", "tags": [], "embeddings": []},
        {"presetName": "b.vsp", "tags": ["rain"], "embeddings": []}]})";
    ASSERT_TRUE (files().cache.replaceWithText (written));
    // A cache with neither stamp nor vectors yields no names, which is what marks it as having to
    // be made again.
    EXPECT_FALSE (makeIndex()->readCachedNames().has_value());

    ASSERT_TRUE (files().cache.replaceWithText (R"({"PresetsTagEmbeddings": [{"presetName": "a.vsp", "tags": [], "embeddings": []},
        {"presetName": "b.vsp", "tags": ["one"], "embeddings": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}]})"));
    auto index = makeIndex();
    EXPECT_EQ (index->getEntries().size(), 2u);
    EXPECT_EQ (index->getTreeSize(), 1u);
    // The result is the row number in the cache and not the position in the tree: b.vsp is row 1
    // although it is the only point in the tree.
    EXPECT_EQ (index->findNearest (HashingEmbedder::vectorOf ("one"), 1), std::vector<size_t> { 1 });
}

TEST_F (PresetTagFixture, TreeNeighboursEqualABruteForceSearch)
{
    // The fixed seed gives the same generator sequence on each run, so a failure can be repeated.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    juce::Array<juce::var> list;
    std::vector<std::vector<float>> points;
    for (int i = 0; i < 2000; ++i)
    {
        std::vector<float> v (16);
        for (auto& x : v)
            x = value (random);
        points.push_back (v);
        auto* o = new juce::DynamicObject();
        // The zero padding makes name order equal number order (p0002 before p0010), so row i
        // still belongs to points[i] if the rows are sorted by name.
        o->setProperty ("presetName", juce::String::formatted ("p%04d.vsp", i));
        o->setProperty ("tags", juce::Array<juce::var>());
        o->setProperty ("embeddings", vardel::ml::floatsToVar (v));
        list.add (juce::var (o));
    }
    auto* document = new juce::DynamicObject();
    document->setProperty ("PresetsTagEmbeddings", list);
    resources.createDirectory();
    ASSERT_TRUE (files().cache.replaceWithText (juce::JSON::toString (juce::var (document))));

    auto index = makeIndex();
    ASSERT_EQ (index->getTreeSize(), 2000u);

    for (int q = 0; q < 50; ++q)
    {
        std::vector<float> query (16);
        for (auto& x : query)
            x = value (random);

        std::vector<std::pair<float, size_t>> all;
        for (size_t i = 0; i < points.size(); ++i)
        {
            // The squared distance is enough, since leaving out the root does not change the
            // order.
            float d = 0;
            for (size_t k = 0; k < 16; ++k)
                d += (points[i][k] - query[k]) * (points[i][k] - query[k]);
            all.emplace_back (d, i);
        }
        // Pairs sort by distance first and by row number on a tie.
        std::sort (all.begin(), all.end());

        for (const size_t k : { 1u, 10u })
        {
            const auto found = index->findNearest (query, k);
            ASSERT_EQ (found.size(), k);
            for (size_t i = 0; i < k; ++i)
                EXPECT_EQ (found[i], all[i].second) << q << " " << k;
        }
    }
    // A query of 3 values does not fit vectors of 16 and gives an empty result.
    EXPECT_TRUE (index->findNearest (std::vector<float> (3), 1).empty());
}
