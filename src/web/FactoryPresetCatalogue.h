#pragma once

#include <juce_core/juce_core.h>

/** The preset catalogue that ships with the factory package ("presetCatalogue.json" in its
    folder below the factory-asset root), in the web service's catalogue format: what the preset
    browser shows while the service has given no catalogue (offline, or before the first sign-in). */
juce::File getFactoryPresetCatalogueFile();

/** The shipped catalogue, read through the bounded reader; void when it is missing, is not
    JSON or is no catalogue object. */
juce::var readFactoryPresetCatalogue();
