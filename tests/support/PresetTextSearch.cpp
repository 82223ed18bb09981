/*
 * Gathers what is needed to compare text searches for presets with the categories those presets
 * belong to. The free functions read the expected side, from catalogues and a tab-separated query
 * table; PresetTextSearch builds an index over a preset folder and answers queries from it. Its
 * constructor does all the indexing, so nearest can be called as soon as the object exists.
 */
#include "PresetTextSearch.h"

#include "core/BoundedJson.h"
#include "core/DataFolders.h"

namespace vardel::test
{
std::map<juce::String, juce::String> readPresetCategories (const juce::Array<juce::File>& catalogues)
{
    std::map<juce::String, juce::String> categoryOf;

    for (const auto& file : catalogues)
    {
        const auto document = readBoundedJsonFile (file);

        // Ids are resolved within their own catalogue, so two files may use one id for different
        // names. With "c1" named "Rain", a preset listed under "c1" maps to "Rain"; an id without
        // a name stands for itself.
        std::map<juce::String, juce::String> names;
        if (const auto* categories = document["categories"].getArray())
            for (const auto& element : *categories)
                if (auto* object = element.getDynamicObject())
                    for (const auto& property : object->getProperties())
                        names[property.name.toString()] = property.value["name"].toString();

        if (auto* presets = document["presets"].getDynamicObject())
            for (const auto& property : presets->getProperties())
                if (const auto* list = property.value.getArray())
                    for (const auto& preset : *list)
                    {
                        const auto id = property.name.toString();
                        // A preset name met again, in this or a later catalogue, takes the
                        // category read last.
                        categoryOf[preset["name"].toString()] = names.count (id) > 0 ? names[id] : id;
                    }
    }

    return categoryOf;
}

juce::Array<juce::File> installedCatalogues()
{
    juce::Array<juce::File> found;
    for (const auto& package : getFactoryAssetsFolder().findChildFiles (juce::File::findDirectories, false))
        if (const auto catalogue = package.getChildFile ("presetCatalogue.json"); catalogue.existsAsFile())
            found.add (catalogue);
    return found;
}

std::vector<QueryCase> readQueryTable (const juce::File& table)
{
    std::vector<QueryCase> cases;
    for (const auto& line : juce::StringArray::fromLines (table.loadFileAsString()))
    {
        if (line.trim().isEmpty() || line.startsWithChar ('#'))
            continue;
        // Only the first tab splits the line. Without a tab, the whole line is the query and the
        // category is empty.
        cases.push_back ({ line.upToFirstOccurrenceOf ("\t", false, false).trim(),
                           line.fromFirstOccurrenceOf ("\t", false, false).trim() });
    }
    return cases;
}

PresetTextSearch::PresetTextSearch (const juce::File& model, const juce::File& presetFolder, const juce::File& workFolder)
    : queryEncoder (model)
{
    workFolder.createDirectory();
    ml::TextToPreset::Files files { workFolder.getChildFile (".ttpEmbCache"), workFolder.getChildFile (".ttpStatus"), model };
    // An earlier run's cache is removed so that the index starts without it.
    files.cache.deleteFile();
    index = std::make_unique<ml::TextToPreset> (std::make_unique<ml::SentenceEncoder> (model), files);
    // Waits without a time limit for the index's thread to end before presets are added.
    index->waitForThreadToExit (-1);

    auto presets = presetFolder.findChildFiles (juce::File::findFiles, true, "*.vsp");
    // The order in which a folder lists its files is not fixed; sorting adds the presets in the
    // same order each time.
    presets.sort();
    for (const auto& preset : presets)
        if (index->addPreset (preset.getFullPathName()))
            ++presetCount;
    index->saveCache();
}

juce::StringArray PresetTextSearch::nearest (const juce::String& query, size_t k)
{
    juce::StringArray names;
    const auto& presetNames = index->getPresetNames();
    // findNearest gives positions in the index's name list. Cutting at the last dot keeps earlier
    // ones: "Warm.Pads.vsp" gives "Warm.Pads".
    for (const auto position : index->findNearest (queryEncoder.embed (query.toStdString()), k))
        names.add (presetNames[position].upToLastOccurrenceOf (".", false, false));
    return names;
}
}
