#include "platform/DataFolders.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel::platform
{
namespace
{
    constexpr const char* companyName = "Vardel";
    constexpr const char* productName = "Vardel Studio";

    juce::String environment (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    juce::File absoluteFromEnvironment (const char* name)
    {
        const auto text = environment (name);
        // Relative values are invalid for the XDG variables and ignored, as the XDG rules ask.
        return juce::File::isAbsolutePath (text) && text.startsWithChar ('/') ? juce::File (text) : juce::File();
    }

    juce::File homeFolder()
    {
        if (auto home = absoluteFromEnvironment ("HOME"); home != juce::File())
            return home;

        if (const auto* entry = getpwuid (geteuid()); entry != nullptr && entry->pw_dir != nullptr)
            return juce::File (juce::String::fromUTF8 (entry->pw_dir));

        return juce::File ("/");
    }

    juce::File xdgFolder (const char* variable, const char* homeRelativeDefault)
    {
        if (auto folder = absoluteFromEnvironment (variable); folder != juce::File())
            return folder;

        return homeFolder().getChildFile (homeRelativeDefault);
    }

    // A folder only this user can enter; false when the path is a link or belongs to someone else.
    bool makePrivateFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();

        if (! folder.getParentDirectory().createDirectory())
            return false;

        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;

        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
            return false;

        if ((info.st_mode & 077) != 0 && ::chmod (path.c_str(), 0700) != 0)
            return false;

        return true;
    }

    juce::File productFolderUnder (const juce::File& base)
    {
        return base.getChildFile (companyName).getChildFile (productName);
    }
}

juce::File studioRoot()
{
    return absoluteFromEnvironment (studioRootVariable);
}

juce::File productDataFolder()
{
    if (auto root = studioRoot(); root != juce::File())
        return productFolderUnder (root.getChildFile ("data"));

    return productFolderUnder (xdgFolder ("XDG_DATA_HOME", ".local/share"));
}

juce::File userDataFolder()
{
    if (auto root = studioRoot(); root != juce::File())
        return productFolderUnder (root.getChildFile ("config"));

    return productFolderUnder (xdgFolder ("XDG_CONFIG_HOME", ".config"));
}

juce::File companyDataFolder()
{
    return productDataFolder().getParentDirectory();
}

juce::File companyUserFolder()
{
    return userDataFolder().getParentDirectory();
}

juce::File temporaryFolder()
{
    if (auto root = studioRoot(); root != juce::File())
    {
        auto folder = root.getChildFile ("tmp");
        makePrivateFolder (folder);
        folder = productFolderUnder (folder);
        folder.createDirectory();
        return folder;
    }

    auto base = absoluteFromEnvironment ("TMPDIR");
    if (base == juce::File())
        base = juce::File ("/tmp");

    auto privateFolder = base.getChildFile ("vardel-studio-" + juce::String ((int) geteuid()));

    if (! makePrivateFolder (privateFolder))
    {
        // Someone else holds the shared name: fall back to one fresh folder of our own per process.
        static std::mutex fallbackLock;
        static juce::File fallback;
        const std::lock_guard<std::mutex> guard (fallbackLock);

        if (fallback == juce::File() || ! fallback.isDirectory())
        {
            auto pattern = base.getChildFile ("vardel-studio-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp (pattern.data()) == nullptr)
                return {};
            fallback = juce::File (juce::String::fromUTF8 (pattern.c_str()));
        }

        privateFolder = fallback;
    }

    auto folder = productFolderUnder (privateFolder);
    folder.createDirectory();
    return folder;
}
}
