#pragma once

#include "ml/bert/SentenceEncoder.h"
#include "ml/search/TextToPreset.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace vardel::test
{
    /** Preset name -> category name, from preset catalogue files ("presetCatalogue.json"). */
    std::map<juce::String, juce::String> readPresetCategories (const juce::Array<juce::File>& catalogues);

    /** The installed packages' catalogues of the product data folder. */
    juce::Array<juce::File> installedCatalogues();

    struct QueryCase
    {
        juce::String query, category;
    };

    /** "query<TAB>category" lines; "#" starts a comment line. */
    std::vector<QueryCase> readQueryTable (const juce::File& table);

    /** The product's text-to-preset index over a preset folder, built as its resource watcher
        builds it (every preset added, then the cache saved), and queried with the same model. */
    class PresetTextSearch
    {
    public:
        PresetTextSearch (const juce::File& model, const juce::File& presetFolder, const juce::File& workFolder);

        bool hasModel() const { return queryEncoder.isModelLoaded(); }
        int getPresetCount() const { return presetCount; }

        /** The k nearest presets' names (file names without extension), nearest first. */
        juce::StringArray nearest (const juce::String& query, size_t k);

    private:
        ml::SentenceEncoder queryEncoder;
        std::unique_ptr<ml::TextToPreset> index;
        int presetCount = 0;
    };
}
