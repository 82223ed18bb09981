/*
 * Pins the property names of the thumbnail cache and favourites documents. The cache's default
 * text is also parsed and read back through those same names, which ties the text to the keys. The
 * favourites share one key object with the content library instead of holding their own copy.
 */
#include "constants/PresetBrowserKeys.h"

#include <gtest/gtest.h>

using vardel::constants::FavouritesKeys;
using vardel::constants::ThumbnailCacheKeys;

TEST (PresetBrowserKeys, ThumbnailCacheKeysAndDefaultText)
{
    const auto& keys = vardel::constants::thumbnailCacheKeys();
    EXPECT_EQ (keys.defaultText, R"({"thumbnail_cache_version": "1","thumbnails" : {}})");

    using Key = const juce::Identifier ThumbnailCacheKeys::*;
    struct Case { Key member; const char* text; };
    for (const auto& c : { Case { &ThumbnailCacheKeys::versionKey, "thumbnail_cache_version" }, Case { &ThumbnailCacheKeys::thumbnailsKey, "thumbnails" },
                           Case { &ThumbnailCacheKeys::cachedFilePathKey, "cached_file_path" }, Case { &ThumbnailCacheKeys::etagKey, "etag" },
                           Case { &ThumbnailCacheKeys::expiresKey, "expires" }, Case { &ThumbnailCacheKeys::isNewKey, "is_new" } })
        EXPECT_EQ ((keys.*(c.member)).toString(), c.text);

    // Text that fails to parse gives a void value, whose lookups are void as well, so the checks
    // below would fail.
    const auto document = juce::JSON::parse (keys.defaultText);
    // The type needs its own check because a number 1 would also convert to the text "1" on the
    // next line.
    EXPECT_TRUE (document[keys.versionKey].isString()) << "the version is the text \"1\"";
    EXPECT_EQ (document[keys.versionKey].toString(), "1");
    EXPECT_TRUE (document[keys.thumbnailsKey].isObject());
}

TEST (PresetBrowserKeys, FavouritesKeysShareTheManifestsPresetsKey)
{
    const auto& keys = vardel::constants::favouritesKeys();

    using Key = const juce::Identifier FavouritesKeys::*;
    struct Case { Key member; const char* text; };
    for (const auto& c : { Case { &FavouritesKeys::versionKey, "favourites_version" }, Case { &FavouritesKeys::soundsKey, "sounds" },
                           Case { &FavouritesKeys::removedPresetsKey, "removed_presets" }, Case { &FavouritesKeys::removedSoundsKey, "removed_sounds" },
                           Case { &FavouritesKeys::revisionKey, "revision" } })
        EXPECT_EQ ((keys.*(c.member)).toString(), c.text);

    // Comparing addresses demands the same object, so a copy with equal text would fail. This key
    // is absent from the table above because C++ has no pointers to reference members.
    EXPECT_EQ (&keys.presetsKey, &vardel::constants::contentLibraryKeys().manifestPresetsKey);
    EXPECT_EQ (keys.presetsKey.toString(), "presets");
}
