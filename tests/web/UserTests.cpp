/*
 * Exercises the shared User object and the account file behind it, mostly by looking at the file
 * from outside. Helpers open that file with a PropertiesFile of their own, so a test can play
 * another process: it changes a stored value and then sees whether the User overwrites it, adopts
 * it or leaves it. The tests make a ScopedStudioRoot first and acquire the User after it, and that
 * order matters because the last release saves the file and has to happen while the root still
 * exists. One test runs a helper program to share the file between real processes.
 */
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"
#include "web/User.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vardel::test::ScopedStudioRoot;

namespace
{
    /** The account file as another process (or an older version) would read and write it. */
    std::unique_ptr<juce::PropertiesFile> openUserFile()
    {
        // A new object for every call reads the file as it is on disk at that moment. The format
        // must match the User's own, or the file could not be read.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        options.millisecondsBeforeSaving = 0;
        return std::make_unique<juce::PropertiesFile> (User::getDefaultUserFile(), options);
    }

    juce::String storedValue (const char* key) { return openUserFile()->getValue (key); }

    // Changes the given keys and leaves the others as they were, since the file is loaded first. A
    // failed assertion here ends this helper but not the test that called it.
    void storeValues (std::initializer_list<std::pair<const char*, juce::String>> values)
    {
        auto file = openUserFile();
        for (const auto& [key, value] : values)
            file->setValue (key, value);
        ASSERT_TRUE (file->save());
    }

    // JUCE's form of Base64 begins with the number of bytes and a dot, so an empty token is stored
    // as "0." and text without a dot does not decode.
    juce::String encoded (const juce::String& token)
    {
        return juce::MemoryBlock (token.toRawUTF8(), token.getNumBytesAsUTF8()).toBase64Encoding();
    }

    // Keeps the permission bits and drops the file type, so the result can be compared with 0600
    // or 0700.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }

    /** One reference to the shared user for a test's lifetime. */
    struct AcquiredUser
    {
        AcquiredUser() : user (User::acquireInstance()) {}
        // Each acquire needs its release: the last one destroys the User and writes the file.
        ~AcquiredUser() { User::releaseInstance(); }
        User* operator->() const { return user; }
        User* user;
    };

    juce::var record (const char* json) { return juce::JSON::parse (json); }
}

