/*
 * Checks how the catalogue turns sound files into searchable records and keeps them in a cache
 * file. Files pass a name list, a size limit and a category check, then get a text and an
 * embedding; a rebuild merges them with the records already in the cache and saves the result. The
 * fixture supplies a temporary root, a fake resource holding the name list, and an embedder whose
 * vectors the tests can compute themselves. Later tests stop a rebuild, block its save and run a
 * second process against the same cache, to show that saved entries survive.
 */
#include "ml/search/AmbienceCatalogue.h"

#include "core/FileReplacement.h"
#include "ml/search/SearchTestSupport.h"
#include "support/ChildLockHolder.h"
#include "support/FileChecks.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <random>

using namespace vardel::test;
using vardel::ml::AmbienceCatalogue;
using vardel::ml::AssetRecord;

namespace
{
// Members are destroyed in reverse order, so the catalogue goes before the lock, embedder and
// resources handed to its constructor. The folders are built from root, which must therefore stay
// the first member.
struct CatalogueFixture : ::testing::Test
{
    ScopedStudioRoot root;
    juce::File folder = root.getRoot().getChildFile ("ttpResources");
    juce::File sounds = root.getRoot().getChildFile ("Factory Assets");
    juce::CriticalSection lock;
    HashingEmbedder embedder;
    FakeResources resources;
    std::unique_ptr<AmbienceCatalogue> catalogue;
    std::vector<bool> notified;

    AmbienceCatalogue::Files files() const
    {
        return { folder.getChildFile (".ttfEmbCache"), folder.getChildFile (".ttfStatus"), 2000 };
    }

    // Replaces the catalogue with a new one that knows just these names, given without extension.
    // Records are not carried over, but the cache file is, which lets a test reload it under
    // another list. An offset other than 0 makes the expected resource size wrong on purpose.
    AmbienceCatalogue& make (const juce::StringArray& names, long sizeOffset = 0)
    {
        resources.byName[AmbienceCatalogue::collectionResourceName] = collectionJson (names);
        const auto size = resources.byName[AmbienceCatalogue::collectionResourceName].size();
        // The sum is made in signed numbers so that an offset of -1 works, then turned back into a
        // size.
        catalogue = std::make_unique<AmbienceCatalogue> (lock, embedder, vardel::ml::getSharedUniversalCategorySystem(), files(),
                                                         AmbienceCatalogue::Resources { resources, (size_t) ((long) size + sizeOffset) });
        catalogue->loadCollectionNames();
        return *catalogue;
    }

    // The default length is the smallest the catalogue accepts, so a test that wants a file
    // refused for its size passes one byte less.
    juce::File sound (const juce::String& name, juce::int64 bytes = AmbienceCatalogue::minimumAssetBytes)
    {
        const auto file = sounds.getChildFile (name);
        makeSparseFile (file, bytes);
        return file;
    }

    // Adds to notified without clearing it, so a test that rebuilds twice clears it in between if
    // it checks the calls. Without a stop function the rebuild runs to its end.
    bool rebuild (const juce::Array<juce::File>& list, std::function<bool()> stop = {})
    {
        return catalogue->rebuildAssets (list, [this] (bool available) { notified.push_back (available); },
                                         stop ? stop : [] { return false; });
    }

    size_t recordCount() const
    {
        size_t n = 0;
        for (const auto& [category, list] : catalogue->getRecords())
            n += list.size();
        return n;
    }

    // Checks what ties the containers together: entry i of a category's positions is the place of
    // that category's record i in the common text list. The position lists together are as long as
    // the text list, and a keyword index exists exactly when there are texts, with one document
    // for each.
    void expectConsistent() const
    {
        size_t positions = 0;
        for (const auto& [category, list] : catalogue->getRecords())
        {
            const auto& pos = catalogue->getPositions().at (category);
            // A failed ASSERT leaves just this helper; the test that called it goes on.
            ASSERT_EQ (pos.size(), list.size());
            for (size_t i = 0; i < list.size(); ++i)
                EXPECT_EQ (catalogue->getAssetTexts()[(size_t) pos[i]], list[i].assetName);
            positions += pos.size();
        }
        EXPECT_EQ (positions, catalogue->getAssetTexts().size());
        EXPECT_EQ (catalogue->getKeywordIndex() == nullptr, catalogue->getAssetTexts().empty());
        if (const auto* index = catalogue->getKeywordIndex(); index != nullptr)
        {
            EXPECT_EQ (index->getCorpusSize(), (int) catalogue->getAssetTexts().size());
        }
    }
};
}

