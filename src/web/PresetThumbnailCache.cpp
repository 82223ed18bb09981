/*
 * Keeps preset thumbnails on disk beside a JSON index that holds a path, entity tag, expiry text
 * and "new" mark for an address. A pool job's runJob calls fetchThumbnail, which settles on a
 * local media file, a cached file or a fresh download, then posts the path to a juce::Value on the
 * message thread. The index lives in memory behind a read/write lock and in a file shared with
 * other instances, so edits go through modifyShared, which adopts the disk version first. The
 * address as given, before a base URL is added, is both index key and source of the file name.
 */
#include "web/PresetBrowserData.h"

#include "constants/PresetBrowserKeys.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "platform/ChildFiles.h"
#include "web/WebRequest.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    const vardel::constants::ThumbnailCacheKeys& keys() { return vardel::constants::thumbnailCacheKeys(); }

    constexpr const char* mediaThumbnailPrefix = "browser_thumbnails/";

    // HTTP header names are case-insensitive, so the first match in whatever case counts. An
    // absent header reads as an empty text.
    juce::String header (const juce::StringPairArray& headers, const char* name)
    {
        for (int i = 0; i < headers.size(); ++i)
            if (headers.getAllKeys()[i].equalsIgnoreCase (name))
                return headers.getAllValues()[i];
        return {};
    }

    /** Entity tags are kept without their quotation marks. */
    juce::String etagOf (const juce::StringPairArray& headers)
    {
        return header (headers, "etag").removeCharacters ("\"");
    }

    bool isSuccess (int status) { return status >= 200 && status < 300; }
}

//==============================================================================
PresetBrowserData::ThumbnailCacheJson::ThumbnailCacheJson (const juce::File& file)
    : document (file, keys().versionKey, keys().defaultText),
      shared (file)
{
}

// Void for an unknown address, and also when the index has no thumbnails object, as each lookup
// falls back to void. The result shares its object with the document and is read after the lock is
// released.
juce::var PresetBrowserData::ThumbnailCacheJson::getEntry (const juce::String& address) const
{
    if (address.isEmpty())
        return {};

    const juce::ScopedReadLock guard (lock);
    return document.getRoot().getProperty (keys().thumbnailsKey, {}).getProperty (address, {});
}

juce::File PresetBrowserData::ThumbnailCacheJson::getCachedFile (const juce::String& address) const
{
    const auto entry = getEntry (address);
    const auto path = entry.getProperty (keys().cachedFilePathKey, {});
    // juce::File expects an absolute path, so an entry with an empty or relative path gives an
    // empty File. Whether the file still exists is not checked.
    return path.isString() && juce::File::isAbsolutePath (path.toString()) ? juce::File (path.toString()) : juce::File();
}

// Builds a new object for each change. An entry handed out earlier by getEntry therefore keeps its
// values while a writer puts another in its place.
juce::var PresetBrowserData::ThumbnailCacheJson::makeEntry (const juce::String& path, const juce::String& etag,
                                                            const juce::String& expires, bool isNew)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty (keys().cachedFilePathKey, path);
    entry->setProperty (keys().etagKey, etag);
    entry->setProperty (keys().expiresKey, expires);
    entry->setProperty (keys().isNewKey, isNew);
    return juce::var (entry);
}

bool PresetBrowserData::ThumbnailCacheJson::setCache (const juce::String& address, const juce::File& localFile,
                                                      const juce::String& etag, const juce::String& expires)
{
    const auto outcome = modifyShared ([&] (juce::DynamicObject& thumbnails)
    {
        // A download or revalidation must not clear the "new" mark, so it is carried over from the
        // old entry; an address without one starts as not new.
        const bool isNew = thumbnails.getProperty (address).getProperty (keys().isNewKey, false);
        thumbnails.setProperty (address, makeEntry (localFile.getFullPathName(), etag, expires, isNew));
        return true;
    });

    return outcome.write == SharedJsonFile::WriteResult::written;
}

void PresetBrowserData::ThumbnailCacheJson::setNewStatus (const juce::StringArray& addresses, bool isNew)
{
    // With no address to mark, the shared file and its lock are left alone.
    if (! std::any_of (addresses.begin(), addresses.end(), [] (const juce::String& a) { return a.isNotEmpty(); }))
        return;

    modifyShared ([&] (juce::DynamicObject& thumbnails)
    {
        bool changed = false;
        for (const auto& address : addresses)
        {
            if (address.isEmpty())
                continue;

            const auto old = thumbnails.getProperty (address);
            // A missing entry counts as not new. Clearing the mark of an unknown address thus adds
            // nothing, while setting it creates an entry with empty path, tag and expiry.
            if ((bool) old.getProperty (keys().isNewKey, false) == isNew)
                continue;

            thumbnails.setProperty (address, makeEntry (old.getProperty (keys().cachedFilePathKey, "").toString(),
                                                        old.getProperty (keys().etagKey, "").toString(),
                                                        old.getProperty (keys().expiresKey, "").toString(), isNew));
            changed = true;
        }
        // False when the marks already agreed, which makes modifyShared hand back void in place of
        // the document.
        return changed;
    });
}

