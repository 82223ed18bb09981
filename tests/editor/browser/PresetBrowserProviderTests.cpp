/*
 * Checks the replies of PresetBrowserProvider, as whole compact texts or field by field, against
 * small catalogues written out here. The catalogue goes in through data->update(), and where files
 * matter a scan of the factory folder follows. That scan has to come after the preset files are
 * written, because it is the link between a catalogue name and a file. The later tests also load
 * presets or set the manager's current name, since the current preset's details join that name
 * with the catalogue entry.
 */
#include "BrowserTestFixture.h"

#include "constants/WebServiceAddresses.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
// The second category has only a name and no presets, which brings out the defaults in the reply.
const char* const categoriesText = R"([{"weather": {"name": "Weather", "description": "Skies", "thumbnailUrl": ""}}, {"empty": {"name": "Empty"}}])";
// Rain has a relative thumbnail path and Wind a full address. Wind also lacks a subcategory and a
// description, which become empty texts.
const char* const presetsText = R"({"weather": [
    {"name": "Rain", "label": "Heavy rain", "subcategory": "Storms", "package": "forest-pack", "engine": "MORPHANE", "description": "d", "thumbnailUrl": "browser_thumbnails/rain.png"},
    {"name": "Wind", "label": "Breeze", "package": "forest-pack", "engine": "Core", "thumbnailUrl": "https://cdn/w.png"}]})";

using Provider = BrowserFixture;
}

TEST_F (Provider, BothLayoutsGiveOneCatalogueReply)
{
    // Only Rain gets a file, so Wind comes out as inactive.
    writePreset (getFactoryPresetFolder().getChildFile ("Rain.vsp"));
    data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
    // Goes in front of relative thumbnail paths only: browser_thumbnails/rain.png is joined to it,
    // while Wind's full address stays as it is.
    const auto media = constants::webServiceAddresses().mediaBaseUrl;

    // The order of the keys is part of the expectation. A category without presets answers null
    // and not an empty array, and hasMorphane is true for Rain, whose engine is MORPHANE, and
    // false for Wind.
    const juce::String golden = juce::String (R"({"ok": true, "data": [{"id": "weather", "name": "Weather", "description": "Skies", "thumbnailUrl": "", "isAvailable": true, )")
        + R"("presets": [{"name": "Rain", "label": "Heavy rain", "category": "weather", "subcategory": "Storms", "package": "forest-pack", )"
        + R"("thumbnailUrl": ")" + media + R"(browser_thumbnails/rain.png", "engine": "MORPHANE", "description": "d", "isNew": false, "hasMorphane": true, "inactive": false}, )"
        + R"({"name": "Wind", "label": "Breeze", "category": "weather", "subcategory": "", "package": "forest-pack", "thumbnailUrl": "https://cdn/w.png", )"
        + R"("engine": "Core", "description": "", "isNew": false, "hasMorphane": false, "inactive": true}], "hasNewPresets": false}, )"
        + R"({"id": "empty", "name": "Empty", "description": "", "thumbnailUrl": "", "isAvailable": true, "presets": null, "hasNewPresets": false}]})";

    // The first layout has its lists at the top and the version as text. The second nests them
    // under preset_browser and gives the version as a number.
    for (const auto& layout : { juce::String ("{\"version\": \"2\", \"categories\": ") + categoriesText + ", \"presets\": " + presetsText + "}",
                                juce::String ("{\"version\": 2, \"preset_browser\": {\"categories\": ") + categoriesText + ", \"presets\": " + presetsText + "}}" })
    {
        data->update (json (layout));
        data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
        EXPECT_EQ (compact (provider.getPresets()), golden) << layout;
    }

    // The kept reply follows a new flag.
    data->setPresetsNewStatus ({ "Wind" }, true);
    // Going through text and back gives the values as the page would read them. Preset 1 is Wind,
    // and its flag alone is enough to set hasNewPresets for the category.
    const auto reply = json (compact (provider.getPresets()));
    EXPECT_TRUE ((bool) reply["data"][0]["presets"][1]["isNew"]);
    EXPECT_TRUE ((bool) reply["data"][0]["hasNewPresets"]);
}

TEST_F (Provider, AnswersWithoutDataOrBeforeTheFirstUpdate)
{
    // Data that has had no update yet is no error: the replies are ok with null, unlike the error
    // below when there is no data object at all.
    EXPECT_EQ (compact (provider.getPresets()), R"({"ok": true, "data": null})");
    EXPECT_EQ (compact (provider.getPresetSynonyms()), R"({"ok": true, "data": null})");
    EXPECT_EQ (compact (provider.getCurrentPreset()), R"({"ok": true, "data": null})");
    EXPECT_EQ (compact (provider.getCurrentPresetInfo()), R"({"ok": true, "data": null})");

    // The provider asks for the data on each call, so this takes effect at once.
    data = nullptr;
    const juce::String noData = R"({"ok": false, "error": {"code": "NO_PRESET_DATA", "message": "No preset data available"}})";
    EXPECT_EQ (compact (provider.getPresets()), noData);
    EXPECT_EQ (compact (provider.getPresetSynonyms()), noData);
    EXPECT_EQ (compact (provider.searchPresets ("r")), noData);
    EXPECT_EQ (compact (provider.loadFactoryPreset ("Rain").reply), noData);
    // With no catalogue to look in, no package is reported as missing, although loading the same
    // preset fails.
    EXPECT_EQ (provider.getPresetAvailability ("Rain").state, PresetBrowserProvider::Availability::available);
}

