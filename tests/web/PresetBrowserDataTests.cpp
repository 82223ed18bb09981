/*
 * Exercises the preset browser's data: which catalogues it accepts, how categories and presets are
 * built and looked up, which presets count as installed, and how "new" flags are kept in a cache
 * file. A catalogue goes in through update and is read back through the category order and
 * findPreset. Installed files come from a separate scan that is handed over afterwards. Flags
 * travel both ways: setPresetsNewStatus writes them to the file, and reloadNewStatus takes in what
 * another instance wrote.
 */
#include "web/PresetBrowserData.h"

#include "core/FileReplacement.h"
#include "core/PresetFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    juce::var json (const juce::String& text) { return juce::JSON::parse (text); }

    /** Preset data without thumbnails to fetch: no job goes to the network. */
    juce::var catalogue (const juce::String& version, const juce::String& body)
    {
        // The version goes in as raw JSON, so the caller chooses its type: "\"2\"" makes a string
        // and "2" a number. An empty text leaves the key out.
        return json ("{" + (version.isEmpty() ? juce::String() : "\"version\": " + version + ", ") + body + "}");
    }

    // The shared example carries the special cases the tests need: "Gust" in both categories with
    // different thumbnails, a tag that is a number, and presets with and without a label or
    // subcategory.
    const char* const twoCategories = R"("categories": [{"weather": {"name": "Weather", "description": "Skies"}}, {"ambience": {"name": "Ambience"}}],
        "synonyms": {"rain": ["drizzle"]},
        "presets": {"weather": [{"name": "Rain Heavy", "label": "Heavy rain", "subcategory": "Storms", "tags": ["wet", 3], "thumbnailUrl": "t/rain.png"},
                                {"name": "Gust", "thumbnailUrl": "t/gust.png"}],
                    "ambience": [{"name": "Gust", "subcategory": "Air", "thumbnailUrl": "t/gust-2.png"}]})";

    juce::StringArray presetNames (const PresetBrowserData& data)
    {
        juce::StringArray names;
        for (const auto* category : data.getCategoryOrder())
            for (const auto& preset : category->presets)
                names.add (category->id + "/" + preset->name);
        return names;
    }

    class PresetBrowserDataTest : public testing::Test
    {
    protected:
        // Declared first so that the studio root is in place before the data object is built, and
        // is still there when the data object is destroyed.
        const ScopedStudioRoot root;
        const juce::File folder = makeTemporaryFolder ("browser-caches-");
        PresetBrowserData data { folder };
    };
}

TEST_F (PresetBrowserDataTest, DataIsTakenFromVersionTwoInAnyFormAndFromNineteen)
{
    struct Case { const char* version; bool taken; };
    // The text "1.9" is taken while "1" is not, so the check is not simply "at least 2". A missing
    // version is refused.
    for (const auto& c : { Case { R"("2")", true }, Case { R"("2.0")", true }, Case { "2", true }, Case { R"("2.1.3")", true },
                           Case { R"("1.9")", true }, Case { R"("1")", false }, Case { "", false } })
    {
        // A new object for each version, because a refused catalogue leaves the earlier one
        // standing and would still show 2 categories.
        PresetBrowserData fresh (folder);
        fresh.update (catalogue (c.version, twoCategories));
        EXPECT_EQ (fresh.getCategoryOrder().size(), c.taken ? 2u : 0u) << c.version;
    }
}

TEST_F (PresetBrowserDataTest, BothLayoutsBuildTheSameCatalogue)
{
    data.update (catalogue ("2", twoCategories));
    PresetBrowserData nested (folder);
    // Makes the second layout from the same text: categories and presets move under
    // "preset_browser" while the synonyms stay at the top. The replace matches the synonyms' exact
    // text, comma included, so edit it together with twoCategories.
    nested.update (json (juce::String (R"({"version": "2", "synonyms": {"rain": ["drizzle"]}, "preset_browser": {)")
                         + juce::String (twoCategories).fromFirstOccurrenceOf ("\"categories\"", true, false).replace (R"("synonyms": {"rain": ["drizzle"]},)", "")
                         + "}}"));

    EXPECT_EQ (presetNames (nested), presetNames (data));
    EXPECT_EQ (presetNames (data), juce::StringArray ({ "weather/Rain Heavy", "weather/Gust", "ambience/Gust" }));
    EXPECT_EQ (juce::JSON::toString (data.getSynonyms(), true), R"({"rain": ["drizzle"]})");

    const auto* rain = data.findPreset ("Rain Heavy");
    ASSERT_NE (rain, nullptr);
    EXPECT_EQ (rain->label, "Heavy rain");
    // The number 3 in the tags is turned into text, not dropped.
    EXPECT_EQ (rain->tags, juce::StringArray ({ "wet", "3" }));
    EXPECT_EQ (rain->categoryId, "weather");
    EXPECT_EQ (data.getCategoryOrder()[0]->description, "Skies");
}

