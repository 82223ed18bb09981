#include "platform/DataFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct ScopedEnvironment
{
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name)) { previous = old; had = true; }
        if (value != nullptr) ::setenv (name, value, 1); else ::unsetenv (name);
    }
    ~ScopedEnvironment() { if (had) ::setenv (name, previous.c_str(), 1); else ::unsetenv (name); }

    const char* name;
    std::string previous;
    bool had = false;
};

mode_t permissionsOf (const juce::File& f)
{
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}
}

TEST (DataFolders, AllFoldersLieUnderTheStudioRoot)
{
    vardel::test::ScopedStudioRoot scoped;
    const auto& root = scoped.getRoot();

    EXPECT_EQ (vardel::platform::studioRoot(), root);
    EXPECT_EQ (vardel::platform::productDataFolder(), root.getChildFile ("data/Vardel/Vardel Studio"));
    EXPECT_EQ (vardel::platform::userDataFolder(), root.getChildFile ("config/Vardel/Vardel Studio"));
    EXPECT_EQ (vardel::platform::companyDataFolder(), root.getChildFile ("data/Vardel"));

    const auto temp = vardel::platform::temporaryFolder();
    EXPECT_TRUE (temp.isAChildOf (root));
    EXPECT_TRUE (temp.isDirectory());
    EXPECT_EQ (permissionsOf (root.getChildFile ("tmp")), 0700u);
}

TEST (DataFolders, WithoutARootTheXdgFoldersAreUsed)
{
    const auto home = vardel::test::makeTemporaryFolder ("home-");
    ScopedEnvironment noRoot (vardel::platform::studioRootVariable, nullptr);
    ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());
    ScopedEnvironment dataHome ("XDG_DATA_HOME", nullptr);
    ScopedEnvironment configHome ("XDG_CONFIG_HOME", "relative/is/ignored");

    EXPECT_EQ (vardel::platform::productDataFolder(), home.getChildFile (".local/share/Vardel/Vardel Studio"));
    EXPECT_EQ (vardel::platform::userDataFolder(), home.getChildFile (".config/Vardel/Vardel Studio"));

    ScopedEnvironment dataHomeSet ("XDG_DATA_HOME", home.getChildFile ("xdg-data").getFullPathName().toRawUTF8());
    EXPECT_EQ (vardel::platform::productDataFolder(), home.getChildFile ("xdg-data/Vardel/Vardel Studio"));
}

TEST (DataFolders, PerUserTemporaryFolderIsPrivateAndRefusesALinkPlantedByOthers)
{
    const auto tmp = vardel::test::makeTemporaryFolder ("tmpdir-");
    ScopedEnvironment noRoot (vardel::platform::studioRootVariable, nullptr);
    ScopedEnvironment tmpdir ("TMPDIR", tmp.getFullPathName().toRawUTF8());

    const auto sharedName = tmp.getChildFile ("vardel-studio-" + juce::String ((int) geteuid()));

    // Someone made the shared name a link to a folder they control.
    const auto elsewhere = tmp.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), sharedName.getFullPathName().toRawUTF8()), 0);

    const auto folder = vardel::platform::temporaryFolder();
    ASSERT_NE (folder, juce::File());
    EXPECT_FALSE (folder.isAChildOf (sharedName));
    EXPECT_FALSE (folder.isAChildOf (elsewhere));
    EXPECT_EQ (permissionsOf (folder.getParentDirectory().getParentDirectory()), 0700u);
    EXPECT_EQ (vardel::platform::temporaryFolder(), folder) << "one fallback folder per process";

    // Without the link, the shared per-user name is used and made private.
    ASSERT_TRUE (sharedName.deleteFile());
    const auto normal = vardel::platform::temporaryFolder();
    EXPECT_TRUE (normal.isAChildOf (sharedName));
    EXPECT_EQ (permissionsOf (sharedName), 0700u);
}
