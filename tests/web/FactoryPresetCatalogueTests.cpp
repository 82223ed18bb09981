// The preset browser without the web service's catalogue: the factory package's own catalogue
// fills it, and the service's catalogue takes its place once one arrives.

#include "WebClientFixture.h"

#include "web/FactoryPresetCatalogue.h"
#include "web/PresetBrowserData.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    // Each category is an object with a single key, its id, and "presets" uses the same id to name
    // its list. The thumbnails are inline data or empty, so showing this catalogue needs no
    // request.
    const char* factoryCatalogue = R"({"version": "2",
        "categories": [{"weather": {"name": "Weather", "description": "Rain", "thumbnailUrl": "data:image/png;base64,AA=="}},
                       {"vehicle": {"name": "Vehicle", "description": "Engines", "thumbnailUrl": ""}}],
        "presets": {"weather": [{"name": "Rain on a Tin Roof", "engine": "Granular", "tags": ["rain"]}],
                    "vehicle": [{"name": "Car Engine", "engine": "Vehicle"}, {"name": "Truck Engine", "engine": "Vehicle"}]}})";

    // Call this before the browser data is set up, which is when the file is read. A failed ASSERT
    // returns from this helper alone; the calling test runs on.
    void shipCatalogue (const juce::String& text)
    {
        const auto file = getFactoryPresetCatalogueFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** "category: preset, preset" per category, in the data's order. */
    juce::StringArray shown (const PresetBrowserData& data)
    {
        juce::StringArray rows;
        // Goes by the category order and not by name, so the expected rows also check the order:
        // Weather comes before Vehicle, as in the catalogue text.
        for (const auto* category : data.getCategoryOrder())
        {
            juce::StringArray names;
            for (const auto& preset : category->presets)
                names.add (preset->name);
            rows.add (category->name + ": " + names.joinIntoString (", "));
        }
        return rows;
    }
}

TEST (FactoryPresetCatalogue, AStartWithoutTheServiceShowsTheFactoryPresetsUntilTheServiceGivesItsOwn)
{
    WebClientFixture f;
    shipCatalogue (factoryCatalogue);

    f.web->warmup();   // no account: nothing is asked of the service
    ASSERT_NE (f.web->presetBrowserData, nullptr);
    EXPECT_EQ (shown (*f.web->presetBrowserData), (juce::StringArray { "Weather: Rain on a Tin Roof", "Vehicle: Car Engine, Truck Engine" }));
    EXPECT_EQ (f.web->presetBrowserData->getCategoryOrder()[0]->thumbnailUrl, "data:image/png;base64,AA==");
    // Shows that the rows above came from the file: not one request reached the fake service.
    EXPECT_TRUE (f.service.received().empty());

    f.web->setPresets (juce::JSON::parse (R"({"version": "2", "categories": [{"c1": {"name": "Online"}}], "presets": {"c1": [{"name": "Gust"}]}})"));
    f.web->updateBrowserData();
    // The service's catalogue replaces the factory one and is not merged with it: Weather and
    // Vehicle are gone.
    EXPECT_EQ (shown (*f.web->presetBrowserData), (juce::StringArray { "Online: Gust" }));

    // Data set up again (a later session fetch) keeps the service's catalogue it has.
    f.web->setUpPresetBrowserData();
    f.web->updateBrowserData();
    // The factory file is still on disk, so a setup that filled the data without looking at what
    // it already holds would bring its two rows back.
    EXPECT_EQ (shown (*f.web->presetBrowserData), (juce::StringArray { "Online: Gust" }));
}

TEST (FactoryPresetCatalogue, ANewDataObjectWithoutTheServicesCatalogueIsFilledAtOnce)
{
    WebClientFixture f;
    shipCatalogue (factoryCatalogue);

    f.web->setUpPresetBrowserData();
    // Setup alone is enough: neither warmup nor updateBrowserData has run.
    EXPECT_EQ (shown (*f.web->presetBrowserData).size(), 2);
}

TEST (FactoryPresetCatalogue, AMissingOrBrokenCatalogueLeavesTheBrowserEmpty)
{
    // An empty text means that no file is written. The "too old" row is well formed apart from its
    // version, so the version alone must keep it out.
    const struct { const char* what; juce::String text; } cases[] = {
        { "no file", {} },
        { "not JSON", "{\"version\": \"2\", \"categories\": [" },
        { "not an object", "[1, 2]" },
        { "too old", R"({"version": "1", "categories": [{"c": {"name": "Old"}}], "presets": {"c": [{"name": "P"}]}})" },
        { "nested too deeply", juce::String::repeatedString ("[", 100000) },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each row, so that no browser data is carried over from the row before.
        WebClientFixture f;
        if (c.text.isNotEmpty())
            shipCatalogue (c.text);

        f.web->warmup();
        // The data object must exist even when the catalogue is unusable; just its list of
        // categories is empty.
        ASSERT_NE (f.web->presetBrowserData, nullptr) << c.what;
        EXPECT_TRUE (f.web->presetBrowserData->getCategoryOrder().empty()) << c.what;
    }
}
