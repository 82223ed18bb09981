#include "content/PackageManager.h"

#include "app/DataFolders.h"
#include "app/PresetFolders.h"

#include <iostream>

PackageManager::PackageManager (WebManager& web, const juce::String& path, PackageDirectories folders)
    : webManager (web), registryPath (path)
{
    juce::ignoreUnused (webManager);

    for (const auto* name : { "PackageCaches", "CPM_DownloadStates" })
    {
        const auto folder = getProductDataFolder().getChildFile (name);

        if (! folder.isDirectory() && ! folder.createDirectory())
            std::cout << "Error: Failed to create " << folder.getFullPathName() << std::endl;
    }

    setDirectories (registryPath, std::move (folders), false);
}

juce::File PackageManager::getDefaultRegistryFile()
{
    return getProductDataFolder().getChildFile (registryFileName);
}

juce::File PackageManager::getRegistryFile() const
{
    return registry != nullptr ? registry->getFile() : juce::File();
}

void PackageManager::setDirectories (const juce::String& path, PackageDirectories folders, bool rescan)
{
    const auto file = path.isNotEmpty() ? juce::File (path) : getDefaultRegistryFile();

    if (folders.isEmpty())
    {
        folders.factoryAssets = getFactoryAssetsFolder();
        folders.presets = getFactoryPresetFolder();
        folders.thumbnails = getFactoryPresetFolder().getChildFile ("Thumbnail Resources");
        folders.manifests = getProductDataFolder().getChildFile ("CPM_Manifests");
    }

    directories = std::move (folders);
    registry = std::make_unique<JsonFile> (file, registryVersionKey, registryDefaultText);

    if (rescan)
        ++rescans;
}
