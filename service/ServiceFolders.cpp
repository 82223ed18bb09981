#include "service/ServiceFolders.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel::service
{
namespace
{
    const std::filesystem::path productFolder = std::filesystem::path ("Vardel") / "Vardel Studio";

    std::filesystem::path baseFolder (const EnvironmentLookup& environment, const char* rootChild, const char* xdgVariable,
                                      const std::filesystem::path& homeRelative)
    {
        if (const auto root = environment ("VARDEL_STUDIO_ROOT"); ! root.empty())
            return std::filesystem::path (root) / rootChild;

        // The XDG specification ignores relative values.
        if (const auto xdg = environment (xdgVariable); ! xdg.empty() && xdg.front() == '/')
            return xdg;

        return homeFolder (environment) / homeRelative;
    }
}

EnvironmentLookup processEnvironment()
{
    return [] (const std::string& name)
    {
        const char* value = std::getenv (name.c_str());
        return value != nullptr ? std::string (value) : std::string();
    };
}

std::filesystem::path homeFolder (const EnvironmentLookup& environment)
{
    if (const auto home = environment ("HOME"); ! home.empty())
        return home;

    if (const auto* entry = ::getpwuid (::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;

    return "/";
}

std::filesystem::path defaultDataFolder (const EnvironmentLookup& environment)
{
    return baseFolder (environment, "data", "XDG_DATA_HOME", std::filesystem::path (".local") / "share") / productFolder / "Service";
}

std::filesystem::path userConfigFolder (const EnvironmentLookup& environment)
{
    return baseFolder (environment, "config", "XDG_CONFIG_HOME", ".config") / productFolder;
}

bool makePrivateFolder (const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    return std::filesystem::is_directory (folder) && ::chmod (folder.c_str(), 0700) == 0;
}

bool writePrivateFile (const std::filesystem::path& file, const std::string& contents)
{
    auto temporary = file;
    temporary += ".tmp-" + std::to_string (::getpid());

    const auto descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;

    auto left = contents.size();
    const auto* data = contents.data();
    bool written = ::fchmod (descriptor, 0600) == 0;

    while (written && left > 0)
    {
        const auto count = ::write (descriptor, data, left);
        if (count <= 0)
            written = false;
        else
        {
            left -= (std::size_t) count;
            data += count;
        }
    }

    written = ::fsync (descriptor) == 0 && written;
    written = ::close (descriptor) == 0 && written;

    if (! written || ::rename (temporary.c_str(), file.c_str()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }

    return true;
}

std::optional<std::string> readWholeFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        return std::nullopt;

    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}
