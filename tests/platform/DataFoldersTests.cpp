/*
 * Checks which folders the platform layer hands out for data, configuration and temporary files
 * under different environments and folder states. Guards change environment variables for a scope,
 * the platform functions are asked while those guards are alive, and the returned paths and
 * permission bits are compared with folders the test prepared itself. The temporary folder gets
 * the closest look: its candidates are blocked by links, open modes or another owner, and a second
 * process is started to see that it arrives at the same place.
 */
#include "platform/DataFolders.h"
#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Changes one variable of the whole process and puts the earlier state back at the end of the
// scope. Guards for the same name may nest, because locals are destroyed in reverse order: each
// one restores what it found, and the outermost restores the state from before the test.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name)) { previous = old; had = true; }
        // A null value unsets the variable, which is not the same as setting it to an empty
        // string. setenv copies the text, so the callers may pass a pointer into a temporary
        // juce::String.
        if (value != nullptr) ::setenv (name, value, 1); else ::unsetenv (name);
    }
    ~ScopedEnvironment() { if (had) ::setenv (name, previous.c_str(), 1); else ::unsetenv (name); }

    // Kept as a pointer and used again in the destructor, so the string must outlive the guard;
    // the tests pass literals or a constant.
    const char* name;
    std::string previous;
    // Tells a variable that was unset from one that was set but empty, since previous is empty in
    // both cases.
    bool had = false;
};

/** Whether a launch of its own (vardel_instance_tool, finding the temporary folder itself)
    reaches the single-instance guard this process holds in the folder. */
bool aLaunchOfItsOwnFinds (const juce::File& folder)
{
    // The guard is a local, so this process still holds the folder while the tool below runs.
    vardel::platform::SingleInstance first (folder, "instance");
    if (first.claim ("", {}) != vardel::platform::SingleInstance::Role::first)
        return false;
    // Only the answer "forwarded" counts as having reached the guard; any other output makes the
    // result false.
    return vardel::test::runTestTool ({ "vardel_instance_tool", "-", "later" }, 20000) == "forwarded";
}

mode_t permissionsOf (const juce::File& f)
{
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    // The mask drops the file type and keeps the nine permission bits, so a private folder
    // compares equal to 0700. Because of lstat, a link would report its own mode and not that of
    // its target.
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
    // A relative path here is passed over, so the configuration folder is expected under HOME, as
    // if the variable were unset.
    ScopedEnvironment configHome ("XDG_CONFIG_HOME", "relative/is/ignored");

    EXPECT_EQ (vardel::platform::productDataFolder(), home.getChildFile (".local/share/Vardel/Vardel Studio"));
    EXPECT_EQ (vardel::platform::userDataFolder(), home.getChildFile (".config/Vardel/Vardel Studio"));

    // Set after the first lookup on purpose: the next call has to follow the changed variable and
    // not repeat its earlier answer.
    ScopedEnvironment dataHomeSet ("XDG_DATA_HOME", home.getChildFile ("xdg-data").getFullPathName().toRawUTF8());
    EXPECT_EQ (vardel::platform::productDataFolder(), home.getChildFile ("xdg-data/Vardel/Vardel Studio"));
}

TEST (DataFolders, PerUserTemporaryFolderIsPrivateAndRefusesALinkPlantedByOthers)
{
    const auto tmp = vardel::test::makeTemporaryFolder ("tmpdir-");
    ScopedEnvironment noRoot (vardel::platform::studioRootVariable, nullptr);
    ScopedEnvironment tmpdir ("TMPDIR", tmp.getFullPathName().toRawUTF8());
    ScopedEnvironment noRuntimeFolder ("XDG_RUNTIME_DIR", nullptr);

    // The name ends in the effective user id, for example vardel-studio-1000 for user 1000.
    const auto sharedName = tmp.getChildFile ("vardel-studio-" + juce::String ((int) geteuid()));

    // Someone made the shared name a link to a folder they control.
    const auto elsewhere = tmp.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), sharedName.getFullPathName().toRawUTF8()), 0);

    const auto folder = vardel::platform::temporaryFolder();
    ASSERT_NE (folder, juce::File());
    EXPECT_FALSE (folder.isAChildOf (sharedName));
    EXPECT_FALSE (folder.isAChildOf (elsewhere));
    // Two levels up, past "Vardel/Vardel Studio", lies the base folder that carries the private
    // mode.
    EXPECT_EQ (permissionsOf (folder.getParentDirectory().getParentDirectory()), 0700u);
    EXPECT_EQ (vardel::platform::temporaryFolder(), folder) << "one fallback folder per process";

    // Without the link, the shared per-user name is used and made private.
    ASSERT_TRUE (sharedName.deleteFile());
    // A fallback already exists in this process, yet the shared name is taken again as soon as it
    // is free.
    const auto normal = vardel::platform::temporaryFolder();
    EXPECT_TRUE (normal.isAChildOf (sharedName));
    EXPECT_EQ (permissionsOf (sharedName), 0700u);
}

