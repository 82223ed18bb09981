#pragma once

#include "core/BoundedJson.h"
#include "core/DataFolders.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vardel::test
{
    /** The factory package as the build made it (the product data folder's layout), or the copy
        that VARDEL_FACTORY_CONTENT names (a run as another user cannot read the build's). */
    inline juce::File factoryContentFolder()
    {
        const auto copy = juce::SystemStats::getEnvironmentVariable ("VARDEL_FACTORY_CONTENT", {});
        return juce::File (copy.isNotEmpty() ? copy : juce::String (VARDEL_FACTORY_CONTENT));
    }

    inline juce::File factoryPresetFolderOf (const juce::File& content) { return content.getChildFile ("Presets").getChildFile ("main"); }

    /** The made package's manifest, parsed. */
    inline juce::var factoryManifest()
    {
        return parseBoundedJson (factoryContentFolder().getChildFile ("manifest.json").loadFileAsString());
    }

    /** The manifest's preset texts ("Category/Name.vsp"). */
    inline std::vector<juce::String> factoryPresetPaths()
    {
        std::vector<juce::String> paths;
        const auto manifest = factoryManifest();
        const auto presets = manifest["resources"][0]["presets"];
        if (const auto* list = presets.getArray())
            for (const auto& p : *list)
                paths.push_back (p.toString());
        return paths;
    }

    /** Makes the current data root read its factory assets from the content folder. */
    inline void useFactoryAssetsOf (const juce::File& content)
    {
        getSamplesPathFile().getParentDirectory().createDirectory();
        getSamplesPathFile().replaceWithText (content.getFullPathName());
    }
}
