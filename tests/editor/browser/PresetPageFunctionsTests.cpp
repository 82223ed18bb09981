/*
 * Calls the natives of PresetPageFunctions as the page does and checks the reply together with
 * what else a call sets off: the followUps in their order, the logged analytics events and the
 * files written. The tests share a catalogue in which one preset loads cleanly, one has no file
 * and one refers to a sample that does not exist. Some follow-ups happen during the call and
 * others are posted, so tests look at followUps right after call() and again after settle().
 */
#include "BrowserTestFixture.h"

#include "support/AnalyticsRecorder.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
// Locked names a package and gets no file, which makes it locked. Missing names no package, and
// its file exists but points to an absent sample.
const char* const catalogueText = R"({"version": "2", "synonyms": {"rain": ["drizzle"]},
    "categories": [{"weather": {"name": "Weather", "description": "Skies", "thumbnailUrl": ""}}, {"empty": {"name": "Empty"}}],
    "presets": {"weather": [
        {"name": "Rain", "label": "Heavy rain", "subcategory": "Storms", "package": "forest-pack", "engine": "MORPHANE", "thumbnailUrl": "browser_thumbnails/rain.png"},
        {"name": "Locked", "label": "Locked", "package": "forest-pack"},
        {"name": "Missing", "label": "Missing"}]}})";

// Starts each test with the catalogue loaded and the files for Rain and Missing scanned. A test
// that calls update() with another catalogue replaces this one.
class PresetPages : public BrowserFixture
{
protected:
    PresetPages()
    {
        data->update (json (catalogueText));
        writePreset (getFactoryPresetFolder().getChildFile ("Rain.vsp"));
        // The subfolder shows that the scan goes below the top folder and that a preset is found
        // by its file name alone. Both files have to be written before the scan.
        writePreset (getFactoryPresetFolder().getChildFile ("Packs/Missing.vsp"), { "/nowhere/gone.wav" });
        data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
    }

    AnalyticsRecorder analytics;
};
}

