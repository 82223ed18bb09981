#pragma once

#include "platform/InterProcessFileLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

/** The signed-in account of the process, one object shared by every owner (acquireInstance /
    releaseInstance). The access token and the language-model key live in memory only; the
    refresh token and the identity are kept in the per-user file "Vardel Studio.usr", which every
    running instance shares under two inter-process locks named after its path. Every operation
    may be called from any thread. */
class User
{
public:
    static User* acquireInstance();
    static void releaseInstance();

    juce::String getAccessToken() const;
    juce::String getRefreshToken() const;
    juce::String getUserId() const;
    juce::String getUserName() const;
    juce::String getUserEmail() const;
    juce::String getDateJoined() const;
    juce::String getExternalId() const;
    juce::String getLanguageModelKey() const;
    /** Increased by every sign-in and sign-out; read without the lock. */
    int getGeneration() const noexcept { return generation.load(); }

    /** Signed in: a refresh token is held. */
    bool isSignedIn() const;

    void setAccessToken (const juce::String& token);
    /** Replaces the token and saves it at once. */
    void setRefreshToken (const juce::String& token);
    void setLanguageModelKey (const juce::String& key);

    /** Takes "id", "name", "email" and "date_joined" where present, and "external_id"
        (emptied when absent), then saves; anything but an object only saves. */
    void setUserData (const juce::var& account);

    /** Runs the change under the User lock and starts a new generation with it. */
    void applySignIn (const std::function<void()>& change);

    /** Runs the change under the User lock only while the generation is still the given one;
        false when it has moved on. */
    bool applyIfGeneration (int expectedGeneration, const std::function<void()>& change);

    /** Forgets the tokens, the identity and the language-model key, and saves. */
    void logOut();

    /** Takes over a refresh token another process wrote: false while this process holds an
        unsaved change, when the file names another account or holds no or the same token. */
    bool reloadRefreshTokenFromFile();

    /** Writes the identity (and a changed refresh token) under the file's lock, keeping what
        other processes wrote meanwhile. */
    void save();

    /** The lock of this process's token refresh, and the one shared with other processes. */
    juce::CriticalSection& getRefreshLock() noexcept { return refreshLock; }
    vardel::platform::InterProcessFileLock& getRefreshProcessLock() noexcept { return *refreshProcessLock; }

    const juce::File& getUserFile() const noexcept { return userFile->getFile(); }
    /** "VardelStudio_" + the file path's hash + "_usr" / "_refresh". */
    juce::String getUserFileLockName() const { return lockName ("_usr"); }
    juce::String getRefreshLockName() const { return lockName ("_refresh"); }

    /** Vardel Studio.usr in User/1 of the user data folder. */
    static juce::File getDefaultUserFile();

private:
    User();
    ~User();

    juce::String lockName (const char* suffix) const;
    juce::String read (const juce::String& field) const;
    juce::String decodeStoredToken() const;
    void restrictAccess() const;

    juce::String externalId, userId, userName, userEmail, dateJoined;
    juce::CriticalSection lock;
    std::atomic<int> generation { 0 };
    std::unique_ptr<juce::PropertiesFile> userFile;
    juce::String fileHash;
    std::unique_ptr<vardel::platform::InterProcessFileLock> userFileProcessLock;
    std::unique_ptr<vardel::platform::InterProcessFileLock> refreshProcessLock;
    juce::CriticalSection refreshLock;
    juce::String accessToken, refreshToken;
    bool refreshTokenDirty = false;
    juce::String languageModelKey;

    JUCE_DECLARE_NON_COPYABLE (User)
};
