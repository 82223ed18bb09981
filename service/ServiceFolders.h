#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vardel::service
{
    /** Gives an environment variable's value; empty when it is unset. */
    using EnvironmentLookup = std::function<std::string (const std::string& name)>;

    EnvironmentLookup processEnvironment();

    /** HOME, else the passwd entry's home folder. */
    std::filesystem::path homeFolder (const EnvironmentLookup& environment);

    /** <VARDEL_STUDIO_ROOT>/data/Vardel/Vardel Studio/Service when the root is set, else
        $XDG_DATA_HOME (or ~/.local/share)/Vardel/Vardel Studio/Service. */
    std::filesystem::path defaultDataFolder (const EnvironmentLookup& environment);

    /** <VARDEL_STUDIO_ROOT>/config/Vardel/Vardel Studio when the root is set, else
        $XDG_CONFIG_HOME (or ~/.config)/Vardel/Vardel Studio. */
    std::filesystem::path userConfigFolder (const EnvironmentLookup& environment);

    /** Makes the folder (and missing parents) and leaves it 0700. */
    bool makePrivateFolder (const std::filesystem::path& folder);

    /** Writes the file whole, mode 0600, through a temporary file beside it and a rename. */
    bool writePrivateFile (const std::filesystem::path& file, const std::string& contents);

    /** The whole file, or nothing when it cannot be read. */
    std::optional<std::string> readWholeFile (const std::filesystem::path& file);
}
