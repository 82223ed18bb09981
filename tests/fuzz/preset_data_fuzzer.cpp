// Feeds arbitrary bytes to the preset catalogue as the web service's preset data, then asks
// for the page's catalogue and a search. The first line of the input is the search text, the
// rest the data. Checked: the catalogue reply is a success whose categories are the data's
// in order, every listed preset is found by its name, and every search match names a listed
// preset of the category it gives.

#include "FuzzCheck.h"
#include "core/BoundedJson.h"
#include "core/PresetManager.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "editor/browser/PresetBrowserProvider.h"

#include <set>

namespace
{
    using vardel::fuzz::check;

    std::shared_ptr<PresetBrowserData>& data()
    {
        static auto catalogue = []
        {
            const auto folder = juce::File::createTempFile ("preset-data-fuzz");
            folder.createDirectory();
            return std::make_shared<PresetBrowserData> (folder);
        }();
        return catalogue;
    }

    PresetBrowserProvider& provider()
    {
        static PresetBrowserProvider instance (PresetBrowserProvider::Services {
            []() -> vardel::PresetManager& { static vardel::PresetManager manager; return manager; },
            [] { return data(); },
            {} });
        return instance;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
    // Thumbnails come from the cache folder, so that no job reaches the network.
    SettingsStore::getInstance().setValue (settings_keys::local_browser_media, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* bytes, size_t size)
{
    // Read as the product reads a body: invalid UTF-8 falls back to Windows-1252.
    const auto input = juce::String::createStringFromData (bytes, (int) size);
    const auto query = input.upToFirstOccurrenceOf ("\n", false, false);
    auto& catalogue = *data();

    catalogue.update (parseBoundedJson (input.fromFirstOccurrenceOf ("\n", false, false)));

    const auto reply = provider().getPresets();
    check ((bool) reply["ok"], "the catalogue reply is a failure");

    std::set<std::pair<juce::String, juce::String>> listed;   // category id, preset name
    const auto& order = catalogue.getCategoryOrder();
    const auto* categories = reply["data"].getArray();
    check ((categories == nullptr ? 0 : (size_t) categories->size()) == order.size(), "the reply's categories are not the data's");

    for (size_t i = 0; categories != nullptr && i < order.size(); ++i)
    {
        const auto& category = categories->getReference ((int) i);
        check (category["id"].toString() == order[i]->id, "a category is out of order");

        if (const auto* presets = category["presets"].getArray())
            for (const auto& preset : *presets)
            {
                const auto name = preset["name"].toString();
                check (catalogue.findPreset (name) != nullptr, "a listed preset is not found by its name");
                check (preset["category"].toString() == order[i]->id, "a preset names another category");
                listed.insert ({ order[i]->id, name });
            }
    }

    const auto found = provider().searchPresets (query);
    check ((bool) found["ok"], "the search reply is a failure");
    if (const auto* matches = found["data"].getArray())
        for (const auto& match : *matches)
            check (listed.count ({ match["categoryId"].toString(), match["presetName"].toString() }) == 1,
                   "a search match is not a listed preset of its category");

    return 0;
}
