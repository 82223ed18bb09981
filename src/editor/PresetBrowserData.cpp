/*
 * Holds the catalogue behind a mutex. Deep copies go in and out, so callers and this object never
 * share one mutable tree.
 */
#include "editor/PresetBrowserData.h"

PresetBrowserData::PresetBrowserData (juce::File cacheFolder) : folder (std::move (cacheFolder))
{
}

void PresetBrowserData::update (const juce::var& newCatalogue)
{
    auto copy = newCatalogue.clone();
    const std::lock_guard<std::mutex> guard (lock);
    catalogue = std::move (copy);
}

juce::var PresetBrowserData::getCatalogue() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return catalogue.clone();
}
