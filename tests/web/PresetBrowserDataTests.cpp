#include "web/PresetBrowserData.h"

#include "core/FileReplacement.h"
#include "core/PresetFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    juce::var thumbnailEntry (const PresetBrowserData& data, const juce::String& address)
    {
        return juce::JSON::parse (data.getThumbnailCacheFile())["thumbnails"][juce::Identifier (address)];
    }

    class PresetBrowserDataTest : public testing::Test
    {
    protected:
        PresetBrowserDataTest()
        {
            data.update (juce::JSON::parse (R"({"version": "2", "preset_browser": {"presets": {
                "ambience": [{"name": "Gust", "thumbnailUrl": "https://t/gust.png"}, {"name": "Calm", "thumbnailUrl": "https://t/calm.png"}],
                "weather":  [{"name": "Gust", "thumbnailUrl": "https://t/gust-2.png"}, {"name": "Bare"}]}}})"));
            data.setFactoryPresets ({ { "Local", getFactoryPresetFolder().getChildFile ("Local.vsp") } });
        }

        const ScopedStudioRoot root;
        const juce::File folder = makeTemporaryFolder ("browser-caches-");
        PresetBrowserData data { folder };
    };
}

TEST (PresetBrowserDataScan, FindsEveryPresetBelowTheFactoryFolderByItsNameUpToTheFirstDot)
{
    const ScopedStudioRoot root;
    const auto factory = getFactoryPresetFolder();
    for (const auto* path : { "Wind/Gust.vsp", "Rain.v2.vsp", "Deep/Er/Drone.vsp", "notes.txt", "Wind/Gust.vsp.bak" })
        ASSERT_TRUE (factory.getChildFile (path).create().wasOk()) << path;

    const auto found = PresetBrowserData::scanFactoryPresets();

    juce::StringArray names;
    for (const auto& [name, file] : found)
        names.add (name);
    EXPECT_EQ (names, juce::StringArray ({ "Drone", "Gust", "Rain" }));
    EXPECT_EQ (found.at ("Rain"), factory.getChildFile ("Rain.v2.vsp"));
    EXPECT_EQ (found.at ("Drone"), factory.getChildFile ("Deep/Er/Drone.vsp"));

    factory.deleteRecursively();
    EXPECT_TRUE (PresetBrowserData::scanFactoryPresets().empty()) << "no factory folder: no presets";
}

TEST_F (PresetBrowserDataTest, KnownPresetsAreMarkedAndTheirFlagIsRecordedUnderTheFirstThumbnailOfTheName)
{
    // An entry that is there already keeps its cached file and validators.
    ASSERT_EQ (replaceFileContent (data.getThumbnailCacheFile(), R"({"thumbnail_cache_version": "1", "thumbnails": {
        "https://t/gust.png": {"cached_file_path": "/cache/gust.png", "etag": "abc", "expires": "Sat, 01 Jan 2033 00:00:00 GMT", "is_new": false}}})"),
               FileReplacementResult::written);

    data.setPresetsNewStatus ({ "Gust", "Local", "Bare", "Unknown" }, true);

    struct Case { const char* name; bool isNew; };
    for (const auto& c : { Case { "Gust", true }, Case { "Local", true }, Case { "Bare", true }, Case { "Calm", false }, Case { "Unknown", false } })
        EXPECT_EQ (data.isPresetNew (c.name), c.isNew) << c.name;

    const auto gust = thumbnailEntry (data, "https://t/gust.png");
    EXPECT_EQ (juce::JSON::toString (gust, true),
               R"({"cached_file_path": "/cache/gust.png", "etag": "abc", "expires": "Sat, 01 Jan 2033 00:00:00 GMT", "is_new": true})");
    EXPECT_TRUE (thumbnailEntry (data, "https://t/gust-2.png").isVoid()) << "a second preset of the name shares the first's key";
    EXPECT_TRUE (thumbnailEntry (data, "https://t/calm.png").isVoid());
    EXPECT_EQ (juce::JSON::parse (data.getThumbnailCacheFile())["thumbnail_cache_version"].toString(), "1");

    data.setPresetsNewStatus ({ "Gust" }, false);
    EXPECT_FALSE (data.isPresetNew ("Gust"));
    EXPECT_TRUE (data.isPresetNew ("Local"));
    EXPECT_FALSE ((bool) thumbnailEntry (data, "https://t/gust.png")["is_new"]);
    EXPECT_EQ (thumbnailEntry (data, "https://t/gust.png")["etag"].toString(), "abc");
}

TEST_F (PresetBrowserDataTest, TheCacheFileIsCreatedOnlyForAFlagToRecordAndAnUnreadableOneIsKeptAside)
{
    data.setPresetsNewStatus ({ "Unknown", "Local" }, true);
    EXPECT_FALSE (data.getThumbnailCacheFile().exists()) << "no catalogue preset among the names: nothing to record";

    data.setPresetsNewStatus ({ "Calm" }, false);
    EXPECT_FALSE (data.getThumbnailCacheFile().exists()) << "not new without an entry: nothing to record";

    data.setPresetsNewStatus ({ "Calm" }, true);
    EXPECT_EQ (juce::JSON::toString (thumbnailEntry (data, "https://t/calm.png"), true),
               R"({"cached_file_path": "", "etag": "", "expires": "", "is_new": true})");

    ASSERT_TRUE (data.getThumbnailCacheFile().replaceWithText ("{ not json"));
    data.setPresetsNewStatus ({ "Gust" }, true);
    EXPECT_TRUE ((bool) thumbnailEntry (data, "https://t/gust.png")["is_new"]);
    EXPECT_EQ (getUnreadableCopyFile (data.getThumbnailCacheFile()).loadFileAsString(), "{ not json");
}