TEST_F (PresetBrowserDataTest, ANameInTwoCategoriesSharesOneFlagAndTheFirstsCacheKey)
{
    data.update (catalogue ("2", twoCategories));
    const auto& weather = *data.getCategoryOrder()[0];
    const auto& ambience = *data.getCategoryOrder()[1];
    // first is Gust in weather, second is Gust in ambience.
    auto& first = *weather.presets[1];
    auto& second = *ambience.presets[0];

    EXPECT_EQ (data.findPreset ("Gust"), &second) << "the name index points to the later one";
    // Its own thumbnail is t/gust-2.png, but it takes the key of the first Gust, so one cache
    // entry serves the name.
    EXPECT_EQ (second.cacheKey, "t/gust.png");
    // Both presets hold a juce::Value on the same source, so a change through either is seen by
    // both. That is how marking "Gust" reaches the first one, though the name index leads to the
    // second.
    EXPECT_TRUE (first.isNew.refersToSameSourceAs (second.isNew));

    data.setPresetsNewStatus ({ "Gust" }, true);
    EXPECT_TRUE ((bool) first.isNew.getValue());
    const auto cache = json (data.getThumbnailCacheFile().loadFileAsString())["thumbnails"];
    EXPECT_TRUE ((bool) cache["t/gust.png"]["is_new"]);
    // A second entry under the other thumbnail could later disagree with the shared flag.
    EXPECT_TRUE (cache["t/gust-2.png"].isVoid());

    // Asked in lower case, it still collects from both categories. The id "ambience" and the name
    // "Ambience" differ in case alone, so one of them is listed.
    EXPECT_EQ (data.getPresetCategories ("gust"), juce::StringArray ({ "ambience", "Air", "weather" })) << "texts equal ignoring case once";
}

TEST_F (PresetBrowserDataTest, ACaseOnlyMatchIsFoundByTheWalkOnly)
{
    data.update (catalogue ("2", twoCategories));
    EXPECT_EQ (data.findPreset ("rain heavy"), data.findPreset ("Rain Heavy"));
    // Needed beside the line above, which would also hold if both lookups returned null.
    EXPECT_NE (data.findPreset ("rain heavy"), nullptr);
    // The whole name has to match; the start of "Rain Heavy" is not enough.
    EXPECT_EQ (data.findPreset ("Rain"), nullptr);

    ASSERT_TRUE (data.waitForThumbnailJobs (5000)) << "their settings may be making the data folders";
    ASSERT_TRUE (getFactoryPresetFolder().getChildFile ("Rain Heavy.vsp").create().wasOk());
    data.setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
    EXPECT_TRUE (data.getFactoryPresetFile ("Rain Heavy").isNotEmpty());
    // Stricter than findPreset, which does find the preset under this spelling.
    EXPECT_TRUE (data.getFactoryPresetFile ("rain heavy").isEmpty()) << "the file needs the exact name";
}

TEST_F (PresetBrowserDataTest, TheScanTakesAnyCaseOfTheExtensionAndNamesWithoutIt)
{
    const auto factory = getFactoryPresetFolder();
    // Wind lies in two folders to force a clash of names, and the last two files must be passed
    // over: "Gust.vsp.bak" contains the extension but does not end in it.
    for (const auto* path : { "Rain.VSP", "Rain.v2.vsp", "A/Wind.vsp", "B/Wind.vsp", "notes.txt", "Gust.vsp.bak" })
        ASSERT_TRUE (factory.getChildFile (path).create().wasOk()) << path;

    const auto files = PresetBrowserData::scanFactoryPresetFiles();
    juce::StringArray names;
    for (const auto& [name, path] : files)
        names.add (name);

    // Just the last extension is cut, so "Rain.v2.vsp" keeps its inner dot and does not collide
    // with "Rain".
    EXPECT_EQ (names, juce::StringArray ({ "Rain", "Rain.v2", "Wind" }));
    EXPECT_EQ (files.at ("Rain"), factory.getChildFile ("Rain.VSP").getFullPathName());
    EXPECT_EQ (files.at ("Wind"), factory.getChildFile ("B/Wind.vsp").getFullPathName()) << "the later found wins";

    // A catalogue preset "Rain.v2" counts as installed; a file not in the catalogue does not.
    data.update (catalogue ("2", R"("categories": [{"c": {"name": "C"}}], "presets": {"c": [{"name": "Rain.v2"}, {"name": "Drone"}]})"));
    // The catalogue goes in first and the files after it; a path is given out only for a name
    // found in both.
    data.setFactoryPresetFiles (files);
    EXPECT_EQ (data.getFactoryPresetFile ("Rain.v2"), factory.getChildFile ("Rain.v2.vsp").getFullPathName());
    EXPECT_TRUE (data.getFactoryPresetFile ("Wind").isEmpty()) << "on disk, not in the catalogue";
    EXPECT_TRUE (data.getFactoryPresetFile ("Drone").isEmpty()) << "in the catalogue, not on disk";
}

