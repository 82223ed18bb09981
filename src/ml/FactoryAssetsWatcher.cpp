/*
 * Compares the sound folder's date text and byte size with those stored by the last successful
 * pass, and turns the difference into one job for the generator. useTimeSlice picks the job
 * through state (0 shrunk, 1 grown, 2 nothing to do, 3 first run), and updateEmbeddings lists the
 * usable files before adding or removing cache entries. The status file gets its content only
 * after the job reports success, so a failed or interrupted pass is tried again at a later slice.
 * The steps hand each other currentFiles, cachedNames and newFiles as members, so their order
 * matters.
 */
#include "ml/FactoryAssetsWatcher.h"

#include "core/BoundedJson.h"
#include "core/FileReplacement.h"
#include "ml/search/ModificationText.h"
#include "ml/search/ResourceFiles.h"

#include <set>

namespace vardel::ml
{
namespace
{
    const juce::Identifier dateModifiedKey ("date modified"), folderSizeKey ("folder size");

    // Cuts after the later of the two separator kinds, so a name cached with backslashes matches a
    // file listed with slashes. Without a separator both searches give -1 and the whole text comes
    // back.
    juce::String afterLastSeparator (const juce::String& path)
    {
        return path.substring (std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);
    }

    juce::String repairCatID (const juce::String& catID)
    {
        if (catID == "AMBROOM") return "AMBRoom";
        if (catID == "AMBUrb")  return "AMBUrbn";
        return catID;
    }

    // writeStatus stores the size as text; a plain number is accepted too, and a missing value
    // gives 0.
    juce::int64 readSize (const juce::var& value)
    {
        return value.isString() ? value.toString().getLargeIntValue() : (juce::int64) value;
    }
}

FactoryAssetsWatcher::FactoryAssetsWatcher (juce::File folder, int intervalMs, std::shared_ptr<TextToAssets> generator)
    : factoryAssetsFolder (std::move (folder)),
      textToAssets (generator != nullptr ? std::move (generator) : getSharedTextToAssets()),
      interval (intervalMs),
      checkLock (textToAssets->getResourceFile (".ttfStatus").getSiblingFile (".ttfStatus.check.lock"))
{
    // Comes last, because the first slice may run at once and uses the members set above.
    thread.addTimeSliceClient (this);
    thread.startThread();
}

FactoryAssetsWatcher::~FactoryAssetsWatcher()
{
    // Every long step checks for exit, so the thread is waited for rather than killed.
    thread.signalThreadShouldExit();
    // Ends the wait between slices early, so that closing does not last out the interval.
    thread.notify();
    thread.waitForThreadToExit (-1);
    thread.removeTimeSliceClient (this);
    textToAssets.reset();
}

juce::String FactoryAssetsWatcher::getFolderModificationText (const juce::File& folder)
{
    auto latest = folder.getLastModificationTime();
    // Adding or removing a file changes the time of the folder directly holding it, so the
    // parent's own time would miss changes one level down.
    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
        latest = std::max (latest, sub.getLastModificationTime());
    return toModificationText (latest);
}

// On true the caller holds the lock and must call exit() itself; on false nothing is held.
bool FactoryAssetsWatcher::enterGeneratorLock()
{
    // The start-up load takes the lock itself: wait for it outside the lock.
    if (! textToAssets->waitForLoad())
        return false;

    while (! textToAssets->lock.tryEnter())
    {
        if (shouldExit())
            return false;
        juce::Thread::sleep (lockSliceMs);
    }
    return true;
}

int FactoryAssetsWatcher::useTimeSlice()
{
    // Read before the folder is measured and listed, so the stored date is never later than what
    // the pass saw.
    const auto date = getFolderModificationText (factoryAssetsFolder);

    if (! textToAssets->getResourceFile (".ttpmodel").existsAsFile() || shouldExit())
        return interval;

    // Another instance may check the same files: one at a time, so each file is embedded once.
    const platform::InterProcessFileLock::Scoped oneAtATime (checkLock, interval);
    if (! oneAtATime.isLocked())
        return interval;

    const auto status = textToAssets->getResourceFile (".ttfStatus");
    const auto cache = textToAssets->getResourceFile (".ttfEmbCache");

    if (status.existsAsFile())
    {
        // Read anew in each pass: another process may have written it, and the values of a failed
        // pass must not count.
        const auto document = readBoundedJsonFile (status);
        lastDate = document[dateModifiedKey].toString();
        lastSize = readSize (document[folderSizeKey]);

        if (date == lastDate && cache.existsAsFile())
            return interval;
        if (shouldExit())
            return interval;

        lastDate = date;
        const auto size = getFolderSize (factoryAssetsFolder);
        // With 1000 bytes stored, 900 now gives 0 (remove entries), 1200 gives 1 (embed new files)
        // and 1000 gives 2, for which updateEmbeddings does nothing and no status is written.
        state = size < lastSize ? 0 : (size == lastSize ? 2 : 1);
        lastSize = size;
        if (updateEmbeddings())
            writeStatus();
        return interval;
    }

    // The file stays empty while the first embedding runs and is deleted if that fails, so that
    // the next slice takes this branch again.
    status.create();
    state = 3;
    lastDate = date;
    lastSize = getFolderSize (factoryAssetsFolder);
    if (updateEmbeddings())
        writeStatus();
    else
        status.deleteFile();
    return interval;
}

void FactoryAssetsWatcher::writeStatus()
{
    auto* object = new juce::DynamicObject();
    object->setProperty (dateModifiedKey, lastDate);
    object->setProperty (folderSizeKey, juce::String (lastSize));
    replaceFileContent (textToAssets->getResourceFile (".ttfStatus"), juce::JSON::toString (juce::var (object), false, 15));
}

bool FactoryAssetsWatcher::updateEmbeddings()
{
    currentFiles.clear();
    listFactoryAmbienceFiles (factoryAssetsFolder);
    // A list cut short must not be used: removeVanishedEntries would take the unlisted files for
    // vanished ones.
    if (shouldExit())
        return false;

    const auto cache = textToAssets->getResourceFile (".ttfEmbCache");
    switch (state.load())
    {
        case 0: return removeVanishedEntries (cache);
        case 1:
        case 3: return addNewFiles (cache);
        default: state = 2; return false;
    }
}

void FactoryAssetsWatcher::listFactoryAmbienceFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    // Holds the base names met so far: of two files with the same one in different subfolders,
    // only the first is listed.
    std::set<juce::String> taken;
    // noCycles: two links to a parent folder would otherwise keep the walk going for ever.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.wav;*.WAV", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        if (shouldExit())
            return;