TEST_F (Provider, SearchMatchesLabelNameOrPackageIgnoringCase)
{
    data->update (json (juce::String ("{\"version\": \"2\", \"categories\": ") + categoriesText + ", \"presets\": " + presetsText + "}"));

    struct Case { const char* query; const char* names; };
    // The label Breeze and the name Wind both lead to the same preset, and the package finds both
    // presets, in catalogue order.
    for (const auto& c : { Case { "RAIN", "Rain" }, Case { "breeze", "Wind" }, Case { "wind", "Wind" }, Case { "forest-PACK", "Rain,Wind" },
                           Case { "", "" }, Case { "zzz", "" } })
    {
        const auto reply = provider.searchPresets (c.query);
        EXPECT_TRUE ((bool) reply["ok"]);
        juce::StringArray names;
        // Without a match the data is void, not an empty array. The same goes for the empty query,
        // although every text contains the empty string.
        if (const auto* matches = reply["data"].getArray())
            for (const auto& match : *matches)
            {
                names.add (match["presetName"].toString());
                EXPECT_EQ (match["categoryId"].toString(), "weather");
                EXPECT_EQ (match["categoryName"].toString(), "Weather");
            }
        else
            EXPECT_TRUE (reply["data"].isVoid()) << c.query;
        EXPECT_EQ (names.joinIntoString (","), c.names) << c.query;
    }
}

TEST_F (Provider, FactoryLoadsNameTheirFailures)
{
    data->update (json (juce::String ("{\"version\": \"2\", \"categories\": ") + categoriesText + ", \"presets\": " + presetsText + "}"));
    const auto rain = writePreset (getFactoryPresetFolder().getChildFile ("Rain.vsp"));
    data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());

    // Wind is in the catalogue but the scan found no file for it. The code is the same as for the
    // deleted file below, so only the message tells the two apart.
    EXPECT_EQ (compact (provider.loadFactoryPreset ("Wind").reply), R"({"ok": false, "error": {"code": "PRESET_NOT_FOUND", "message": "Preset file not found"}})");
    EXPECT_EQ (provider.getPresetAvailability ("Wind").state, PresetBrowserProvider::Availability::notInstalled);
    // The package name comes with the state, so a caller can say what has to be installed.
    EXPECT_EQ (provider.getPresetAvailability ("Wind").package, "forest-pack");

    // There is no new scan after this, so the provider still has Rain's path and finds nothing
    // there.
    ASSERT_TRUE (rain.deleteFile());
    EXPECT_EQ (compact (provider.loadFactoryPreset ("Rain").reply), R"({"ok": false, "error": {"code": "PRESET_NOT_FOUND", "message": "Preset file does not exist"}})");

    // The file exists again, so the load gets past that check and fails on the content.
    ASSERT_TRUE (rain.replaceWithText ("not a preset"));
    const auto broken = provider.loadFactoryPreset ("Rain").reply;
    EXPECT_EQ (broken["error"]["code"].toString(), "INTERNAL_ERROR");
    EXPECT_EQ (broken["error"]["message"].toString(), "Failed to load preset");
    // Only the type is checked, as the wording of the details is not fixed here.
    EXPECT_TRUE (broken["error"]["details"].isString());
}

TEST_F (Provider, TheCurrentPresetInfoComesFromTheCatalogue)
{
    data->update (json (juce::String ("{\"version\": \"2\", \"categories\": ") + categoriesText + ", \"presets\": " + presetsText + "}"));
    writePreset (getFactoryPresetFolder().getChildFile ("Rain.vsp"));
    data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
    ASSERT_TRUE ((bool) provider.loadFactoryPreset ("Rain").reply["ok"]);
    // Runs whatever the load has posted before the current preset is read.
    settle();

    EXPECT_EQ (compact (provider.getCurrentPreset()), R"({"ok": true, "data": "Rain"})");
    // The name comes from the manager, the label and thumbnail from the catalogue, with the media
    // address put before the relative path.
    EXPECT_EQ (compact (provider.getCurrentPresetInfo()), R"({"ok": true, "data": {"name": "Rain", "label": "Heavy rain", "thumbnailUrl": ")"
                                                           + constants::webServiceAddresses().mediaBaseUrl + R"(browser_thumbnails/rain.png"}})");
}

TEST_F (Provider, TheCurrentPresetsThumbnailFallsBackToItsCategorysPicture)
{
    // A data address has to come through unchanged, with no media address in front of it.
    const juce::String picture = "data:image/png;base64,iVBORw0KGgo=";
    const auto catalogue = R"({"version": "2", "categories": [{"weather": {"name": "Weather", "thumbnailUrl": ")" + picture + R"("}},
                                                                 {"bare": {"name": "Bare", "thumbnailUrl": ""}}],
                               "presets": {"weather": [{"name": "Rain", "label": "Heavy rain", "thumbnailUrl": ""},
                                                       {"name": "Wind", "label": "Breeze", "thumbnailUrl": "https://cdn/w.png"}],
                                           "bare": [{"name": "Hum", "label": "Hum", "thumbnailUrl": ""}]}})";
    data->update (json (catalogue));

    struct Case { const char* current; juce::String thumbnail; };
    const Case cases[] {
        { "Rain", picture },                  // none of its own: the category's data address
        { "Wind", "https://cdn/w.png" },      // its own wins
        { "Hum", "" },                        // neither has one
        { "My Own Sound", "" },               // a user preset outside the catalogue
    };

    for (const auto& c : cases)
    {
        // Sets the name directly, with no file and no load: the details are looked up by name,
        // whether or not the preset is installed.
        manager->triggerStateChanged (c.current);
        const auto info = provider.getCurrentPresetInfo();
        // Holds for the name outside the catalogue too, which is answered with data and not with
        // null.
        EXPECT_EQ (info["data"]["name"].toString(), c.current);
        EXPECT_EQ (info["data"]["thumbnailUrl"].toString(), c.thumbnail) << c.current;
    }
}
