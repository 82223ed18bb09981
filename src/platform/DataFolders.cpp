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

    constexpr int maximumFallbackNames = 32;

    /** A real folder (not a link) of this user; with exactMode, also of mode 0700. */
    bool isOwnFolder (const juce::File& folder, bool exactMode)
    {
        struct stat info {};
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
            && info.st_uid == geteuid() && (! exactMode || (info.st_mode & 0777) == 0700);
    }

    bool isPrivateFolder (const juce::File& folder) { return isOwnFolder (folder, true); }

    /** Makes the folder with mode 0700 where nothing is, and takes it if it is a real folder of
        this user that only this user can enter. One of ours found with another mode is set to
        0700 when mayNarrow, else passed over; a link or someone else's folder never is. */
    bool makePrivateFolder (const juce::File& folder, bool mayNarrow)
    {
        if (! folder.getParentDirectory().createDirectory())
            return false;

        const auto* path = folder.getFullPathName().toRawUTF8();
        if (::mkdir (path, 0700) != 0 && errno != EEXIST)
            return false;

        if (isPrivateFolder (folder))
            return true;

        return mayNarrow && isOwnFolder (folder, false) && ::chmod (path, 0700) == 0;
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
        makePrivateFolder (folder, true);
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
        if (makePrivateFolder (candidate, false))
            privateFolder = candidate;
    }

    if (privateFolder == juce::File())
        return {};

    auto folder = productFolderUnder (privateFolder);
    folder.createDirectory();
    return folder;
}
}