// Compares with the copy in memory first, which spares the shared file when nothing differs.
// setNewStatus then compares again with what is on disk.
void PresetBrowserData::ThumbnailCacheJson::setNewStatusIfChanged (const juce::String& address, bool isNew)
{
    if ((bool) getEntry (address).getProperty (keys().isNewKey, false) != isNew)
        setNewStatus ({ address }, isNew);
}

bool PresetBrowserData::ThumbnailCacheJson::reloadIfChangedOnDisk()
{
    return shared.reloadIfChanged ([this] (SharedJsonFile::Status status, const juce::var& onDisk)
    {
        // A file that loads but has no version key is not taken for an index, and the copy in
        // memory stays.
        if (status == SharedJsonFile::loaded && onDisk.hasProperty (keys().versionKey))
        {
            const juce::ScopedWriteLock guard (lock);
            document.getRoot() = onDisk;
        }
    });
}

SharedJsonFile::Outcome PresetBrowserData::ThumbnailCacheJson::modifyShared (const std::function<bool (juce::DynamicObject&)>& change)
{
    // Another instance holding the lock past the time-out: nothing is written over its work.
    return shared.modifyWithOutcome ([&] (SharedJsonFile::Status status, const juce::var& onDisk) -> juce::var
    {
        if (status == SharedJsonFile::missing)
            return {};

        const juce::ScopedWriteLock guard (lock);
        // The disk version replaces the one in memory before the change is applied, so entries
        // written by other instances survive. When the file could not be used, the change is made
        // to the copy in memory.
        if (status == SharedJsonFile::loaded && onDisk.hasProperty (keys().versionKey))
            document.getRoot() = onDisk;

        auto* thumbnails = document.getRoot().getProperty (keys().thumbnailsKey, {}).getDynamicObject();
        if (thumbnails == nullptr || ! change (*thumbnails))
            return {};

        return document.getRoot();
    }, SharedJsonFile::OnLockTimeout::writeNothing);
}

//==============================================================================
PresetBrowserData::ThumbnailCacheJob::ThumbnailCacheJob (const juce::String& jobName, const juce::String& address,
                                                         const juce::Value& value, const juce::File& cache,
                                                         const juce::File& thumbnails, std::shared_ptr<ThumbnailCacheJson> json)
    : juce::ThreadPoolJob ("thumbnailCacher"),
      name (jobName), thumbnailUrl (address), cacheFolder (cache), thumbnailsFolder (thumbnails),
      cache (std::move (json))
{
    // Refers to the caller's value source, so that a path set by the job reaches the listeners of
    // the caller's Value.
    target.referTo (value);
}

juce::ThreadPoolJob::JobStatus PresetBrowserData::ThumbnailCacheJob::runJob()
{
    if (shouldExit())
        return jobNeedsRunningAgain;

    const auto file = fetchThumbnail (name, thumbnailUrl);

    // A job told to stop during the fetch hands over no path, even if a file was found.
    if (shouldExit())
        return jobNeedsRunningAgain;

    // The value's listeners belong to the message thread: the path is handed over there.
    juce::ReferenceCountedObjectPtr<juce::Value::ValueSource> source (&target.getValueSource());
    // The lambda holds its own reference to the value source, because the job may be deleted
    // before the message runs. A failed fetch arrives as an empty path.
    juce::MessageManager::callAsync ([source, path = file.getFullPathName()] { source->setValue (path); });
    return jobHasFinished;
}

juce::String PresetBrowserData::ThumbnailCacheJob::getRequestAddress (const juce::String& address)
{
    // Addresses with the media prefix are relative and get the base URL in front; others are
    // requested as they are.
    if (address.startsWith (mediaThumbnailPrefix))
        return vsweb::serviceAddresses().mediaBaseUrl + address;
    return address;
}

juce::File PresetBrowserData::ThumbnailCacheJob::getLocalFile (const juce::File& folder, const juce::String& address)
{
    // Named by the address, never by a text from the server: nothing can leave the folder and
    // two categories of one name keep two files.
    const auto location = address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto lastSegment = location.fromLastOccurrenceOf ("/", false, false);
    auto extension = lastSegment.contains (".") ? lastSegment.fromLastOccurrenceOf (".", false, false) : juce::String();

    // The extension comes from the last path segment without query or fragment:
    // "browser_thumbnails/pads.png?v=2" gives "png". One that is empty, longer than five
    // characters or not plain letters and digits is left out of the name.
    const bool usable = extension.length() >= 1 && extension.length() <= 5
                        && extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // The whole address is hashed, query included, so "?v=1" and "?v=2" are two files. The first
    // 32 hexadecimal digits are 128 bits of the digest.
    const auto hash = juce::SHA256 (address.toUTF8()).toHexString().substring (0, 32);
    return folder.getChildFile (usable ? hash + "." + extension : hash);
}

