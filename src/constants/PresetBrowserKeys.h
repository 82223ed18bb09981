#pragma once

#include "constants/CatalogueStartup.h"
#include "constants/ContentLibraryKeys.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** thumbnailCache.json: its default text, the version key a valid document carries, the
        object of entries and an entry's four properties (written in this order). */
    struct ThumbnailCacheKeys
    {
        const juce::String defaultText { R"({"thumbnail_cache_version": "1","thumbnails" : {}})" };
        const juce::Identifier versionKey { "thumbnail_cache_version" };
        const juce::Identifier thumbnailsKey { "thumbnails" };
        const juce::Identifier cachedFilePathKey { "cached_file_path" };
        const juce::Identifier etagKey { "etag" };
        const juce::Identifier expiresKey { "expires" };
        const juce::Identifier isNewKey { "is_new" };
    };

    const ThumbnailCacheKeys& thumbnailCacheKeys();

    /** favourites.json (written in the order version, presets, sounds, removed presets,
        removed sounds) and the page's favourites state ("revision", presets, sounds). */
    struct FavouritesKeys
    {
        const juce::Identifier versionKey { "favourites_version" };
        /** Shared with the package manifests. */
        const juce::Identifier& presetsKey { contentLibraryKeys().manifestPresetsKey };
        const juce::Identifier soundsKey { "sounds" };
        const juce::Identifier removedPresetsKey { "removed_presets" };
        const juce::Identifier removedSoundsKey { "removed_sounds" };
        const juce::Identifier revisionKey { "revision" };
    };

    const FavouritesKeys& favouritesKeys();
}