TEST_F (CatalogueFixture, AssetTexts)
{
    auto& c = make ({});
    // Each case is base name, category ID and expected text. The _VRDL_ part is cut off with what
    // follows it, but only when an underscore comes after it: Pine_VRDL keeps the word. RXd and
    // digits are dropped, which can leave two spaces, as in the kitchen case. A known ID puts its
    // category in front, also when misspelt like AMBROOM or AMBUrb; an unknown one adds nothing.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases {
        { "AMBUrbn_City Skyline Heavy Traffic", "AMBUrbn", "ambience urban, city skyline heavy traffic" },
        { "AMBForst_Pine Wind_VRDL_A12", "AMBForst", "ambience forest, pine wind" },
        { "AMBForst_Pine Wind_XYZ_A12", "AMBForst", "ambience forest, pine wind xyz a" },
        { "AMBForst_Pine_VRDL", "AMBForst", "ambience forest, pine vrdl" },
        { "AMBRoom_Kitchen RXd Hum 02", "AMBRoom", "ambience room tone, kitchen  hum" },
        { "AMBAir", "AMBAir", "ambience air," },
        { "AMBROOM_Kitchen Hum", "AMBROOM", "ambience room tone, kitchen hum" },
        { "AMBUrb_Night", "AMBUrb", "ambience urban, night" },
        { "XYZ_Unknown Thing", "XYZ", "unknown thing" },
        { "AMBRest_Busy Bar", "AMBRest", "ambience restaurant & bar, busy bar" },
        { "AMBAir_\"a_b\"_VRDL_X", "AMBAir", "ambience air, \"a b\"" },
    };
    for (const auto& [baseName, catID, text] : cases)
        EXPECT_EQ (c.makeAssetText (baseName, catID), text) << baseName;

    // The AMB prefix is matched with its case, so ambRoom falls into Other just as WIND does.
    EXPECT_EQ (AmbienceCatalogue::categoryOf ("AMBRoom"), "Ambience");
    EXPECT_EQ (AmbienceCatalogue::categoryOf ("ambRoom"), "Other");
    EXPECT_EQ (AmbienceCatalogue::categoryOf ("WIND"), "Other");
    // A backslash separates folders as a slash does, and only the last extension is removed, so
    // the dot in X.y stays.
    EXPECT_EQ (AmbienceCatalogue::baseNameOf ("C:\\a\\AMBAir_X.y.wav"), "AMBAir_X.y");
    EXPECT_EQ (AmbienceCatalogue::baseNameOf ("/a/b/AMBAir_X"), "AMBAir_X");
}

TEST_F (CatalogueFixture, AddsOnlyListedKnownLargeFilesAndRepairsCatIds)
{
    // AMBAir_NotListed is missing here on purpose: its file is large enough and its ID is known,
    // so only the list can keep it out.
    make ({ "AMBROOM_Kitchen Hum", "AMBUrb_Night", "AMBAir_Small", "AMBAir_Large", "XYZ_Thing", "WIND_Gust" });

    catalogue->addAsset (sound ("AMBROOM_Kitchen Hum.wav"));
    catalogue->addAsset (sound ("AMBUrb_Night.wav"));
    // One byte too short is refused; the next file, of exactly the minimum size, is taken.
    catalogue->addAsset (sound ("AMBAir_Small.wav", AmbienceCatalogue::minimumAssetBytes - 1));
    catalogue->addAsset (sound ("AMBAir_Large.wav", AmbienceCatalogue::minimumAssetBytes));
    catalogue->addAsset (sound ("XYZ_Thing.wav"));
    catalogue->addAsset (sound ("WIND_Gust.wav"));
    catalogue->addAsset (sound ("AMBAir_NotListed.wav"));

    const auto& ambience = catalogue->getRecords().at ("Ambience");
    ASSERT_EQ (ambience.size(), 3u);
    // The ID stored is the repaired one, AMBRoom for AMBROOM, and the text and embedding follow
    // from it.
    EXPECT_EQ (ambience[0].catID, "AMBRoom");
    EXPECT_EQ (ambience[0].assetName, "ambience room tone, kitchen hum");
    EXPECT_EQ (ambience[0].embedding, HashingEmbedder::vectorOf ("ambience room tone, kitchen hum"));
    EXPECT_EQ (ambience[1].catID, "AMBUrbn");
    EXPECT_EQ (ambience[2].fileName, sounds.getChildFile ("AMBAir_Large.wav").getFullPathName());
    // The one record here is WIND_Gust. XYZ_Thing is listed and large enough, but its ID is
    // unknown, so it gets no record.
    EXPECT_EQ (catalogue->getRecords().at ("Other").size(), 1u);
    expectConsistent();
}

