/*
 * Keeps one reference-counted account object for the process and mirrors its refresh token and
 * identity to a settings file that other processes may write too. Setters change the fields in
 * memory under a recursive lock; those that touch stored data then go through save(), which
 * rereads the file first and writes the refresh token only if this process changed it. The
 * generation counter moves with applySignIn and logOut, so applyIfGeneration can drop work begun
 * for an earlier account. Each acquireInstance needs one releaseInstance, and the last release
 * saves and destroys the object.
 */
#include "web/User.h"

#include "platform/DataFolders.h"

#include <sys/stat.h>

#include <thread>

namespace
{
    const juce::Identifier refreshTokenKey ("refreshToken");
    const juce::Identifier userEmailKey ("userEmail");
    const juce::Identifier userNameKey ("userName");
    const juce::Identifier userIdKey ("userId");
    const juce::Identifier dateJoinedKey ("dateJoined");
    const juce::Identifier externalIdKey ("externalId");

    constexpr int userFileLockTimeoutMs = 2000;

    User* sharedUser = nullptr;
    int sharedCount = 0;
    std::atomic<int> sharedSpin { 0 };

    struct SpinGuard
    {
        SpinGuard()
        {
            // The exchange returns 0 only to the thread that found the flag free; the others yield
            // and try again.
            while (sharedSpin.exchange (1, std::memory_order_acquire) != 0)
                std::this_thread::yield();
        }

        ~SpinGuard() { sharedSpin.store (0, std::memory_order_release); }
    };

    juce::PropertiesFile::Options userFileOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Vardel Studio";
        options.filenameSuffix = ".usr";
        options.folderName = "Vardel\\Vardel Studio\\User\\1";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        options.processLock = nullptr;
        return options;
    }

    juce::String encodeToken (const juce::String& token)
    {
        // JUCE's own Base64 form puts the byte count and a dot before the characters, so it must
        // be read back with MemoryBlock::fromBase64Encoding, not a standard decoder. An empty
        // token gives a block of no bytes, which decodeStoredToken reads as no token.
        const juce::MemoryBlock bytes (token.toRawUTF8(), token.getNumBytesAsUTF8());
        return bytes.toBase64Encoding();
    }
}

//==============================================================================
User* User::acquireInstance()
{
    const SpinGuard guard;

    // The first owner builds the object while the guard is held, so a second thread cannot get the
    // pointer before the file has been read.
    if (++sharedCount == 1)
        sharedUser = new User();

    return sharedUser;
}

void User::releaseInstance()
{
    User* last = nullptr;
    {
        const SpinGuard guard;

        if (sharedCount == 0)
        {
            jassertfalse;
            return;
        }

        if (--sharedCount == 0)
            std::swap (last, sharedUser);

        // Deleted with the guard still held: the destructor saves, and an acquireInstance on
        // another thread must not build a new object from the file before that is done.
        delete last;
    }
}

juce::File User::getDefaultUserFile()
{
    return vardel::platform::userDataFolder().getChildFile ("User").getChildFile ("1").getChildFile ("Vardel Studio.usr");
}

// The initialiser of fileHash reads userFile, so userFile must stay declared before it in the
// class. The fields are filled without the lock because no other thread has the object yet.
User::User()
    : userFile (std::make_unique<juce::PropertiesFile> (getDefaultUserFile(), userFileOptions())),
      fileHash (juce::String::toHexString ((juce::int64) userFile->getFile().getFullPathName().hashCode64()))
{
    const auto folder = userFile->getFile().getParentDirectory();
    userFileProcessLock = std::make_unique<vardel::platform::InterProcessFileLock> (folder.getChildFile ("." + lockName ("_usr") + ".lock"));
    refreshProcessLock = std::make_unique<vardel::platform::InterProcessFileLock> (folder.getChildFile ("." + lockName ("_refresh") + ".lock"));

    if (userFile->isValidFile())
    {
        refreshToken = decodeStoredToken();
        userEmail = read (userEmailKey.toString());
        userName = read (userNameKey.toString());
        userId = read (userIdKey.toString());
        dateJoined = read (dateJoinedKey.toString());
        externalId = read (externalIdKey.toString());
    }
}

User::~User()
{
    save();
}

juce::String User::lockName (const char* suffix) const
{
    return "VardelStudio_" + fileHash + suffix;
}

juce::String User::read (const juce::String& field) const
{
    return userFile->getValue (field);
}

