/*
 * Keeps a list of folder pairs, from an old location to a new one, in a JSON file and uses it to
 * find samples that have moved. resolve works from the list in memory; reloadIfChanged picks up
 * changes to the file by comparing its stamp, and addRelinks reads the file afresh, merges and
 * saves. The object's lock guards the list and stamp between threads, and a lock file guards the
 * merge between processes. The methods lock again when they call each other, which works because
 * juce::CriticalSection is re-entrant.
 */
#include "core/SampleRelinks.h"

#include "core/BoundedJson.h"
#include "core/FileReplacement.h"
#include "core/ProcessWideStores.h"
#include "platform/DataFolders.h"

#include <algorithm>

namespace
{
    const juce::Identifier mappingsProperty ("mappings"), fromProperty ("from"), toProperty ("to");

    juce::String withoutTrailingSeparators (const juce::String& folder)
    {
        return folder.trimCharactersAtEnd ("/\\");
    }

    bool existsOnDisk (const juce::String& path)
    {
        // The absolute test comes first because juce::File expects a full path in the form of the
        // platform it runs on.
        return juce::File::isAbsolutePath (path) && juce::File (path).exists();
    }
}

SampleRelinks::SampleRelinks (juce::File relinksFile)
    : file (std::move (relinksFile)),
      interProcessLock (file.getSiblingFile (juce::String (".") + lockName + ".lock"))
{
    load();
}

SampleRelinks& SampleRelinks::getInstance()
{
    return ProcessWideStores<SampleRelinks>::get (getDefaultFile());
}

juce::File SampleRelinks::getDefaultFile()
{
    return vardel::platform::userDataFolder().getChildFile (fileName);
}

bool SampleRelinks::isAbsolutePath (const juce::String& path)
{
    // Accepts Windows and POSIX forms on either platform, so a stored path such as "C:\Kits"
    // counts as absolute everywhere.
    return path.startsWithChar ('\\') || path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':');
}

bool SampleRelinks::isBelowFolder (const juce::String& path, const juce::String& folder)
{
    if (folder.isEmpty())
        return false;

    const auto base = withoutTrailingSeparators (folder);
    // With the folder "C:/Kits/" the base has 7 characters. "C:/Kits/kick.wav" has a separator at
    // index 7 and is below it, while "C:/Kits2/kick.wav" has '2' there and is not. The folder
    // itself is not below itself.
    return path.length() > base.length() + 1
        && path.startsWithIgnoreCase (base)
        && (path[base.length()] == '/' || path[base.length()] == '\\');
}

void SampleRelinks::load()
{
    const juce::ScopedLock guard (lock);

    mappings.clear();
    // Stamped before reading, so a change made to the file during the read still differs from the
    // stamp and is loaded by the next reloadIfChanged.
    lastModified = FileStamp::of (file);

    if (! lastModified.exists())
        return;

    const auto document = parseBoundedJson (file.loadFileAsString());
    // The pointer leads into the array that document keeps alive, so document must outlive the
    // loop. Anything but an object gives the void default and so a null pointer.
    const auto* entries = document.getProperty (mappingsProperty, {}).getArray();
    if (document.getDynamicObject() == nullptr || entries == nullptr)
        return;

    for (const auto& entry : *entries)
    {
        if (entry.getDynamicObject() == nullptr)
            return;

        SampleRelink relink { entry.getProperty (fromProperty, {}).toString(), entry.getProperty (toProperty, {}).toString() };
        if (relink.from.isNotEmpty() && relink.to.isNotEmpty())
            mappings.push_back (std::move (relink));
    }
}

void SampleRelinks::reloadIfChanged()
{
    const juce::ScopedLock guard (lock);

    if (FileStamp::of (file) != lastModified)
        load();
}

bool SampleRelinks::isEmpty() const
{
    const juce::ScopedLock guard (lock);
    return mappings.empty();
}

std::vector<SampleRelink> SampleRelinks::getRelinks() const
{
    const juce::ScopedLock guard (lock);
    // Returns a copy, so the caller can walk it without holding the lock.
    return mappings;
}

juce::String SampleRelinks::resolve (const juce::String& path) const
{
    // Paths that still exist are returned before any relink is considered, so a mapping cannot
    // redirect a sample that is in place.
    if (path.isEmpty() || path.contains ("Factory Assets") || ! isAbsolutePath (path) || existsOnDisk (path))
        return path;

    std::vector<SampleRelink> covering;
    {
        const juce::ScopedLock guard (lock);
        for (const auto& relink : mappings)
            if (isBelowFolder (path, relink.from))
                covering.push_back (relink);
    }

    // Candidate files are tested without the lock; the deepest relinked folder wins.
    std::stable_sort (covering.begin(), covering.end(),
                      [] (const SampleRelink& a, const SampleRelink& b) { return a.from.length() > b.from.length(); });

    // With "D:/Sounds" to "E:/Audio" and "D:/Sounds/Kits" to "F:/Kits", the path
    // "D:/Sounds/Kits/kick.wav" is tried as "F:/Kits/kick.wav" and then as
    // "E:/Audio/Kits/kick.wav". If no candidate exists, the path comes back unchanged.
    for (const auto& relink : covering)
    {
        const auto below = path.substring (withoutTrailingSeparators (relink.from).length() + 1);
        if (! juce::File::isAbsolutePath (relink.to))
            continue;

        const auto candidate = juce::File (relink.to).getChildFile (below);
        if (candidate.exists())
            return candidate.getFullPathName();
    }

    return path;
}

void SampleRelinks::addRelinks (const std::vector<SampleRelink>& pairs)
{
    const juce::ScopedLock guard (lock);

    // On a time-out the merge still runs, without the other instances kept out.
    const vardel::platform::InterProcessFileLock::Scoped interProcessGuard (interProcessLock, lockTimeoutMs);

    // Read again inside the process lock, so pairs another instance has saved are merged instead
    // of overwritten.
    load();

    for (const auto& pair : pairs)
    {
        if (pair.from.isEmpty() || pair.to.isEmpty() || pair.from.equalsIgnoreCase (pair.to))
            continue;

        // Pairs for deeper folders go too, because resolve prefers the deepest one: a stored
        // "D:/Sounds/Kits" would otherwise still win over a new "D:/Sounds". Pairs for parent
        // folders stay.
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [&pair] (const SampleRelink& stored)
                        {
                            return stored.from.equalsIgnoreCase (pair.from)
                                || (isAbsolutePath (stored.from) && isBelowFolder (stored.from, pair.from));
                        }),
                        mappings.end());

        mappings.insert (mappings.begin(), pair);
    }

    save();
}

void SampleRelinks::save()
{
    const juce::ScopedLock guard (lock);

    juce::Array<juce::var> entries;
    for (const auto& relink : mappings)
    {
        // The var made from the raw pointer shares ownership by reference count, so the object
        // needs no delete.
        auto* entry = new juce::DynamicObject();
        entry->setProperty (fromProperty, relink.from);
        entry->setProperty (toProperty, relink.to);
        entries.add (juce::var (entry));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty (mappingsProperty, entries);

    file.getParentDirectory().createDirectory();
    replaceFileContent (file, juce::JSON::toString (juce::var (document)));
    // Stamped after the write, so reloadIfChanged does not take this object's own save for an
    // outside change.
    lastModified = FileStamp::of (file);
}
