/*
 * Builds each key catalogue on its first call and returns that same object afterwards.
 */
#include "constants/PresetBrowserKeys.h"

namespace vardel::constants
{
const ThumbnailCacheKeys& thumbnailCacheKeys()
{
    static const ThumbnailCacheKeys catalogue;
    return catalogue;
}

const FavouritesKeys& favouritesKeys()
{
    static const FavouritesKeys catalogue;
    return catalogue;
}
}