juce::String User::decodeStoredToken() const
{
    juce::MemoryBlock bytes;

    if (! bytes.fromBase64Encoding (read (refreshTokenKey.toString())) || bytes.isEmpty())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

//==============================================================================
#define VS_USER_FIELD_READER(name, field) \
    juce::String User::name() const { const juce::ScopedLock sl (lock); return field; }

VS_USER_FIELD_READER (getAccessToken, accessToken)
VS_USER_FIELD_READER (getRefreshToken, refreshToken)
VS_USER_FIELD_READER (getUserId, userId)
VS_USER_FIELD_READER (getUserName, userName)
VS_USER_FIELD_READER (getUserEmail, userEmail)
VS_USER_FIELD_READER (getDateJoined, dateJoined)
VS_USER_FIELD_READER (getExternalId, externalId)
VS_USER_FIELD_READER (getLanguageModelKey, languageModelKey)

#undef VS_USER_FIELD_READER

bool User::isSignedIn() const
{
    return getRefreshToken().isNotEmpty();
}

void User::setAccessToken (const juce::String& token)
{
    const juce::ScopedLock sl (lock);
    accessToken = token;
}

void User::setRefreshToken (const juce::String& token)
{
    const juce::ScopedLock sl (lock);
    refreshToken = token;
    // Set before save(), which otherwise leaves the file's token as it is.
    refreshTokenDirty = true;
    save();
}

void User::setLanguageModelKey (const juce::String& key)
{
    const juce::ScopedLock sl (lock);
    languageModelKey = key;
}

void User::setUserData (const juce::var& account)
{
    if (auto* object = account.getDynamicObject(); object != nullptr && account.isObject())
    {
        const juce::ScopedLock sl (lock);

        auto take = [object] (const char* member, juce::String& field)
        {
            if (object->hasProperty (member))
                field = object->getProperty (member).toString();
        };

        take ("id", userId);
        take ("name", userName);
        take ("email", userEmail);
        take ("date_joined", dateJoined);
        // Unlike the members above, a missing external_id clears the field, so the id of an
        // earlier record does not linger.
        externalId = object->hasProperty ("external_id") ? object->getProperty ("external_id").toString() : juce::String();
    }

    save();
}

void User::applySignIn (const std::function<void()>& change)
{
    const juce::ScopedLock sl (lock);

    if (change)
        change();

    // Counted up under the same lock as the change, so nobody holding the lock sees one without
    // the other. Work that noted generation 3 before this sign-in finds 4 afterwards, and its
    // applyIfGeneration (3, ...) returns false.
    ++generation;
}

bool User::applyIfGeneration (int expectedGeneration, const std::function<void()>& change)
{
    const juce::ScopedLock sl (lock);

    // Compared under the lock that applySignIn and logOut hold, so the account cannot switch
    // between this check and the change. The lock is recursive, so the change may call the
    // setters.
    if (generation.load() != expectedGeneration)
        return false;

    if (change)
        change();

    return true;
}

void User::logOut()
{
    const juce::ScopedLock sl (lock);
    ++generation;
    refreshToken = {};
    // Marks the empty token as a change so that save() overwrites the stored one; without it the
    // next start would find the old token and be signed in.
    refreshTokenDirty = true;
    accessToken = {};
    userId = userName = userEmail = dateJoined = externalId = {};
    // The key was delivered to the account that just left.
    languageModelKey = {};
    save();
}

bool User::reloadRefreshTokenFromFile()
{
    const juce::ScopedLock sl (lock);

    // A token this process has not yet managed to save takes precedence over the file's.
    if (refreshTokenDirty || ! userFile->reload())
        return false;

    const auto fileUserId = read (userIdKey.toString());

    // Two known ids must agree; when either is empty, the token may still be taken over.
    if (fileUserId.isNotEmpty() && userId.isNotEmpty() && fileUserId != userId)
        return false;

    const auto stored = decodeStoredToken();

    if (stored.isEmpty() || stored == refreshToken)
        return false;

    refreshToken = stored;
    return true;
}

void User::save()
{
    const juce::ScopedLock sl (lock);
    const vardel::platform::InterProcessFileLock::Scoped processLock (*userFileProcessLock, userFileLockTimeoutMs);

    // Rereads the file before setting values, so a token that another process stored meanwhile
    // survives unless this process has a change of its own.
    userFile->reload();

    if (refreshTokenDirty)
        userFile->setValue (refreshTokenKey.toString(), encodeToken (refreshToken));

    userFile->setValue (userEmailKey.toString(), userEmail);
    userFile->setValue (userNameKey.toString(), userName);
    userFile->setValue (userIdKey.toString(), userId);
    userFile->setValue (dateJoinedKey.toString(), dateJoined);
    userFile->setValue (externalIdKey.toString(), externalId);

    {
        const juce::ScopedLock fileLock (userFile->getLock());
        restrictAccess();

        // Having nothing to write counts as saved. After a failed write the mark stays, so the
        // next save() tries the token again.
        if (! userFile->needsToBeSaved() || userFile->save())
            refreshTokenDirty = false;

        // Repeated after the write because a first save creates the file only then, and the
        // earlier call could restrict no more than the folder.
        restrictAccess();
    }
}

void User::restrictAccess() const
{
    // The refresh token signs the account in: only its owner may read the file.
    const auto folder = userFile->getFile().getParentDirectory();
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    if (userFile->getFile().existsAsFile())
        ::chmod (userFile->getFile().getFullPathName().toRawUTF8(), 0600);
}
