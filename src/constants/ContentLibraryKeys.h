#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** Names and keys shared by the content library and the application core: package
        manifests, the package registry, the factory content and the package manager's folders. */
    struct ContentLibraryKeys
    {
        // Manifest keys beside those of the key catalogues (name, slug, version, ...).
        const juce::Identifier manifestResourcesKey { "resources" };
        const juce::Identifier manifestPresetsKey { "presets" };
        const juce::Identifier manifestImagesKey { "images" };
        const juce::Identifier manifestFormatVersionKey { "manifest_version" };
        const juce::Identifier manifestCategoriesKey { "categories" };
        const juce::Identifier manifestTagsKey { "tags" };
        const juce::Identifier manifestAuthorKey { "author" };
        const juce::Identifier manifestAssetsOnlyKey { "assets_only" };

        /** The tag of a package that carries audio assets only. */
        const juce::String assetsOnlyTag { "assets-only" };
        /** Slug of the built-in factory content, also its folder below "Factory Assets". */
        const juce::String factoryContentSlug { "DIZadozed" };
        const juce::String factoryAssetsFolderName { "Factory Assets" };

        // registry.json
        const juce::String registryDefaultText { R"({"registry_version": "1","packages" : {}})" };
        const juce::Identifier registryVersionKey { "registry_version" };
        const juce::Identifier registryPackagesKey { "packages" };
        const juce::Identifier registryResolvedKey { "resolved" };
        const juce::Identifier registryIntegrityKey { "integrity" };
        const juce::Identifier registryDependenciesKey { "dependencies" };

        const juce::String packageCachesFolderName { "PackageCaches" };
        const juce::String downloadStatesFolderName { "CPM_DownloadStates" };

        /** The package manager's archive and extraction folder, below the product data folder
            as it is at the time of the call. */
        juce::File packageCachesFolder() const;
        /** The folder of the resumable downloads' state files, likewise. */
        juce::File downloadStatesFolder() const;
    };

    const ContentLibraryKeys& contentLibraryKeys();
}
