/*
 * Tests how assets are ranked for a description by combining two rankings, one from embeddings and
 * one from keywords. The fixture writes ready-made records into a cache file and loads them, so
 * texts and vectors can be chosen freely without sound files. The main test compares the catalogue
 * with a slow reference that sorts everything, using the same keyword scores for both. The others
 * check the small ranking functions by hand-made numbers, the limits on results, and the choice of
 * example presets.
 */
#include "ml/search/AmbienceCatalogue.h"

#include "ml/search/SearchTestSupport.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace vardel::test;
using vardel::ml::AmbienceCatalogue;

namespace
{
// The catalogue is declared last and so destroyed first, before the lock, embedder and resources
// it was given.
struct RankingFixture : ::testing::Test
{
    ScopedStudioRoot root;
    juce::File cache = root.getRoot().getChildFile ("ttpResources/.ttfEmbCache");
    juce::CriticalSection lock;
    HashingEmbedder embedder;
    FakeResources resources;
    std::unique_ptr<AmbienceCatalogue> catalogue;

    // Writes a cache of these entries (fileName, catID, assetName, vector) and loads it.
    void load (const std::vector<vardel::ml::AssetRecord>& entries)
    {
        juce::Array<juce::var> list;
        juce::StringArray names;
        for (const auto& e : entries)
        {
            // The var made from this pointer below takes over ownership by reference count, so
            // there is no delete.
            auto* o = new juce::DynamicObject();
            o->setProperty ("fileName", e.fileName);
            o->setProperty ("catID", e.catID);
            o->setProperty ("assetName", e.assetName);
            o->setProperty ("embeddings", vardel::ml::floatsToVar (e.embedding));
            list.add (juce::var (o));
            // Each entry's name also goes on the collection list, because loading skips entries
            // that aren't on it.
            names.add (AmbienceCatalogue::baseNameOf (e.fileName));
        }
        auto* rootObject = new juce::DynamicObject();
        rootObject->setProperty ("FilesEmbeddings", list);
        cache.getParentDirectory().createDirectory();
        ASSERT_TRUE (cache.replaceWithText (juce::JSON::toString (juce::var (rootObject))));

        resources.byName[AmbienceCatalogue::collectionResourceName] = collectionJson (names);
        catalogue = std::make_unique<AmbienceCatalogue> (lock, embedder, vardel::ml::getSharedUniversalCategorySystem(),
                                                         AmbienceCatalogue::Files { cache, cache.getSiblingFile (".ttfStatus"), 2000 },
                                                         AmbienceCatalogue::Resources { resources, resources.byName[AmbienceCatalogue::collectionResourceName].size() });
        // The names have to be loaded before the cache; with an empty list no entry would be
        // accepted.
        catalogue->loadCollectionNames();
        ASSERT_TRUE (catalogue->loadEmbeddingsCache (cache));
    }
};

// Plain reference: every fused score, a full sort, the first 40, repeated texts dropped, 20 kept.
std::vector<juce::String> bruteForceRanking (const std::vector<vardel::ml::AssetRecord>& records, const std::vector<float>& keyword,
                                             const std::vector<float>& query)
{
    // Results are file names, since texts may repeat. Both score lists must have one value per
    // record, in the same order.
    const auto n = records.size();
    std::vector<double> dense (n);
    for (size_t i = 0; i < n; ++i)
        dense[i] = AmbienceCatalogue::denseScore (records[i].embedding, query);

    // Rank = 1 + the number of greater scores + half the number of other equal ones.
    const auto ranksOf = [n] (const auto& scores)
    {
        std::vector<double> ascending (scores.begin(), scores.end());
        std::sort (ascending.begin(), ascending.end());
        std::vector<float> ranks (n);
        for (size_t i = 0; i < n; ++i)
        {
            const auto upper = std::upper_bound (ascending.begin(), ascending.end(), (double) scores[i]);
            const auto lower = std::lower_bound (ascending.begin(), ascending.end(), (double) scores[i]);
            // For 0.5 in { 0.9, 0.5, 0.5, 0.1 } there is 1 greater and 2 equal scores, the score
            // itself included, which gives 2 + 1 / 2 = 2.5.
            const auto greater = (size_t) (ascending.end() - upper);
            const auto equal = (size_t) (upper - lower);
            ranks[i] = (float) (greater + 1) + (float) (equal - 1) / 2.0f;
        }
        return ranks;
    };
    const auto denseRanks = ranksOf (dense);
    const auto keywordRanks = ranksOf (keyword);

    std::vector<std::pair<float, size_t>> fused;
    // The keyword weight is written as 1.0f - 0.8f because that isn't the same float as 0.2f, and
    // a difference in the last bit could change the order.
    for (size_t i = 0; i < n; ++i)
        fused.emplace_back (0.8f / (1.0f + denseRanks[i]) + (1.0f - 0.8f) / (1.0f + keywordRanks[i]), i);
    // The sort must be stable: records with equal fused scores stay in catalogue order, and the
    // test compares the exact order.
    std::stable_sort (fused.begin(), fused.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<juce::String> names;
    std::set<juce::String> taken;
    // Only the 40 best are looked at. If many of them share a text, fewer than 20 names come back,
    // and lower places are not used to fill up.
    for (size_t k = 0; k < std::min<size_t> (40, n) && names.size() < 20; ++k)
        if (taken.insert (records[fused[k].second].assetName).second)
            names.push_back (records[fused[k].second].fileName);
    return names;
}
}

TEST (AssetRanking, FractionalRanksAndFusion)
{
    EXPECT_EQ (AmbienceCatalogue::computeFractionalRanks ({ 0.9f, 0.5f, 0.5f, 0.1f }), (std::vector<float> { 1.0f, 2.5f, 2.5f, 4.0f }));
    // Ranks are returned in the order of the input, not sorted: the two best share places 1 and 2
    // and get 1.5 each.
    EXPECT_EQ (AmbienceCatalogue::computeFractionalRanks ({ 0.1f, 0.9f, 0.9f }), (std::vector<float> { 3.0f, 1.5f, 1.5f }));
    EXPECT_TRUE (AmbienceCatalogue::computeFractionalRanks ({}).empty());

    // The first item is best by embedding (rank 1) and last by keyword (rank 3), so it gets 0.8 /
    // 2 + 0.2 / 4 = 0.45.
    const auto fused = AmbienceCatalogue::fuseRanks ({ 0.9f, 0.5f, 0.1f }, { 0.0f, 1.0f, 2.0f }, 1.0f, 0.8f);
    const float keywordWeight = 1.0f - 0.8f;
    EXPECT_EQ (fused[0], 0.8f / 2.0f + keywordWeight / 4.0f);

    // First place in both rankings gives 0.8 / 2 + 0.2 / 2 = 0.5, the most a record can reach with
    // these settings.
    const auto best = AmbienceCatalogue::fuseRanks ({ 0.9f, 0.1f }, { 3.0f, 1.0f }, 1.0f, 0.8f);
    EXPECT_EQ (best[0], 0.8f / 2.0f + keywordWeight / 2.0f);
    EXPECT_FLOAT_EQ (best[0], 0.5f);

    std::vector<std::pair<float, int>> pairs;
    // As 37 and 100 have no common factor, the scores are 0 to 99, each once and out of order. The
    // top 40 are then 99 down to 60.
    for (int i = 0; i < 100; ++i)
        pairs.emplace_back ((float) ((i * 37) % 100), i);
    const auto top = AmbienceCatalogue::selectTopCandidates (pairs);
    ASSERT_EQ (top.size(), 40u);
    for (size_t i = 0; i < top.size(); ++i)
        EXPECT_EQ (top[i].first, (float) (99 - i));

    // 1 * 3 + 2 * 4 = 11. Vectors of different lengths score 0 instead of being compared over
    // their common part.
    EXPECT_EQ (AmbienceCatalogue::denseScore ({ 1.0f, 2.0f }, { 3.0f, 4.0f }), 11.0f);
    EXPECT_EQ (AmbienceCatalogue::denseScore ({ 1.0f, 2.0f, 5.0f }, { 3.0f, 4.0f }), 0.0f);
    EXPECT_EQ (AmbienceCatalogue::denseScore ({ 1.0f }, {}), 0.0f);
}

TEST_F (RankingFixture, EqualsABruteForceRanking)
{
    std::mt19937 random (7);
    const std::vector<juce::String> words { "rain", "city", "cities", "forest", "wind", "night", "traffic", "birds", "boxes",
                                            "box", "glass", "the", "hum", "room", "distant", "heavy", "light", "sea" };
    // Up to five words from a list of 18 means that many one-word texts repeat among 2000 entries,
    // so dropping repeated texts is tested too.
    std::uniform_int_distribution<size_t> word (0, words.size() - 1), wordCount (1, 5);

    std::vector<vardel::ml::AssetRecord> entries;
    for (int i = 0; i < 2000; ++i)
    {
        juce::String text = "ambience";
        for (auto n = wordCount (random); n > 0; --n)
            text << " " << words[word (random)];
        // One entry in five goes to Other, leaving 1600 under Ambience, so the category's scores
        // must be picked out of the common index by position.
        const auto catID = i % 5 == 0 ? "WIND" : "AMBAir";
        entries.push_back ({ catID, "/f/" + juce::String (catID) + "_" + juce::String (i) + ".wav", text, vardel::test::randomUnitVector (random, 16) });
    }
    load (entries);

    const auto& ambience = catalogue->getRecords().at ("Ambience");
    const auto& positions = catalogue->getPositions().at ("Ambience");
    ASSERT_EQ (ambience.size(), 1600u);

    for (int q = 0; q < 200; ++q)
    {
        juce::String description;
        for (auto n = wordCount (random); n > 0; --n)
            description << words[word (random)] << " ";
        const auto query = vardel::test::randomUnitVector (random, 16);

        // The reference gets its keyword scores from the catalogue's own index, so this test
        // covers ranking and fusion but not the keyword scores themselves.
        const auto keyword = catalogue->getKeywordIndex()->getScores (description, positions);
        const auto expected = bruteForceRanking (ambience, keyword, query);
        const auto ranked = catalogue->rankAssets (description, query, "Ambience");

        std::vector<juce::String> names;
        for (const auto& r : ranked)
            names.push_back (r.fileName);
        // Names are compared in order. Each has its own number, so a record swapped for another
        // with the same text is noticed.
        ASSERT_EQ (names, expected) << description;
    }
}

TEST_F (RankingFixture, LimitsMissingCategoriesAndNoModel)
{
    std::vector<vardel::ml::AssetRecord> entries;
    // The 100 entries share 30 texts, of 1 to 30 letters: entries 2, 32, 62 and 92 all end in xxx.
    for (int i = 0; i < 100; ++i)
        entries.push_back ({ "AMBAir", "/f/AMBAir_" + juce::String (i) + ".wav", "ambience air, " + juce::String::repeatedString ("x", 1 + i % 30),
                             HashingEmbedder::vectorOf ("n" + juce::String (i).toStdString()) });
    load (entries);

    const auto ranked = catalogue->rankAssets ("xxx", embedder.embed ("n3"), "Ambience");
    // The full 20 must come back with no text twice, although each text belongs to at least three
    // records.
    EXPECT_EQ (ranked.size(), 20u);
    std::set<juce::String> texts;
    for (const auto& r : ranked)
        EXPECT_TRUE (texts.insert (r.assetName).second);

    // No entry was loaded for this category; that gives an empty list, not an exception.
    EXPECT_TRUE (catalogue->rankAssets ("xxx", {}, "Other").empty());

    // Without a query vector every dense rank ties: the keyword ranking alone decides.
    const auto byKeyword = catalogue->rankAssets ("xxx", {}, "Ambience");
    ASSERT_FALSE (byKeyword.empty());
    // The keyword has to match a whole word: xxxx contains xxx but must not come first.
    EXPECT_EQ (byKeyword.front().assetName, "ambience air, xxx");

    catalogue->clearAssets();
    // The category no longer exists after clearing, and ranking must cope with that as well.
    EXPECT_TRUE (catalogue->rankAssets ("xxx", {}, "Ambience").empty());
}

TEST_F (RankingFixture, NearestExamples)
{
    const auto vector = [] (float x, float y) { return juce::var (juce::Array<juce::var> { x, y }); };
    juce::Array<juce::var> presets;
    const std::vector<std::pair<const char*, juce::var>> examples {
        { "a", vector (0.1f, 0.0f) }, { "b", vector (0.9f, 0.0f) }, { "c", vector (0.5f, 0.0f) },
        { "d", vector (0.5f, 0.0f) }, { "e", vector (0.2f, 0.0f) }
    };
    for (const auto& [soundscape, embedding] : examples)
    {
        auto* preset = new juce::DynamicObject();
        preset->setProperty ("soundscape", soundscape);
        // The first asset has a known category ID and becomes a full text; the second has none and
        // becomes an empty string, which keeps its place in the list.
        preset->setProperty ("assets", juce::Array<juce::var> { "AMBUrbn_City Night", "NOCAT" });
        preset->setProperty ("labels", juce::Array<juce::var> { "City" });
        auto* element = new juce::DynamicObject();
        element->setProperty ("preset", juce::var (preset));
        element->setProperty ("embedding", embedding);
        presets.add (juce::var (element));
    }
    auto* document = new juce::DynamicObject();
    document->setProperty ("presets", presets);
    resources.byName[AmbienceCatalogue::examplesResourceName] = juce::JSON::toString (juce::var (document)).toStdString();

    // Two-dimensional vectors are not this encoder's: they are made again, from the soundscape.
    HashingEmbedder none ({ 0, -1, 0 });
    // Loading examples needs neither the cache files nor the collection list, so the files are
    // left empty and the size is 0.
    AmbienceCatalogue withoutModel (lock, none, vardel::ml::getSharedUniversalCategorySystem(), {}, { resources, 0 });
    withoutModel.loadExamplePresets();
    ASSERT_EQ (withoutModel.getExamplePresets().size(), 5u);
    // The text is compared letter by letter, including the space after each colon and comma.
    EXPECT_EQ (withoutModel.getExamplePresets()[0].presetJson,
               "{\"soundscape\": \"a\", \"assets\": [\"ambience urban, city night\", \"\"], \"labels\": [\"City\"]}");

    // Without a model the vectors from the document are kept, so a query of two values fits them.
    const auto best = withoutModel.findNearestExamples ({ 1.0f, 0.0f });
    ASSERT_EQ (best.size(), 3);
    EXPECT_TRUE (best[0].contains ("\"b\""));
    // The scores are 0.9 for b and 0.5 for both c and d. On a tie the later example comes first,
    // the opposite of the asset ranking.
    EXPECT_TRUE (best[1].contains ("\"d\""));
    EXPECT_TRUE (best[2].contains ("\"c\""));

    AmbienceCatalogue withModel (lock, embedder, vardel::ml::getSharedUniversalCategorySystem(), {}, { resources, 0 });
    withModel.loadExamplePresets();
    // With a model the stored (0.9, 0) is replaced by the vector made from the soundscape text.
    EXPECT_EQ (withModel.getExamplePresets()[1].embedding, HashingEmbedder::vectorOf ("b"));

    // A document that is cut off, one nested 100000 deep and an empty one must all end in the same
    // exception. The nested one would exhaust the stack of a parser that recursed without a limit.
    for (const auto& broken : { std::string ("{\"presets\": ["), std::string (100000, '['), std::string() })
    {
        resources.byName[AmbienceCatalogue::examplesResourceName] = broken;
        AmbienceCatalogue c (lock, embedder, vardel::ml::getSharedUniversalCategorySystem(), {}, { resources, 0 });
        EXPECT_THROW (c.loadExamplePresets(), std::runtime_error) << broken.substr (0, 20);
    }
}
