#include "platform/DataFolders.h"

#include <cerrno>
#include <cstdlib>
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

    constexpr int maximumFallbackNames = 32;

    /** A real folder (not a link) of this user, mode 0700. */
    bool isPrivateFolder (const juce::File& folder)
    {
        struct stat info {};
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
            && info.st_uid == geteuid() && (info.st_mode & 0777) == 0700;
    }

    /** Makes the folder with mode 0700 where nothing is, and takes it only if it is private:
        a folder found there is never changed. */
    bool takePrivateFolder (const juce::File& folder)
    {
        if (! folder.getParentDirectory().createDirectory())
            return false;

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return false;

        return isPrivateFolder (folder);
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

    // The session's own runtime folder, when it is a private folder of ours.
    if (auto runtime = absoluteFromEnvironment ("XDG_RUNTIME_DIR"); runtime != juce::File() && isPrivateFolder (runtime))
    {
        auto folder = productFolderUnder (runtime);
        folder.createDirectory();
        return folder;
    }

    auto base = absoluteFromEnvironment ("TMPDIR");
    if (base == juce::File())
        base = juce::File ("/tmp");

    // Someone else may hold the shared name: the next names are tried in the same order by
    // every launch, so that all of them land in one folder (the single-instance guard's).
    const auto sharedName = "vardel-studio-" + juce::String ((int) geteuid());
    juce::File privateFolder;
    for (int attempt = 0; attempt <= maximumFallbackNames && privateFolder == juce::File(); ++attempt)
    {
        const auto candidate = base.getChildFile (attempt == 0 ? sharedName : sharedName + "-" + juce::String (attempt));
        if (takePrivateFolder (candidate))
            privateFolder = candidate;
    }

    if (privateFolder == juce::File())
        return {};

    auto folder = productFolderUnder (privateFolder);
    folder.createDirectory();
    return folder;
}
}