TEST_F (CatalogueFixture, ACollectionListOfAnotherSizeIsNotUsed)
{
    // The list must have exactly the expected size: one byte either way leaves it empty, and with
    // an empty list no file is accepted.
    for (const long offset : { -1L, 1L })
    {
        make ({ "AMBAir_Large" }, offset);
        EXPECT_TRUE (catalogue->getCollectionNames().empty());
        catalogue->addAsset (sound ("AMBAir_Large.wav"));
        EXPECT_TRUE (catalogue->getRecords().empty());
    }

    make ({ "AMBAir_Large" });
    EXPECT_EQ (catalogue->getCollectionNames().size(), 1u);
}

TEST_F (CatalogueFixture, RebuildSavesMergesAndReloads)
{
    make ({ "AMBAir_One", "AMBAir_Two", "WIND_Three" });

    ASSERT_TRUE (rebuild ({ sound ("AMBAir_One.wav"), sound ("WIND_Three.wav") }));
    // The callback gets false when the catalogue becomes unavailable and true when it can be used
    // again.
    EXPECT_EQ (notified, (std::vector<bool> { false, true }));
    ASSERT_TRUE (files().cache.existsAsFile());

    // The second rebuild adds to what the file holds; the same file twice stays twice.
    ASSERT_TRUE (rebuild ({ sound ("AMBAir_Two.wav"), sound ("AMBAir_One.wav") }));
    // One and Three come from the file, Two and One from this call, so 4 in all. Three is a WIND
    // sound, which leaves 3 under Ambience.
    EXPECT_EQ (recordCount(), 4u);
    EXPECT_EQ (catalogue->getRecords().at ("Ambience").size(), 3u);
    expectConsistent();

    const auto document = juce::JSON::parse (files().cache.loadFileAsString());
    EXPECT_EQ (document["FilesEmbeddings"].size(), 4);
    EXPECT_EQ ((int) document["Encoder"]["n_embd"], 16);
    auto* first = document["FilesEmbeddings"][0].getDynamicObject();
    ASSERT_NE (first, nullptr);
    const auto& props = first->getProperties();
    // The order of the properties is part of the format: fileName comes first and embeddings
    // fourth.
    EXPECT_EQ (props.getName (0).toString(), "fileName");
    EXPECT_EQ (props.getName (3).toString(), "embeddings");

    // Entries that are not listed stay in the file but not in the catalogue.
    make ({ "AMBAir_Two", "AMBAir_Four" });
    // Of the four saved entries only Two is on the new list, so one record is loaded.
    ASSERT_TRUE (catalogue->loadEmbeddingsCache (files().cache));
    EXPECT_EQ (recordCount(), 1u);
    ASSERT_TRUE (rebuild ({ sound ("AMBAir_Four.wav") }));
    EXPECT_EQ (recordCount(), 2u);
    // The save must start from the whole file and not from the records in memory: 4 old entries
    // plus Four make 5, though the catalogue holds 2.
    EXPECT_EQ (juce::JSON::parse (files().cache.loadFileAsString())["FilesEmbeddings"].size(), 5);
}

TEST_F (CatalogueFixture, StoppedRebuildLeavesTheCacheAsItWasAndAnEmptyCatalogue)
{
    make ({ "AMBAir_One", "AMBAir_Two", "AMBAir_Three" });
    ASSERT_TRUE (rebuild ({ sound ("AMBAir_One.wav") }));
    const auto before = bytesOf (files().cache);

    int calls = 0;
    notified.clear();
    // Only the first call answers true. A rebuild that asked again and went by the later answer
    // would carry on, so one true has to be final.
    EXPECT_FALSE (rebuild ({ sound ("AMBAir_Two.wav"), sound ("AMBAir_Three.wav") }, [&calls] { return ++calls == 1; }));

    EXPECT_EQ (bytesOf (files().cache), before);
    // Even One, which is still in the file, is gone from memory; it takes another load or rebuild
    // to bring it back.
    EXPECT_TRUE (catalogue->getRecords().empty());
    // The closing true is sent after a stop as well, so a listener isn't left waiting.
    EXPECT_EQ (notified, (std::vector<bool> { false, true }));
    expectConsistent();
    EXPECT_TRUE (findTemporaryFiles (folder).isEmpty());
}

TEST_F (CatalogueFixture, WithoutAModelNothingIsRebuilt)
{
    HashingEmbedder none ({ 0, -1, 0 });
    resources.byName[AmbienceCatalogue::collectionResourceName] = collectionJson ({ "AMBAir_One" });
    AmbienceCatalogue c (lock, none, vardel::ml::getSharedUniversalCategorySystem(), files(),
                         { resources, resources.byName[AmbienceCatalogue::collectionResourceName].size() });
    c.loadCollectionNames();
    // Returns false before anything is embedded or written, as the missing cache file and the
    // count of 0 show.
    EXPECT_FALSE (c.rebuildAssets ({ sound ("AMBAir_One.wav") }, {}, {}));
    EXPECT_FALSE (files().cache.exists());
    EXPECT_EQ (none.embedCount, 0);
}