        const auto file = entry.getFile();
        const auto name = AmbienceCatalogue::baseNameOf (file.getFullPathName());
        const auto catID = repairCatID (name.upToFirstOccurrenceOf ("_", false, false));
        if (! textToAssets->getCatalogue().isKnownCatID (catID) || ! taken.insert (name).second)
            continue;
        currentFiles.add (file);
    }
}

juce::int64 FactoryAssetsWatcher::getFolderSize (const juce::File& folder)
{
    juce::int64 size = 0;
    if (! folder.isDirectory())
        return size;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        // A partial total never reaches the status file, since updateEmbeddings sees the same exit
        // request and returns false.
        if (shouldExit())
            break;
        size += entry.getFileSize();
    }
    return size;
}

// Without a readable cache list cachedNames stays empty, and every listed file counts as new.
bool FactoryAssetsWatcher::addNewFiles (const juce::File& cacheFile)
{
    newFiles.clear();
    cachedNames.clear();

    if (cacheFile.existsAsFile())
    {
        const auto document = readBoundedJsonFile (cacheFile);
        if (const auto* list = document["FilesEmbeddings"].getArray())
        {
            for (const auto& element : *list)
            {
                if (shouldExit())
                    return false;
                cachedNames.add (afterLastSeparator (element["fileName"].toString()));
            }
        }
    }

    collectNewFiles();
    state = 2;

    if (shouldExit() || ! enterGeneratorLock())
        return false;
    const auto rebuilt = textToAssets->rebuildAssets (newFiles);
    textToAssets->lock.exit();
    return rebuilt;
}

void FactoryAssetsWatcher::collectNewFiles()
{
    for (const auto& file : currentFiles)
    {
        if (shouldExit())
            return;
        if (! cachedNames.contains (afterLastSeparator (file.getFullPathName())))
            newFiles.add (file);
    }
}

bool FactoryAssetsWatcher::removeVanishedEntries (const juce::File& cacheFile)
{
    state = 2;
    if (! cacheFile.existsAsFile() || ! enterGeneratorLock())
        return false;

    // Under the generator's lock and the cache's own inter-process lock, as every cache writer.
    const auto removed = [&]
    {
        // Taken after the generator's lock and released before it, when the lambda returns.
        platform::InterProcessFileLock cacheLock (getResourceLockFile (cacheFile));
        const platform::InterProcessFileLock::Scoped shared (cacheLock, resourceLockTimeoutMs);
        if (! shared.isLocked())
            return false;

        // Read only once both locks are held, so that the rewrite below starts from the latest
        // entries.
        auto document = readBoundedJsonFile (cacheFile);
        auto* list = document["FilesEmbeddings"].getArray();
        if (document.getDynamicObject() == nullptr || list == nullptr)
            return false;

        juce::StringArray names;
        for (const auto& file : currentFiles)
            names.add (afterLastSeparator (file.getFullPathName()));

        const auto before = list->size();
        // Runs backwards because a removal shifts the later entries. The list belongs to document,
        // so this edits what is written below.
        for (int i = list->size(); --i >= 0;)
            if (! names.contains (afterLastSeparator (list->getReference (i)["fileName"].toString())))
                list->remove (i);
        if (list->size() == before)
            return false;

        if (replaceFileContent (cacheFile, juce::JSON::toString (document, false, 15)) != FileReplacementResult::written)
            return false;

        // Offer no vanished file: the catalogue becomes what the file now holds.
        textToAssets->reloadCatalogue();
        return true;
    }();

    // Every return of the lambda leads here, so the lock is released once whatever the outcome.
    textToAssets->lock.exit();
    return removed;
}
}
