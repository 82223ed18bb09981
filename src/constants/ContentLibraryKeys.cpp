/*
 * Provides the shared content library keys and works out two folder paths afresh on each call.
 * getChildFile only forms a path, so a caller cannot assume that the folder exists.
 */
#include "constants/ContentLibraryKeys.h"

#include "platform/DataFolders.h"

namespace vardel::constants
{
juce::File ContentLibraryKeys::packageCachesFolder() const
{
    return platform::productDataFolder().getChildFile (packageCachesFolderName);
}

juce::File ContentLibraryKeys::downloadStatesFolder() const
{
    return platform::productDataFolder().getChildFile (downloadStatesFolderName);
}

const ContentLibraryKeys& contentLibraryKeys()
{
    static const ContentLibraryKeys catalogue;
    return catalogue;
}
}