// Leads to one of three results: the existing file, a downloaded one or an empty File. With local
// browser media switched on, neither the index nor the network is used.
juce::File PresetBrowserData::ThumbnailCacheJob::fetchThumbnail (const juce::String&, const juce::String& address)
{
    if ((bool) SettingsStore::getInstance().getValue (settings_keys::local_browser_media))
    {
        // Each name of the address is one entry below "media": nothing outside it is named.
        return vardel::platform::descendantAt (cacheFolder.getChildFile ("media"), address.replace ("+", " "));
    }

    const auto requestAddress = getRequestAddress (address);
    if (requestAddress.upToFirstOccurrenceOf ("?", false, false).isEmpty())
        return juce::File::isAbsolutePath (address) && juce::File (address).existsAsFile() ? juce::File (address) : juce::File();

    const auto localFile = getLocalFile (thumbnailsFolder, address);
    if (! localFile.isAChildOf (thumbnailsFolder))
        return {};

    // Constructing the stream does not connect yet, so a fresh entry below returns without network
    // traffic.
    juce::WebInputStream stream (juce::URL (requestAddress), false);
    if (shouldExit())
        return {};

    const auto entry = cache->getEntry (address);
    // Both the file and its entry are needed: without the entry there is no tag or expiry to judge
    // the file by.
    if (localFile.existsAsFile() && ! entry.isVoid())
    {
        const auto cachedEtag = entry.getProperty (keys().etagKey, {}).toString();
        // An empty expiry parses to time zero, which is in the past and leads to revalidation.
        const auto expiry = juce::Time::fromISO8601 (entry.getProperty (keys().expiresKey, {}).toString());
        if (juce::Time::currentTimeMillis() < expiry.toMilliseconds())
            return localFile;

        // A failed revalidation keeps the file and its entry.
        if (! stream.connect (nullptr) || ! isSuccess (stream.getStatusCode()))
            return localFile;

        const auto headers = stream.getResponseHeaders();
        // The same tag means the same picture: the body is left unread and the entry is rewritten
        // with the new expiry. A different tag falls through to the download, which uses this open
        // connection.
        if (etagOf (headers).equalsIgnoreCase (cachedEtag))
        {
            if (! shouldExit())
                cache->setCache (address, localFile, etagOf (headers), header (headers, "expires"));
            return localFile;
        }
    }
    else if (! stream.connect (nullptr) || ! isSuccess (stream.getStatusCode()))
    {
        return {};
    }

    return download (stream, localFile);
}

juce::File PresetBrowserData::ThumbnailCacheJob::download (juce::WebInputStream& stream, const juce::File& localFile)
{
    // Only a whole 2xx body replaces the file, through a temporary file beside it.
    const auto hadFile = localFile.existsAsFile();
    // The old file is offered only if it was there at the start and still is.
    const auto keepOld = [&] { return hadFile && localFile.existsAsFile() ? localFile : juce::File(); };

    // Jobs of other categories may be making the folder at the same moment.
    localFile.getParentDirectory().createDirectory();
    if (! localFile.getParentDirectory().isDirectory())
        return keepOld();

    // The temporary file sits in the target's folder, so it can replace the target by a move. Its
    // destructor removes it on the early returns.
    juce::TemporaryFile temporary (localFile);
    juce::int64 received = 0;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk() || shouldExit())
            return keepOld();

        juce::HeapBlock<char> buffer (4096);
        for (;;)
        {
            if (shouldExit())
                return keepOld();

            const auto read = stream.read (buffer.get(), 4096);
            if (read < 0)
                return keepOld();
            if (read == 0)
                break;

            if (! out.write (buffer.get(), (size_t) read))
                return keepOld();
            received += read;
        }

        out.flush();
        if (out.getStatus().failed())
            return keepOld();
    }

    const auto expected = stream.getTotalLength();
    // A length of -1 means the server gave none, and the count is not compared. With 10000
    // announced and 8192 received, the old file stays.
    if (stream.isError() || (expected >= 0 && received != expected))
        return keepOld();

    const auto headers = stream.getResponseHeaders();
    if (shouldExit() || ! temporary.overwriteTargetFileWithTemporary())
        return keepOld();

    // The entry is written after the file is in place, so a failed download does not pair a new
    // tag with an old picture.
    cache->setCache (thumbnailUrl, localFile, etagOf (headers), header (headers, "expires"));
    return localFile;
}
