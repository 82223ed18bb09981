/*
 * Checks a folder periodically and brings the preset index up to date when the folder's
 * modification text differs from the recorded one or the cache is missing. useTimeSlice() decides,
 * rebuild() scans, embeds and saves, and writeStatus() runs only after a rebuild that returned
 * true. A failed or interrupted rebuild therefore leaves the old status in place, and the next
 * check tries again.
 */
#include "ml/search/DirectoryWatcher.h"

#include "core/BoundedJson.h"
#include "core/FileReplacement.h"
#include "ml/search/ModificationText.h"

namespace vardel::ml
{
namespace
{
    const juce::Identifier dateModifiedKey ("date modified");
}

// The status lock takes its file from the index, so index must stay declared before statusLock in
// the class. The thread starts last, once the members it reads exist.
DirectoryWatcher::DirectoryWatcher (const juce::String& folderPath, int intervalMs, std::shared_ptr<TextToPreset> indexToUse)
    : watchedFolder (folderPath),
      index (indexToUse != nullptr ? std::move (indexToUse) : getSharedTextToPreset()),
      interval (intervalMs),
      statusLock (getResourceLockFile (index->getFiles().status))
{
    thread.addTimeSliceClient (this);
    thread.startThread();
}

DirectoryWatcher::~DirectoryWatcher()
{
    stop();
    index.reset();
}

void DirectoryWatcher::stop()
{
    // Every long step checks for exit, so the thread is waited for, never killed mid-write.
    thread.signalThreadShouldExit();
    thread.notify();
    thread.waitForThreadToExit (-1);
    thread.removeTimeSliceClient (this);
}

std::optional<juce::String> DirectoryWatcher::readStatus()
{
    const auto& status = index->getFiles().status;
    if (! status.exists())
        return std::nullopt;

    const auto document = readBoundedJsonFile (status);
    const auto* object = document.getDynamicObject();
    if (object == nullptr || ! object->getProperty (dateModifiedKey).isString())
    {
        // A status without a text date is moved away and reported as absent, so useTimeSlice()
        // rebuilds instead of comparing.
        keepAside (status);
        return std::nullopt;
    }
    return object->getProperty (dateModifiedKey).toString();
}

void DirectoryWatcher::writeStatus()
{
    const auto& status = index->getFiles().status;
    status.getParentDirectory().createDirectory();

    auto* object = new juce::DynamicObject();
    object->setProperty (dateModifiedKey, lastModified);

    const platform::InterProcessFileLock::Scoped shared (statusLock, index->getFiles().lockTimeoutMs);
    if (shared.isLocked())
        replaceFileContent (status, juce::JSON::toString (juce::var (object), false, 15));
}

int DirectoryWatcher::useTimeSlice()
{
    // Taken before the rebuild, so a later change to the folder while the rebuild runs still shows
    // up as a difference at the next check.
    const auto now = getModificationText (juce::File (watchedFolder));

    if (! index->getFiles().model.existsAsFile() || shouldExit())
        return interval;

    if (const auto recorded = readStatus())
    {
        lastModified = *recorded;
        if ((now != lastModified || ! index->getFiles().cache.existsAsFile()) && ! shouldExit())
        {
            lastModified = now;
            if (rebuild())
                writeStatus();
        }
    }
    else
    {
        lastModified = now;
        if (rebuild())
            writeStatus();
    }

    return interval;
}

bool DirectoryWatcher::rebuild()
{
    foundFiles.clear();
    cachedNames.clear();
    newPresets.clear();

    const juce::File folder (watchedFolder);
    if (folder.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        {
            if (shouldExit())
                return false;
            foundFiles.add (entry.getFile().getFullPathName());
        }
    }

    if (index->getFiles().cache.existsAsFile())
    {
        if (const auto names = index->readCachedNames())
            cachedNames = *names;
        if (shouldExit())
            return false;
    }

    for (const auto& path : foundFiles)
    {
        if (shouldExit())
            return false;

        const juce::File file (path);
        // Names are compared without their folder, so a cached name is not added again from
        // another folder. The extension test is case-sensitive.
        if (! cachedNames.contains (file.getFileName()) && file.getFileExtension() == ".vsp")
            newPresets.add (path);
    }

    if (! index->isModelAvailable())
        return false;

    const juce::ScopedLock scope (index->lock);
    index->clear();

    for (const auto& path : newPresets)
    {
        const auto stamp = FileStamp::of (juce::File (path));
        // A file that failed twice is passed over while its stamp stays the same; a new stamp
        // gives it a fresh try.
        if (const auto skipped = leftOut.find (path); skipped != leftOut.end() && skipped->second == stamp)
            continue;

        if (index->addPreset (path))
            continue;

        // addPreset() also returns false when the thread is told to stop, so this test must come
        // before the failure is booked against the file.
        if (shouldExit())
            return false;

        // Unreadable: perhaps a copy in progress, so retried at the next check; unreadable again
        // with the same stamp, it is left out until it changes.
        if (const auto before = failedOnce.find (path); before != failedOnce.end() && before->second == stamp)
        {
            leftOut[path] = stamp;
            failedOnce.erase (path);
            continue;
        }

        failedOnce[path] = stamp;
        // The index was cleared above, so the cached entries are loaded back before giving up.
        // Returning false keeps the status unwritten, which makes the next check repeat the
        // rebuild.
        index->loadCache (index->getFiles().cache);
        return false;
    }

    if (shouldExit())
        return false;

    index->buildTree();
    return index->saveCache();
}
}
