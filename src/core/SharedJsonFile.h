#pragma once

#include "core/FileStamp.h"
#include "platform/InterProcessFileLock.h"

#include <functional>
#include <mutex>

/** A JSON file that every running instance may read and change at once: writes are kept apart
    by an inter-process lock, changes by other instances are noticed by the file's stamp, and a
    file that cannot be read is kept aside before anything replaces it. It holds no document:
    callers keep their own copy and are handed the file's contents through callbacks. */
class SharedJsonFile
{
public:
    enum Status
    {
        missing = 0,        // no regular file at the path; the document is void
        loaded = 1,         // the text parsed as a JSON object, which is the document
        unreadable = 2,     // the text is not a JSON object (syntax error, empty, array, ...)
        inaccessible = 3    // a file is there but could not be opened; it is never written over
    };

    using Callback = std::function<void (Status, const juce::var& document)>;
    /** Returns what to write; a void result writes nothing. */
    using Modifier = std::function<juce::var (Status, const juce::var& document)>;

    explicit SharedJsonFile (juce::File file);

    /** Reads the file and calls back when it changed since this object last read or wrote it
        (and is missing or loaded). Returns at once, false, while another thread modifies. */
    bool reloadIfChanged (const Callback& callback);

    /** How a modify's write ended. */
    enum class WriteResult
    {
        written,
        nothingToWrite,     // the modifier returned void
        writeFailed,        // the file keeps its old content (or a folder is in the way)
        lockTimedOut        // another instance held the lock; nothing was written
    };

    struct Outcome
    {
        bool changedOnDisk = false;
        WriteResult write = WriteResult::nothingToWrite;
    };

    /** What a modify does when another instance holds the lock past the time-out. */
    enum class OnLockTimeout { writeAnyway, writeNothing };

    /** Under the inter-process lock: reads the file, hands it to the modifier and writes the
        modifier's result. Returns true when the file had changed on disk since this object
        last saw it. The result is not written over an inaccessible file. */
    bool modify (const Modifier& modifier);

    /** As modify, and says how the write ended. With writeNothing a lock that timed out still
        reads the file and runs the modifier, but writes nothing and reports lockTimedOut. */
    Outcome modifyWithOutcome (const Modifier& modifier, OnLockTimeout onLockTimeout);

    const juce::File& getFile() const noexcept { return file; }

    /** "Vardel_" + name without extension + "_" + a hash of the full path in lower-case hex. */
    static juce::String makeLockName (const juce::File& file);

    /** Milliseconds a modify waits for another instance before it goes on without the lock. */
    static constexpr int lockTimeoutMs = 2000;

private:
    Status read (juce::var& document);
    void reportUnreadable (const FileStamp& stamp);
    bool write (Status status, const juce::var& document);

    const juce::File file;
    FileStamp lastSeen, lastReported;
    bool lastSeenSet = false, lastReportedSet = false;
    std::mutex lock;
    vardel::platform::InterProcessFileLock interProcessLock;

    JUCE_DECLARE_NON_COPYABLE (SharedJsonFile)
};
