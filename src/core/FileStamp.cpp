#include "core/FileStamp.h"

#include <filesystem>

FileStamp FileStamp::of (const juce::File& file)
{
    const auto pathText = file.getFullPathName();
    if (pathText.isEmpty())
        return {};

    namespace fs = std::filesystem;
    const fs::path path (pathText.toStdString());
    std::error_code error;

    if (! fs::is_regular_file (path, error))
        return {};

    const auto size = fs::file_size (path, error);
    if (error)
        return {};

    const auto time = fs::last_write_time (path, error);
    if (error)
        return {};

    return { (juce::int64) time.time_since_epoch().count(), (juce::int64) size };
}