TEST_F (PresetPages, MissingArgumentsAreAnsweredWithTheirTexts)
{
    // The favourite flag has to be a number or a bool: "yes" is refused here, while 1 is taken as
    // true in the favourites test below.
    struct Case { const char* name; juce::Array<juce::var> arguments; const char* message; };
    const Case cases[] = {
        { "loadPreset", {}, "Missing preset name" },
        { "loadUserPreset", {}, "Missing preset path" },
        { "setPresetFavourite", { "Rain" }, "Expected a preset name and whether it is a favourite" },
        // Arguments of another type would be stored as their text ("nan", "Object 0x...").
        { "setPresetFavourite", { std::nan (""), true }, "Expected a preset name and whether it is a favourite" },
        { "setPresetFavourite", { json (R"({"name": "Rain"})"), true }, "Expected a preset name and whether it is a favourite" },
        { "setPresetFavourite", { "Rain", "yes" }, "Expected a preset name and whether it is a favourite" },
        { "setSoundFavourite", { json (R"({"id": "s"})") }, "Expected a sound and whether it is a favourite" },
        { "importFavourites", {}, "Missing favourites" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (call (c.name, c.arguments), juce::String (R"({"ok": false, "error": {"code": "MISSING_ARGUMENT", "message": ")") + c.message + "\"}}")
            << c.name;

    EXPECT_FALSE (favourites->getFile().existsAsFile()) << "favourites.json is not touched";
    // Not even a dismiss: loadPreset checks for its argument before it dismisses the tip.
    EXPECT_TRUE (followUps.isEmpty());
    EXPECT_EQ (analytics.count ("Loaded Preset"), 0);
}

TEST_F (PresetPages, APresetOfAMissingPackageIsLockedAndThePromptFollows)
{
    // The provider itself answers PRESET_NOT_FOUND for a preset without a file. Here the page gets
    // PRESET_LOCKED instead, with the package to name in its prompt.
    EXPECT_EQ (call ("loadPreset", { "Locked" }),
               R"({"ok": false, "error": {"code": "PRESET_LOCKED", "message": "Preset is locked", "details": {"reason": "package", "package": "forest-pack"}}})");
    EXPECT_EQ (followUps.joinIntoString ("|"), juce::StringArray ({ "dismiss" }).joinIntoString ("|")) << "the prompt is posted";
    // The prompt comes from the message loop, so the page has its reply before the prompt is
    // shown.
    settle();
    EXPECT_EQ (followUps.joinIntoString ("|"), juce::StringArray ({ "dismiss", "package forest-pack" }).joinIntoString ("|"));
    // The refusal comes before the manager is asked to load, so there is still no current preset.
    EXPECT_TRUE (manager->getCurrentPresetName().isEmpty());
}

TEST_F (PresetPages, ALoadLogsOffersTipsAndThenShowsTheMissingSamples)
{
    filterName = "Ambient";
    // A missing sample does not fail the load: the reply is ok and the list of samples follows as
    // a posted message.
    EXPECT_EQ (call ("loadPreset", { "Missing" }), R"({"ok": true, "data": null})");
    EXPECT_EQ (followUps.joinIntoString ("|"), juce::StringArray ({ "dismiss", "tips Missing []" }).joinIntoString ("|"));
    settle();
    EXPECT_EQ (followUps.joinIntoString ("|"), juce::StringArray ({ "dismiss", "tips Missing []", "missing /nowhere/gone.wav" }).joinIntoString ("|"));
    EXPECT_EQ (manager->getCurrentPresetName(), "Missing");
    // The full path with the Packs folder, although the page gave only the name.
    EXPECT_EQ (currentPresetFile, getFactoryPresetFolder().getChildFile ("Packs/Missing.vsp").getFullPathName());

    // Leaves only Rain's follow-ups for the next comparison.
    followUps.clear();
    filterName = {};
    EXPECT_EQ (call ("loadPreset", { "Rain" }), R"({"ok": true, "data": null})");
    settle();
    // The tags are Rain's category id and its subcategory. Rain's file has no samples, so nothing
    // about missing ones follows even after settle().
    EXPECT_EQ (followUps.joinIntoString ("|"), juce::StringArray ({ "dismiss", "tips Rain [weather,Storms]" }).joinIntoString ("|"));

    const auto events = analytics.getEvents();
    // Stops the test here on a wrong count, since the events are indexed below. They are in load
    // order: Missing, then Rain.
    ASSERT_EQ (events.size(), 2u);
    for (const auto& e : events)
        EXPECT_EQ (e.name, "Loaded Preset");
    EXPECT_EQ (events[0].parameters["Preset Type"], "Factory");
    EXPECT_EQ (events[0].parameters["Preset Name"], "Missing");
    EXPECT_EQ (events[0].parameters["Filter Name"], "Ambient");
    // Without a filter the key is left out altogether and not sent with an empty value.
    EXPECT_FALSE (events[1].parameters.containsKey ("Filter Name")) << "only when the page set one";
}

TEST_F (PresetPages, ALoadedNewPresetIsNoLongerNewAndARefusedOneStaysNew)
{
    writePreset (getFactoryPresetFolder().getChildFile ("Old.vsp"), {}, "0.0.9");
    data->update (json (R"({"version": "2", "categories": [{"c": {"name": "C"}}],
        "presets": {"c": [{"name": "Rain", "thumbnailUrl": "t/rain.png"}, {"name": "Old", "thumbnailUrl": "t/old.png"}]}})"));
    // The catalogue was replaced and Old.vsp is new, so the files are scanned again. Rain's file
    // is the one written by the constructor.
    data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
    data->setPresetsNewStatus ({ "Rain", "Old" }, true);

    // The refused load comes first, so Old's flag has to survive both this call and Rain's.
    EXPECT_EQ (call ("loadPreset", { "Old" }), R"({"ok": false, "error": {"code": "INVALID_VERSION", "message": "Invalid preset version"}})");
    EXPECT_EQ (call ("loadPreset", { "Rain" }), R"({"ok": true, "data": null})");

    // Read after both loads, as a load changes the flag in memory and on disk. The cache file is
    // keyed by the thumbnail address from the catalogue, not by the preset name.
    const auto cache = json (data->getThumbnailCacheFile().loadFileAsString())["thumbnails"];
    EXPECT_FALSE ((bool) data->findPreset ("Rain")->isNew.getValue());
    EXPECT_FALSE ((bool) cache["t/rain.png"]["is_new"]);
    EXPECT_TRUE ((bool) data->findPreset ("Old")->isNew.getValue());
    EXPECT_TRUE ((bool) cache["t/old.png"]["is_new"]);
    EXPECT_EQ (analytics.count ("Loaded Preset"), 1) << "a refused load logs nothing";
    EXPECT_FALSE (followUps.contains ("tips Old []"));
}

TEST_F (PresetPages, UserPresetsAreListedLoadedAndLoggedByTheirFileName)
{
    const auto folder = getUserPresetFolder();
    writePreset (folder.getChildFile ("b/Rain.vsp"));
    writePreset (folder.getChildFile ("A/Wind.vsp"));
    // The capital extension shows that case is ignored when presets are listed and loaded.
    writePreset (folder.getChildFile ("My Pad.VSP"));
    folder.getChildFile ("notes.xml").replaceWithText ("<x/>");

    const auto listed = json (call ("getUserPresets"))["data"];
    ASSERT_EQ (listed.size(), 3);
    // Sorted by path without regard to case: A/ before b/, and b/ before My Pad. A case-sensitive
    // order would put My Pad ahead of b/.
    EXPECT_EQ (listed[0]["path"].toString(), folder.getChildFile ("A/Wind.vsp").getFullPathName());
    EXPECT_EQ (listed[1]["path"].toString(), folder.getChildFile ("b/Rain.vsp").getFullPathName());
    EXPECT_EQ (listed[2]["name"].toString(), "My Pad");
    EXPECT_EQ (listed[2]["label"].toString(), "My Pad");

    struct Case { juce::String path; const char* reply; };
    // A file with another extension, a folder and a relative path all get the same answer.
    // juce::File expects an absolute path, so the relative one needs a check of its own.
    const Case cases[] = {
        { folder.getChildFile ("notes.xml").getFullPathName(), R"({"ok": false, "error": {"code": "PRESET_NOT_FOUND", "message": "User preset file not found"}})" },
        { folder.getFullPathName(), R"({"ok": false, "error": {"code": "PRESET_NOT_FOUND", "message": "User preset file not found"}})" },
        { "relative.vsp", R"({"ok": false, "error": {"code": "PRESET_NOT_FOUND", "message": "User preset file not found"}})" },
        { folder.getChildFile ("My Pad.VSP").getFullPathName(), R"({"ok": true, "data": null})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (call ("loadUserPreset", { c.path }), c.reply) << c.path;

    const auto events = analytics.getEvents();
    // One event for four calls: the three refused paths log nothing.
    ASSERT_EQ (events.size(), 1u);
    // The file name without its extension, since a user preset has no catalogue entry to take a
    // name from.
    EXPECT_EQ (events[0].parameters["Preset Name"], "My Pad");
    EXPECT_EQ (events[0].parameters["Preset Type"], "User");
    EXPECT_TRUE (followUps.contains ("tips My Pad []"));
    EXPECT_FALSE (followUps.contains ("dismiss")) << "a user preset dismisses no tip";

    // A user preset as the current preset: its name as label, no thumbnail.
    settle();
    EXPECT_EQ (compact (provider.getCurrentPresetInfo()), R"({"ok": true, "data": {"name": "My Pad", "label": "My Pad", "thumbnailUrl": ""}})");
}

TEST_F (PresetPages, FavouritesAnswerTheStateAndAFailedSaveIsAnError)
{
    // Answers only the revision, while the calls below answer the whole state. From 1 it goes to 2
    // with Rain, stays at 2 for the empty name, which is ignored without an error, then reaches 3
    // with the sound and 4 with the import.
    EXPECT_EQ (call ("refreshFavourites"), R"({"ok": true, "data": 1})");
    EXPECT_EQ (call ("setPresetFavourite", { juce::var ("Rain"), true }), R"({"ok": true, "data": {"revision": 2, "presets": ["Rain"], "sounds": []}})");
    EXPECT_EQ (call ("setPresetFavourite", { juce::var (""), true }), R"({"ok": true, "data": {"revision": 2, "presets": ["Rain"], "sounds": []}})");
    EXPECT_EQ (call ("setSoundFavourite", { json (R"({"id": "s1"})"), 1 }), R"({"ok": true, "data": {"revision": 3, "presets": ["Rain"], "sounds": [{"id": "s1"}]}})");
    // An import adds to the lists: Rain stays and Wind comes after it.
    EXPECT_EQ (call ("importFavourites", { json (R"({"presets": ["Wind"]})") }), R"({"ok": true, "data": {"revision": 4, "presets": ["Rain", "Wind"], "sounds": [{"id": "s1"}]}})");
    EXPECT_EQ (call ("getFavourites"), R"({"ok": true, "data": {"revision": 4, "presets": ["Rain", "Wind"], "sounds": [{"id": "s1"}]}})");

    // A folder in the way of the file: the write fails, the lists stay the file's.
    const auto file = favourites->getFile();
    // Kept so that the favourites can be put back once the folder is out of the way.
    const auto saved = file.loadFileAsString();
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (call ("setPresetFavourite", { juce::var ("Gust"), true }), R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "Couldn't save your favourites"}})");
    ASSERT_TRUE (file.deleteRecursively());
    ASSERT_TRUE (file.replaceWithText (saved));
    // Three are Rain, Wind and Gust: the restored two and the repeated one, which shows that the
    // failed attempt left nothing behind.
    EXPECT_EQ (json (call ("setPresetFavourite", { juce::var ("Gust"), true }))["data"]["presets"].size(), 3) << "the next favourite lands";
}

TEST_F (PresetPages, NewPresetsAreRefreshedOnlyWhenTheCacheChangedAFlag)
{
    data->update (json (R"({"version": "2", "categories": [{"c": {"name": "C"}}], "presets": {"c": [{"name": "Rain", "thumbnailUrl": "t/rain.png"}]}})"));
    // The reply is the same whether or not a flag changed, so followUps is what tells the two
    // calls apart.
    EXPECT_EQ (call ("refreshNewPresets"), R"({"ok": true, "data": null})");
    EXPECT_TRUE (followUps.isEmpty()) << "nothing changed on disk";

    // Stands for a change made outside this data object: the file now says that Rain is new, while
    // the flag in memory is still off. The entry is found by its thumbnail address, t/rain.png.
    data->getThumbnailCacheFile().replaceWithText (R"({"thumbnail_cache_version": "1", "thumbnails": {"t/rain.png": {"is_new": true}}, "other": "instance"})");
    EXPECT_EQ (call ("refreshNewPresets"), R"({"ok": true, "data": null})");
    EXPECT_EQ (followUps.joinIntoString ("|"), juce::StringArray ({ "presetListChanged" }).joinIntoString ("|"));
}
