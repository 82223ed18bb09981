#include "platform/EditingHosts.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vardel::platform
{
void bringProToolsToFront()
{
}

ResolveLocations ResolveLocations::forThisSystem()
{
    const juce::File install ("/opt/resolve");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());

    return { install,
             juce::File (dataHome).getChildFile ("DaVinciResolve/Fusion/Scripts/Utility"),
             install.getChildFile ("bin/fuscript"),
             "resolve" };
}

bool isProcessSurelyNotRunning (const juce::String& processName)
{
    namespace fs = std::filesystem;
    const std::string name = processName.toStdString();
    // The kernel keeps only the first 15 bytes of a command name.
    const std::string shortName = name.substr (0, 15);
    bool sawAnyProcess = false;

    std::error_code error;
    fs::directory_iterator entries ("/proc", error);

    if (error)
        return false;

    for (const auto& entry : entries)
    {
        const auto pid = entry.path().filename().string();

        if (pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        // Files of /proc report no size: read them as streams.
        std::ifstream commFile (entry.path() / "comm");
        std::string command;

        if (! std::getline (commFile, command))
            continue;

        sawAnyProcess = true;

        // A long name that matches in its first 15 bytes may still be the one: not "sure".
        if (command == shortName)
            return false;

        std::ifstream cmdline (entry.path() / "cmdline", std::ios::binary);
        std::string first;

        if (std::getline (cmdline, first, '\0') && fs::path (first).filename().string() == name)
            return false;
    }

    return sawAnyProcess;
}

bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}
}
