/*
 * Finds the shipped preset catalogue and reads it from disk again on each call, keeping no copy.
 */
#include "web/FactoryPresetCatalogue.h"

#include "constants/ContentLibraryKeys.h"
#include "core/BoundedJson.h"
#include "core/DataFolders.h"

juce::File getFactoryPresetCatalogueFile()
{
    return getFactoryAssetsFolder().getChildFile (vardel::constants::contentLibraryKeys().factoryContentSlug)
                                   .getChildFile ("presetCatalogue.json");
}

juce::var readFactoryPresetCatalogue()
{
    auto catalogue = readBoundedJsonFile (getFactoryPresetCatalogueFile());
    // Valid JSON may also be an array or a number; those become void.
    return catalogue.isObject() ? catalogue : juce::var();
}
