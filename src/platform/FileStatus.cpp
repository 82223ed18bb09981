/*
 * Takes a file's size and last-write time from a single stat: 2 s and 5 ns become 2000000005.
 */
#include "platform/FileStatus.h"

#include <sys/stat.h>

namespace vardel::platform
{
RegularFileStatus statRegularFile (const char* path) noexcept
{
    struct stat info {};
    if (path == nullptr || *path == 0 || ::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return { (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec, (juce::int64) info.st_size };
}
}