TEST_F (PresetBrowserDataTest, MalformedShapesAreSkipped)
{
    // In the categories, 3, "x" and {} give no id and are passed over. In the presets, 1 and "b"
    // are not objects, "d" holds an object where a list belongs, and "nowhere" names no category.
    // What remains is c with A, and d without presets.
    data.update (catalogue ("2", R"("categories": [3, "x", {}, {"c": {"name": "C"}}, {"d": {"name": "D1"}}, {"d": {"name": "D2"}}],
        "presets": {"c": [1, {"name": "A"}, "b"], "d": {"name": "NotAList"}, "nowhere": [{"name": "Lost"}]})"));

    juce::StringArray categories;
    for (const auto* category : data.getCategoryOrder())
        categories.add (category->id + "=" + category->name);
    EXPECT_EQ (categories, juce::StringArray ({ "c=C", "d=D2" })) << "a repeated id replaces the earlier one";
    EXPECT_EQ (presetNames (data), juce::StringArray ({ "c/A" }));
    EXPECT_EQ (data.findPreset ("Lost"), nullptr);

    // Three updates must leave this list as it is: one without categories, one of version 1 and
    // one that is void.
    const auto before = presetNames (data);
    data.update (json (R"({"version": "2", "presets": {"c": [{"name": "Other"}]}})"));
    data.update (json (R"({"version": "1", "categories": []})"));
    data.update ({});
    EXPECT_EQ (presetNames (data), before) << "data without categories or below version 2 changes nothing";
}

TEST_F (PresetBrowserDataTest, NewFlagsFollowTheCacheFile)
{
    data.update (catalogue ("2", twoCategories));

    data.setPresetsNewStatus ({ "Unknown" }, true);
    EXPECT_EQ (json (data.getThumbnailCacheFile().loadFileAsString())["thumbnails"].getDynamicObject()->getProperties().size(), 0)
        << "no catalogue preset among the names: nothing written";

    // The file is as this object left it, so there is nothing to take in.
    EXPECT_FALSE (data.reloadNewStatus()) << "nothing changed on disk";

    // Another instance marks Rain Heavy new.
    ASSERT_EQ (replaceFileContent (data.getThumbnailCacheFile(), R"({"thumbnail_cache_version": "1", "thumbnails": {
        "t/rain.png": {"cached_file_path": "", "etag": "", "expires": "", "is_new": true}}, "pad": "longer than before"})"),
               FileReplacementResult::written);
    // The padding makes the new file longer than the old one, so the change shows in its size and
    // not just in its time. True means that the new content was taken in.
    EXPECT_TRUE (data.reloadNewStatus());
    EXPECT_TRUE ((bool) data.findPreset ("Rain Heavy")->isNew.getValue());
    // The content was taken by the call before, so a second call finds no further change.
    EXPECT_FALSE (data.reloadNewStatus());

    // A document without the version key is not taken.
    ASSERT_EQ (replaceFileContent (data.getThumbnailCacheFile(), R"({"thumbnails": {"t/rain.png": {"is_new": false}}, "padding": "x"})"),
               FileReplacementResult::written);
    data.reloadNewStatus();
    // The refused document says false for this preset; the flag staying true shows that it was
    // ignored as a whole.
    EXPECT_TRUE ((bool) data.findPreset ("Rain Heavy")->isNew.getValue());
}

TEST_F (PresetBrowserDataTest, ACacheFileIsMadeWithTheDefaultDocument)
{
    // Nothing but the constructor has run by now, so the constructor is what makes the file.
    const auto cache = json (data.getThumbnailCacheFile().loadFileAsString());
    EXPECT_EQ (cache["thumbnail_cache_version"].toString(), "1");
    // Needed because toString above would also give "1" for a number; the version has to be stored
    // as a string.
    EXPECT_TRUE (cache["thumbnail_cache_version"].isString());
    EXPECT_EQ (cache["thumbnails"].getDynamicObject()->getProperties().size(), 0);
}