TEST (DataFolders, TheTemporaryFolderIsTheRuntimeFolderOrTheFirstPrivateSharedName)
{
    const auto uid = juce::String ((int) geteuid());
    const auto* nobody = ::getpwnam ("nobody");
    // Only root can give a folder away, and the user "nobody" has to exist as the receiver.
    // Otherwise the case marked needsRoot is skipped and the rest still run.
    const bool canChown = geteuid() == 0 && nobody != nullptr;

    struct Case
    {
        const char* name;
        bool needsRoot;
        // Brings the two fresh folders into the state under test. It runs before the environment
        // is set and before the first lookup.
        std::function<void (const juce::File& tmp, const juce::File& runtime)> prepare;
        bool runtimeSet;
        juce::String expectedUnder;   // relative to TMPDIR, or "runtime"
    };

    // Occupies a candidate name ahead of the lookup. The mode is set by chmod after creation, so
    // the umask has no part in it.
    const auto squat = [uid] (const juce::File& tmp, const juce::String& suffix, mode_t mode)
    {
        const auto folder = tmp.getChildFile ("vardel-studio-" + uid + suffix);
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), mode), 0);
    };

    // The expected order is a private runtime folder, then the shared name, then the same name
    // with -1, -2 and so on. With the shared name at 0777 and "-1" at 0750, both are passed over
    // and "-2" is the answer.
    const Case cases[] = {
        { "a private runtime folder", false, [] (const juce::File&, const juce::File&) {}, true, "runtime" },
        { "a runtime folder others may enter", false,
          [] (const juce::File&, const juce::File& runtime) { ::chmod (runtime.getFullPathName().toRawUTF8(), 0755); },
          true, "vardel-studio-" + uid },
        { "nothing there yet", false, [] (const juce::File&, const juce::File&) {}, false, "vardel-studio-" + uid },
        { "the shared name of mode 0755", false,
          [&] (const juce::File& tmp, const juce::File&) { squat (tmp, "", 0755); }, false, "vardel-studio-" + uid + "-1" },
        { "the shared name a link to a private folder", false,
          [uid] (const juce::File& tmp, const juce::File&)
          {
              // The target is private and belongs to this user, so being a link is the only thing
              // that can rule the name out.
              const auto target = tmp.getChildFile ("target");
              ASSERT_TRUE (target.createDirectory());
              ::chmod (target.getFullPathName().toRawUTF8(), 0700);
              ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), tmp.getChildFile ("vardel-studio-" + uid).getFullPathName().toRawUTF8()), 0);
          },
          false, "vardel-studio-" + uid + "-1" },
        { "the shared name another user's", true,
          [&] (const juce::File& tmp, const juce::File&)
          {
              // The mode is private here, which leaves the foreign owner as the only reason to
              // pass the name over.
              squat (tmp, "", 0700);
              ASSERT_EQ (::chown (tmp.getChildFile ("vardel-studio-" + uid).getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid), 0);
          },
          false, "vardel-studio-" + uid + "-1" },
        { "the shared name and the first fallback taken", false,
          [&] (const juce::File& tmp, const juce::File&) { squat (tmp, "", 0777); squat (tmp, "-1", 0750); },
          false, "vardel-studio-" + uid + "-2" },
    };

    for (const auto& c : cases)
    {
        if (c.needsRoot && ! canChown)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs root to give a folder to another user" << std::endl;
            continue;
        }

        const auto tmp = vardel::test::makeTemporaryFolder ("tmpdir-");
        const auto runtime = vardel::test::makeTemporaryFolder ("runtime-");
        // Every case starts from a private runtime folder; the one that needs it open changes the
        // mode in prepare.
        ASSERT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
        c.prepare (tmp, runtime);

        ScopedEnvironment noRoot (vardel::platform::studioRootVariable, nullptr);
        ScopedEnvironment tmpdir ("TMPDIR", tmp.getFullPathName().toRawUTF8());
        ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", c.runtimeSet ? runtime.getFullPathName().toRawUTF8() : nullptr);

        // The word "runtime" selects the runtime folder itself; any other text is a name below
        // TMPDIR.
        const auto expectedBase = c.expectedUnder == "runtime" ? runtime : tmp.getChildFile (c.expectedUnder);
        const auto folder = vardel::platform::temporaryFolder();
        EXPECT_EQ (folder, expectedBase.getChildFile ("Vardel/Vardel Studio")) << c.name;
        EXPECT_TRUE (folder.isDirectory()) << c.name;
        EXPECT_EQ (permissionsOf (expectedBase), 0700u) << c.name;

        // Every launch lands there: a process of its own finds the same folder.
        EXPECT_TRUE (aLaunchOfItsOwnFinds (folder)) << c.name;
        EXPECT_EQ (vardel::platform::temporaryFolder(), folder) << c.name;
    }

    // A folder found under the shared name is never changed, only passed over.
    const auto tmp = vardel::test::makeTemporaryFolder ("tmpdir-");
    squat (tmp, "", 0755);
    ScopedEnvironment noRoot (vardel::platform::studioRootVariable, nullptr);
    ScopedEnvironment tmpdir ("TMPDIR", tmp.getFullPathName().toRawUTF8());
    ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", nullptr);
    // The returned folder does not matter here, only what the lookup leaves behind at the occupied
    // name.
    vardel::platform::temporaryFolder();
    EXPECT_EQ (permissionsOf (tmp.getChildFile ("vardel-studio-" + uid)), 0755u);
}