TEST (User, FirstStartIsSignedOutAndTheFirstTokenCreatesAPrivateFileWithSixKeys)
{
    const ScopedStudioRoot root;
    const auto file = User::getDefaultUserFile();
    EXPECT_TRUE (file.getFullPathName().endsWith ("/config/Vardel/Vardel Studio/User/1/Vardel Studio.usr"));

    AcquiredUser user;
    EXPECT_FALSE (user->isSignedIn());
    EXPECT_TRUE (user->getRefreshToken().isEmpty());
    EXPECT_TRUE (user->getUserEmail().isEmpty());

    // The literal is split because "f" is a hexadecimal digit and would otherwise be read as part
    // of the \xa9 escape. The two bytes c3 a9 are one character, so the token also shows that
    // UTF-8 bytes are encoded.
    user->setRefreshToken (juce::String::fromUTF8 ("r\xc3\xa9" "fresh-1"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700);

    const auto stored = openUserFile();
    // The token and the five names below, present although no account data has been set yet.
    EXPECT_EQ (stored->getAllProperties().size(), 6);
    EXPECT_EQ (stored->getValue ("refreshToken"), encoded (juce::String::fromUTF8 ("r\xc3\xa9" "fresh-1")));
    for (const auto* key : { "userEmail", "userName", "userId", "dateJoined", "externalId" })
        EXPECT_TRUE (stored->containsKey (key)) << key;

    // Every later save keeps the modes, whatever the temporary file was made with.
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    user->setUserData (record (R"({"id": 3, "email": "a@example.com"})"));
    EXPECT_EQ (modeOf (file), 0600);
}

TEST (User, StoredTokensDecodeOrCountAsNone)
{
    struct Case { juce::String stored; juce::String expected; };
    for (const auto& c : { Case { "0.", "" }, Case { "", "" }, Case { "no dot here", "" },
                           Case { encoded ("tok-42"), "tok-42" } })
    {
        // A new root for each row, and the file is written before the User is acquired, because
        // the User reads it when it is created.
        const ScopedStudioRoot root;
        storeValues ({ { "refreshToken", c.stored }, { "userEmail", "me@example.com" }, { "externalId", "ext-9" } });

        AcquiredUser user;
        EXPECT_EQ (user->getRefreshToken(), c.expected) << c.stored;
        EXPECT_EQ (user->getUserEmail(), "me@example.com");
        EXPECT_EQ (user->getExternalId(), "ext-9");
    }
}

TEST (User, AccountRecordsTakeThePresentMembersAndAlwaysSave)
{
    const ScopedStudioRoot root;
    AcquiredUser user;
    user->setUserData (record (R"({"id": 17, "name": "Ann", "email": "ann@example.com",
                                  "date_joined": "2024-01-02T03:04:05Z", "external_id": "x-1"})"));
    EXPECT_EQ (user->getUserId(), "17");
    EXPECT_EQ (user->getUserName(), "Ann");
    EXPECT_EQ (storedValue ("userEmail"), "ann@example.com");
    EXPECT_EQ (storedValue ("externalId"), "x-1");

    user->setUserData (record (R"({"email": "ann@new.example.com"})"));
    EXPECT_EQ (user->getUserName(), "Ann") << "an absent name keeps the old one";
    EXPECT_EQ (user->getUserEmail(), "ann@new.example.com");
    EXPECT_TRUE (user->getExternalId().isEmpty()) << "an absent external id empties it";

    for (const auto& notAnObject : { record ("[1, 2]"), juce::var ("text"), juce::var() })
    {
        // Plants a different address first, so that finding the old one again proves the User
        // wrote the file even though the record held nothing to take.
        storeValues ({ { "userEmail", "changed-elsewhere@example.com" } });
        user->setUserData (notAnObject);
        EXPECT_EQ (user->getUserId(), "17");
        EXPECT_EQ (storedValue ("userEmail"), "ann@new.example.com") << "saved anyway";
    }
}

TEST (User, SignInAndSignOutStartNewGenerations)
{
    const ScopedStudioRoot root;
    AcquiredUser user;
    const int start = user->getGeneration();

    // The two setters inside count as one sign-in, and setUserData and setLanguageModelKey do not
    // start a generation: start + 1 remains.
    user->applySignIn ([&] { user->setAccessToken ("acc"); user->setRefreshToken ("ref"); });
    user->setUserData (record (R"({"id": 5, "email": "e@example.com"})"));
    user->setLanguageModelKey ("encrypted-key");
    EXPECT_EQ (user->getGeneration(), start + 1);

    user->logOut();
    user->logOut();
    // One sign-in and two sign-outs make start + 3; signing out counts even when nobody is signed
    // in.
    EXPECT_EQ (user->getGeneration(), start + 3);
    EXPECT_FALSE (user->isSignedIn());
    EXPECT_TRUE (user->getAccessToken().isEmpty());
    EXPECT_TRUE (user->getLanguageModelKey().isEmpty());
    EXPECT_TRUE (user->getUserId().isEmpty());
    EXPECT_EQ (storedValue ("refreshToken"), "0.");
    EXPECT_EQ (storedValue ("userEmail"), "");
}

TEST (User, ReloadTakesOnlyAnotherProcessesNewTokenForThisAccount)
{
    const ScopedStudioRoot root;
    const auto file = User::getDefaultUserFile();
    AcquiredUser user;
    user->setUserData (record (R"({"id": 8})"));
    user->setRefreshToken ("mine");

    struct Case { const char* name; juce::String fileUserId; juce::String fileToken; bool taken; };
    // The rows share one User, so they build on each other: "mine" stays through the refused rows,
    // then "rotated" replaces it, and the last row needs yet another token to count as new. An
    // empty id in the file is not taken as another account.
    for (const auto& c : { Case { "same token", "8", encoded ("mine"), false },
                           Case { "empty token", "8", "0.", false },
                           Case { "undecodable token", "8", "garbage", false },
                           Case { "another account", "9", encoded ("theirs"), false },
                           Case { "this account", "8", encoded ("rotated"), true },
                           Case { "no account named", "", encoded ("rotated-2"), true } })
    {
        storeValues ({ { "userId", c.fileUserId }, { "refreshToken", c.fileToken } });
        const auto before = user->getRefreshToken();
        EXPECT_EQ (user->reloadRefreshTokenFromFile(), c.taken) << c.name;

        if (c.taken)
        {
            EXPECT_EQ (encoded (user->getRefreshToken()), c.fileToken) << c.name;
        }
        else
        {
            EXPECT_EQ (user->getRefreshToken(), before) << c.name;
        }
    }

    // An own change the file does not hold yet wins: the file is a folder, so it cannot be written.
    file.deleteFile();
    file.createDirectory();
    // With a folder in the file's place this save fails and the token exists in memory alone.
    user->setRefreshToken ("unsaved");
    file.deleteRecursively();
    storeValues ({ { "userId", "8" }, { "refreshToken", encoded ("foreign") } });
    // The file now looks like the accepted row "this account"; the unsaved change is the reason
    // for the refusal.
    EXPECT_FALSE (user->reloadRefreshTokenFromFile());
    EXPECT_EQ (user->getRefreshToken(), "unsaved");

    user->save();
    EXPECT_EQ (storedValue ("refreshToken"), encoded ("unsaved")) << "the next save writes it again";
}

TEST (User, TheLastReleaseDestroysAndSaves)
{
    const ScopedStudioRoot root;
    auto* first = User::acquireInstance();
    auto* second = User::acquireInstance();
    auto* third = User::acquireInstance();
    EXPECT_EQ (first, second);
    EXPECT_EQ (second, third);

    first->setUserData (record (R"({"email": "kept@example.com"})"));
    // Marks the file, so that a save by the User can be told from no save.
    storeValues ({ { "userEmail", "changed-elsewhere@example.com" } });

    User::releaseInstance();
    User::releaseInstance();
    EXPECT_EQ (third->getUserEmail(), "kept@example.com") << "still alive";
    EXPECT_EQ (storedValue ("userEmail"), "changed-elsewhere@example.com") << "not saved yet";

    User::releaseInstance();
    EXPECT_EQ (storedValue ("userEmail"), "kept@example.com");

    AcquiredUser fresh;
    EXPECT_EQ (fresh->getGeneration(), 0) << "a new object";
}

TEST (User, TwoProcessesShareTheFileWithoutLosingARotatedToken)
{
    const ScopedStudioRoot root;
    AcquiredUser a;
    a->setUserData (record (R"({"id": 21, "email": "a@example.com"})"));
    a->setRefreshToken ("old");

    const auto names = juce::StringArray::fromLines (vardel::test::runTestTool ({ "vardel_store_tool", "user-lock-names" }));
    ASSERT_EQ (names.size(), 2);
    EXPECT_EQ (names[0], a->getUserFileLockName());
    EXPECT_EQ (names[1], a->getRefreshLockName());
    EXPECT_TRUE (names[0].startsWith ("VardelStudio_") && names[0].endsWith ("_usr"));

    // B has read the file with the old token before A rotates it, and saves its identity after.
    const auto ready = root.getRoot().getChildFile ("ready");
    const auto go = root.getRoot().getChildFile ("go");
    juce::ChildProcess b;
    ASSERT_TRUE (b.start (juce::StringArray { vardel::test::findTestTool ("vardel_store_tool").getFullPathName(), "user-identity",
                                              R"({"id": 21, "email": "b@example.com", "name": "From B"})",
                                              ready.getFullPathName(), go.getFullPathName() }));
    for (int waited = 0; ! ready.exists() && waited < 20000; waited += 5)
        juce::Thread::sleep (5);
    ASSERT_TRUE (ready.exists());

    a->setRefreshToken ("rotated-by-a");
    go.create();
    ASSERT_TRUE (b.waitForProcessToFinish (20000));
    EXPECT_EQ (b.getExitCode(), 0u);

    // B had read "old" before it saved, yet the rotated token is still there: saving its identity
    // must not write back the token it had read.
    EXPECT_EQ (storedValue ("refreshToken"), encoded ("rotated-by-a"));
    EXPECT_EQ (storedValue ("userName"), "From B");

    const auto shown = juce::StringArray::fromLines (vardel::test::runTestTool ({ "vardel_store_tool", "user-show" }));
    EXPECT_EQ (shown[0], "rotated-by-a");

    // B signs out; A keeps its token in memory and puts one back with its next rotation.
    vardel::test::runTestTool ({ "vardel_store_tool", "user-logout" });
    EXPECT_EQ (storedValue ("refreshToken"), "0.");
    // "0." decodes to an empty token, which a reload does not take.
    EXPECT_FALSE (a->reloadRefreshTokenFromFile());
    EXPECT_EQ (a->getRefreshToken(), "rotated-by-a");
    a->setRefreshToken ("rotated-again");
    EXPECT_EQ (juce::StringArray::fromLines (vardel::test::runTestTool ({ "vardel_store_tool", "user-show" }))[0], "rotated-again");
}

TEST (User, AnotherFileHasOtherLockNames)
{
    juce::String first;
    {
        const ScopedStudioRoot root;
        AcquiredUser user;
        first = user->getUserFileLockName();
        // The name is derived from a hash of the file's full path, so processes using the same
        // file agree on the lock, while another root gives another path and so another name.
        EXPECT_EQ (first, "VardelStudio_" + juce::String::toHexString ((juce::int64) User::getDefaultUserFile().getFullPathName().hashCode64()) + "_usr");
    }

    const ScopedStudioRoot other;
    AcquiredUser user;
    EXPECT_NE (user->getUserFileLockName(), first);
}