TEST_F (CatalogueFixture, AFailedSaveKeepsTheOldCacheAndTheNewRecords)
{
    make ({ "AMBAir_One", "AMBAir_Two" });
    ASSERT_TRUE (rebuild ({ sound ("AMBAir_One.wav") }));
    const auto before = bytesOf (files().cache);

    {
        // Another instance holds the cache's lock past our time-out.
        ChildLockHolder other (vardel::ml::getResourceLockFile (files().cache), 10000);
        // The rebuild must not start before the other process has the lock, or its save would
        // succeed.
        ASSERT_TRUE (other.isHolding());
        EXPECT_FALSE (rebuild ({ sound ("AMBAir_Two.wav") }));
    }

    EXPECT_EQ (bytesOf (files().cache), before);
    // The result false is about the file alone: the old record and the new one are both in memory,
    // and the new one can be searched at once.
    EXPECT_EQ (recordCount(), 2u);
    expectConsistent();
    EXPECT_EQ (catalogue->rankAssets ("two", embedder.embed ("ambience air, two"), "Ambience").front().assetName, "ambience air, two");
}

TEST_F (CatalogueFixture, AFailedSaveIntoAReadOnlyFolder)
{
    // For a user who may write anywhere the save would succeed, and the test would fail for no
    // fault of the catalogue.
    if (permissionsAreIgnored())
        GTEST_SKIP() << "root ignores folder permissions";

    make ({ "AMBAir_One", "AMBAir_Two" });
    ASSERT_TRUE (rebuild ({ sound ("AMBAir_One.wav") }));
    const auto before = bytesOf (files().cache);

    ASSERT_TRUE (folder.setReadOnly (true));
    // The folder, not the file, is read-only, so it is creating new files beside the cache that is
    // refused.
    EXPECT_FALSE (rebuild ({ sound ("AMBAir_Two.wav") }));
    folder.setReadOnly (false);

    EXPECT_EQ (bytesOf (files().cache), before);
    EXPECT_EQ (recordCount(), 2u);
    expectConsistent();
}

TEST_F (CatalogueFixture, AnotherProcessSavingAtTheSameTimeLosesNothing)
{
    constexpr int count = 25;
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        for (const auto* prefix : { "mine", "theirs" })
            names.add ("AMBAir_" + juce::String (prefix) + juce::String (i));
    // All 50 files exist before the other process starts, so neither side can miss one that isn't
    // written yet.
    for (const auto& n : names)
        makeSparseFile (sounds.getChildFile (n + ".wav"), AmbienceCatalogue::minimumAssetBytes);

    // This process uses the product's own cache file, as the other one does.
    resources.byName[AmbienceCatalogue::collectionResourceName] = collectionJson (names);
    AmbienceCatalogue mine (lock, embedder, vardel::ml::getSharedUniversalCategorySystem(), AmbienceCatalogue::defaultFiles(),
                            { resources, resources.byName[AmbienceCatalogue::collectionResourceName].size() });
    mine.loadCollectionNames();

    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { findTestTool ("vardel_store_tool").getFullPathName(), "asset-saves",
                                                  sounds.getFullPathName(), "theirs", juce::String (count) }));
    // One file per rebuild gives 25 separate saves while the other process makes its own. A save
    // that wrote back an older copy of the file would drop entries the other had just added.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (mine.rebuildAssets ({ sounds.getChildFile ("AMBAir_mine" + juce::String (i) + ".wav") }, {}, {}));
    // Emptying the pipe before waiting keeps the child from blocking on a full one.
    other.readAllProcessOutput();
    ASSERT_TRUE (other.waitForProcessToFinish (60000));
    EXPECT_EQ (other.getExitCode(), 0u);

    const auto document = juce::JSON::parse (AmbienceCatalogue::defaultFiles().cache.loadFileAsString());
    juce::StringArray saved;
    for (const auto& entry : *document["FilesEmbeddings"].getArray())
        saved.add (AmbienceCatalogue::baseNameOf (entry["fileName"].toString()));
    // The order in the file depends on how the two processes took turns, so both lists are sorted.
    // Equal lists mean that no entry is lost and none is there twice.
    saved.sort (false);
    names.sort (false);
    EXPECT_EQ (saved, names);
}
