/*
 * Reads and rewrites a JSON object file that several processes share. A modify takes the object's
 * mutex, then the process-wide mutex, then the inter-process lock, and under them runs read,
 * modifier and write in that order. Read and write both store the file's stamp, and
 * reloadIfChanged compares it with the disk, so it reacts to changes made elsewhere and not to the
 * object's own writes.
 */
#include "core/SharedJsonFile.h"

#include "core/BoundedJson.h"
#include "core/FileReplacement.h"
#include "core/ErrorReport.h"

namespace
{
    constexpr const char* reportLogger = "sharedJsonFile";

    // One modify of any shared file at a time in this process; never destroyed.
    std::mutex& processWideMutex()
    {
        static auto* mutex = new std::mutex();
        return *mutex;
    }

    void report (const juce::String& message)
    {
        ErrorReport::capture (ErrorReport::Level::warning, reportLogger, message);
    }
}

// For "/a" the lock file is "/.Vardel_a_12ec.lock". The second initialiser reads the member, not
// the moved-from argument, so `file` must stay declared before interProcessLock.
SharedJsonFile::SharedJsonFile (juce::File fileToShare)
    : file (std::move (fileToShare)),
      interProcessLock (file.getSiblingFile ("." + makeLockName (file) + ".lock"))
{
}

juce::String SharedJsonFile::makeLockName (const juce::File& fileToName)
{
    // Wraps at 64 bits. "/a" gives 47 * 101 + 97 = 4844, which is 12ec in hex. Processes share a
    // lock only if they compute the same name.
    juce::uint64 hash = 0;
    for (auto c = fileToName.getFullPathName().getCharPointer(); ! c.isEmpty();)
        hash = hash * 101 + (juce::uint64) c.getAndAdvance();

    return "Vardel_" + fileToName.getFileNameWithoutExtension() + "_" + juce::String::toHexString ((juce::int64) hash);
}

SharedJsonFile::Status SharedJsonFile::read (juce::var& document)
{
    document = juce::var();
    // Taken before the content is read: if the file is replaced meanwhile, the older stamp is kept
    // and the next check reads again.
    const auto stamp = FileStamp::of (file);

    if (! stamp.exists())
    {
        lastSeen = stamp;
        lastSeenSet = true;
        return missing;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        reportUnreadable (stamp);
        return inaccessible;
    }

    auto parsed = parseBoundedJson (in.readEntireStreamAsString());
    if (parsed.getDynamicObject() != nullptr)
    {
        lastSeen = stamp;
        lastSeenSet = true;
        document = std::move (parsed);
        return loaded;
    }

    // The last-seen stamp stays, so that the next check sees the file as changed again.
    reportUnreadable (stamp);
    return unreadable;
}

void SharedJsonFile::reportUnreadable (const FileStamp& stamp)
{
    // An unreadable file is read again at each check, so this limits it to one report per stamp.
    if (lastReportedSet && lastReported == stamp)
        return;

    lastReported = stamp;
    lastReportedSet = true;
    report (file.getFileName() + " could not be read");
}

bool SharedJsonFile::reloadIfChanged (const Callback& callback)
{
    // Never waits behind a modify, which can spend 2000 ms on the lock. The mutex stays held
    // during the callback, so the callback must not call reloadIfChanged or modify on this object.
    const std::unique_lock<std::mutex> guard (lock, std::try_to_lock);
    if (! guard.owns_lock())
        return false;

    if (lastSeenSet && lastSeen == FileStamp::of (file))
        return false;

    juce::var document;
    const auto status = read (document);
    if (status == unreadable || status == inaccessible)
        return false;

    callback (status, document);
    return true;
}

bool SharedJsonFile::modify (const Modifier& modifier)
{
    return modifyWithOutcome (modifier, OnLockTimeout::writeAnyway).changedOnDisk;
}

SharedJsonFile::Outcome SharedJsonFile::modifyWithOutcome (const Modifier& modifier, OnLockTimeout onLockTimeout)
{
    const std::lock_guard<std::mutex> objectGuard (lock);
    // Held while the modifier runs, and not recursive: a modifier must not start a modify on any
    // SharedJsonFile.
    const std::lock_guard<std::mutex> processGuard (processWideMutex());

    const vardel::platform::InterProcessFileLock::Scoped interProcessGuard (interProcessLock, lockTimeoutMs);
    const bool locked = interProcessGuard.isLocked();
    if (! locked)
        report ("Timed out waiting for the lock on " + file.getFileName());

    Outcome outcome;
    // Must come before read(), which stores the new stamp and would hide the change. A file not
    // seen before counts as changed.
    outcome.changedOnDisk = ! (lastSeenSet && lastSeen == FileStamp::of (file));

    juce::var document;
    const auto status = read (document);
    const auto result = modifier (status, document);

    // The order decides the outcome: a void result gives nothingToWrite even after a time-out, and
    // an inaccessible file ends as writeFailed without an attempt to replace it.
    if (result.isVoid())
        outcome.write = WriteResult::nothingToWrite;
    else if (! locked && onLockTimeout == OnLockTimeout::writeNothing)
        outcome.write = WriteResult::lockTimedOut;
    else if (status == inaccessible)
        outcome.write = WriteResult::writeFailed;
    else
        outcome.write = write (status, result) ? WriteResult::written : WriteResult::writeFailed;

    return outcome;
}

bool SharedJsonFile::write (Status status, const juce::var& document)
{
    if (status == unreadable)
        file.copyFileTo (getUnreadableCopyFile (file));   // best effort: the write goes on without it

    file.getParentDirectory().createDirectory();

    if (replaceFileContent (file, juce::JSON::toString (document)) == FileReplacementResult::written)
    {
        lastSeen = FileStamp::of (file);
        lastSeenSet = true;
        return true;
    }

    report (file.getFileName() + " could not be written");
    return false;
}
