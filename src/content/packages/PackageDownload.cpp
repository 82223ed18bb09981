// Steps 3 to 5 of the install: the archive's size, the free space it needs, and the resumable
// download into the package caches.

#include "content/packages/PackageInstaller.h"
#include "core/BoundedJson.h"

#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "constants/ContentLibraryKeys.h"
#include "content/packages/ArchiveChecksum.h"
#include "platform/LocalService.h"
#include "web/SentryConfig.h"

#include <sys/stat.h>

namespace
{
    // Three attempts with a wait before the second and the third, so a failing connection costs at
    // most two waits of one second.
    constexpr int connectionAttempts = 3;
    constexpr int retryWaitMs = 1000;
    constexpr int transferChunkBytes = 4 * 1024 * 1024;
    constexpr int writeBufferBytes = 16384;
    constexpr int partialContentStatus = 206;
    constexpr int rangeNotSatisfiableStatus = 416;

    bool isWebAddress (const juce::String& url)
    {
        return url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://");
    }

    juce::String withoutQuery (const juce::String& url)
    {
        // Keeps the query's parameters out of the values recorded for error reports.
        return url.upToFirstOccurrenceOf ("?", false, false);
    }

    /** The total of a "Content-Range: bytes a-b/total" header, -1 when absent or unknown ("*"). */
    juce::int64 contentRangeTotal (const juce::StringPairArray& headers, juce::int64& rangeStart)
    {
        rangeStart = -1;
        for (int i = 0; i < headers.size(); ++i)
        {
            if (! headers.getAllKeys()[i].equalsIgnoreCase ("Content-Range"))
                continue;

            const auto value = headers.getAllValues()[i].trim();
            const auto range = value.fromFirstOccurrenceOf ("bytes", false, true).trim();
            rangeStart = range.upToFirstOccurrenceOf ("-", false, false).trim().getLargeIntValue();
            const auto total = range.fromLastOccurrenceOf ("/", false, false).trim();
            return total.isNotEmpty() && total.containsOnly ("0123456789") ? total.getLargeIntValue() : -1;
        }
        return -1;
    }

    juce::File nearestExistingFolder (juce::File folder)
    {
        // stat needs a path that exists, and the target folder may not have been created yet. The
        // root is its own parent, which ends the climb.
        while (folder != juce::File() && ! folder.isDirectory() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();
        return folder;
    }

    bool onSameVolume (const juce::File& a, const juce::File& b)
    {
        // A failed stat counts as different volumes, so checkDiskSpace then makes its extra check
        // rather than skipping it.
        struct stat first {}, second {};
        return ::stat (nearestExistingFolder (a).getFullPathName().toRawUTF8(), &first) == 0
            && ::stat (nearestExistingFolder (b).getFullPathName().toRawUTF8(), &second) == 0
            && first.st_dev == second.st_dev;
    }

    /** JUCE's curl stream reports a refused connection as connected, with no status. */
    bool connectStream (juce::WebInputStream& stream)
    {
        vardel::platform::LocalService::ensureAnswering();
        return stream.connect (nullptr) && stream.getStatusCode() > 0;
    }

    /** Adds the response headers to the values, each under its own name unless taken already. */
    void addHeaders (std::map<juce::String, juce::String>& values, const juce::StringPairArray& headers)
    {
        // emplace keeps an existing entry, so a response header cannot replace the "url" value,
        // and the first of several equal names wins.
        for (int i = 0; i < headers.size(); ++i)
            values.emplace (headers.getAllKeys()[i], headers.getAllValues()[i]);
    }
}

// Replaces the whole HTTP context, so nothing from an earlier request remains. The status is set
// last and wins over a header of the same name. Zero stands for no response.
void PackageInstaller::setHttpContext (int status, std::map<juce::String, juce::String> values)
{
    lastHttpStatus = status;
    auto& context = errorContexts["http_context"];
    context = std::move (values);
    context["status_code"] = juce::String (status);
}

void PackageInstaller::addHttpBreadcrumb (const juce::String& message, std::map<juce::String, juce::String> values, int status)
{
    values["status_code"] = juce::String (status);
    values["Package Name"] = info.name;
    addInstallBreadcrumb (sentryBreadcrumbHttp, message, values);
}

namespace
{
    /** A stream the stopping thread can cancel while this object holds it. */
    class PublishedStream
    {
    public:
        PublishedStream (std::mutex& lockToUse, juce::WebInputStream*& slotToUse, std::unique_ptr<juce::WebInputStream> s)
            : lock (lockToUse), slot (slotToUse), stream (std::move (s))
        {
            // The lock makes publishing and clearing the slot atomic for another thread that takes
            // the same lock before using the pointer.
            const std::lock_guard<std::mutex> guard (lock);
            slot = stream.get();
        }

        ~PublishedStream()
        {
            // The slot is cleared before the stream member is destroyed, so a thread holding the
            // lock sees either a live stream or null.
            const std::lock_guard<std::mutex> guard (lock);
            slot = nullptr;
        }

        juce::WebInputStream& operator*() const { return *stream; }
        juce::WebInputStream* operator->() const { return stream.get(); }

    private:
        std::mutex& lock;
        juce::WebInputStream*& slot;
        std::unique_ptr<juce::WebInputStream> stream;
    };
}

// Finds the archive's size for checkDiskSpace, which reads downloadSize and so has to run
// afterwards. A local package takes the size from its information; a remote one asks the server.
bool PackageInstaller::fetchDownloadSize()
{
    setState (CheckingDiskSpace);

    if (info.isLocal)
    {
        downloadSize = (std::uint64_t) juce::jmax ((juce::int64) 0, info.size.getLargeIntValue());
        return true;
    }

    std::map<juce::String, juce::String> values { { "url", withoutQuery (info.downloadUrl) } };

    if (! isWebAddress (info.downloadUrl))
    {
        setHttpContext (0, values);
        return false;
    }

    for (int attempt = 0; attempt < connectionAttempts && ! threadShouldExit(); ++attempt)
    {
        if (attempt > 0)
            wait (retryWaitMs);
        // Checked again because the wait may have ended through a stop request.
        if (threadShouldExit())
            break;

        PublishedStream stream (streamLock, currentStream,
                                std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (info.downloadUrl), false));
        // A stop requested before the stream was published found nothing to cancel, so the flag is
        // read once more before connecting.
        if (threadShouldExit() || ! connectStream (*stream))
            continue;

        const auto status = stream->getStatusCode();
        addHeaders (values, stream->getResponseHeaders());
        setHttpContext (status, values);
        addHttpBreadcrumb ("Check disk space required", values, status);

        // The length comes from the stream, never from the header map (which can lack a line).
        const auto length = stream->getTotalLength();
        // A server that answers without a length ends the check at once; only failed connections
        // are tried again.
        if (length < 0)
            return false;

        downloadSize = (std::uint64_t) length;
        return true;
    }

    // Reached when no attempt connected or the thread was told to stop.
    setHttpContext (0, values);
    return false;
}

bool PackageInstaller::checkDiskSpace()
{
    setState (CheckingDiskSpace);
    // Four times the archive's size must be free where the samples go: a 500 MB archive needs more
    // than 2 GB.
    requiredSpace = (float) (downloadSize * 4);

    const auto assetRoot = juce::File::isAbsolutePath (readSamplesPath()) ? juce::File (readSamplesPath()) : getProductDataFolder();
    if (! ((float) bytesFree (assetRoot) > requiredSpace))
        return false;

    // The archive and its unpacked files go to the package caches first.
    const auto caches = vardel::constants::contentLibraryKeys().packageCachesFolder();
    if (! info.isLocal && ! onSameVolume (caches, assetRoot))
    {
        const auto stored = (std::uint64_t) juce::jmax ((juce::int64) 0, getArchiveFileFor (slug).getSize());
        // The rest of the download plus one more archive size. With 1000 bytes to download and 400
        // stored, 600 + 1000 = 1600 must be exceeded. The comparison keeps the unsigned
        // subtraction from wrapping when more is stored than expected.
        const auto needed = (downloadSize > stored ? downloadSize - stored : 0) + downloadSize;
        if ((std::uint64_t) juce::jmax ((juce::int64) 0, bytesFree (caches)) <= needed)
            return false;
    }

    return true;
}

std::uint64_t PackageInstaller::readDownloadState() const
{
    if (downloadStateFile == juce::File() || ! downloadStateFile.existsAsFile())
        return 0;

    const auto parsed = parseBoundedJson (downloadStateFile.loadFileAsString());
    if (parsed.getDynamicObject() == nullptr)
        return 0;

    // A negative count is raised to zero before the unsigned conversion, which would otherwise
    // turn it into a huge number.
    return (std::uint64_t) juce::jmax ((juce::int64) 0, (juce::int64) parsed.getProperty ("bytesDownloaded", 0));
}

void PackageInstaller::writeDownloadState (std::uint64_t bytes)
{
    // Other properties already in the state file survive, as only the byte count is set.
    // Unreadable content is replaced by a new object.
    juce::var object = parseBoundedJson (downloadStateFile.loadFileAsString());
    if (object.getDynamicObject() == nullptr)
        object = new juce::DynamicObject();

    object.getDynamicObject()->setProperty ("bytesDownloaded", (juce::int64) bytes);
    downloadStateFile.getParentDirectory().createDirectory();
    replaceFileContent (downloadStateFile, juce::JSON::toString (object));
}

// Gets the archive into the caches, reusing what is there. The state file marks an unfinished
// archive: transferFrom writes it after an interrupted transfer and deletes it after a complete
// one. Stored bytes without a state file may therefore be the whole archive, which the checksum
// decides.
bool PackageInstaller::downloadPackage()
{
    if (info.isLocal)
        return true;

    // A slug that cannot name a file in the caches downloads nothing.
    archiveFile = getArchiveFileFor (slug);
    if (archiveFile == juce::File() || downloadStateFile == juce::File())
        return false;

    // The bytes on disk are what a transfer continues from; a state file that cannot be read
    // (nothing vouches for them then) starts the archive again.
    const bool stateUnreadable = downloadStateFile.existsAsFile()
                              && parseBoundedJson (downloadStateFile.loadFileAsString()).getDynamicObject() == nullptr;
    if (stateUnreadable)
        archiveFile.deleteFile();

    // A missing file has size zero, so a first download and a continued one take the same path.
    auto start = (std::uint64_t) juce::jmax ((juce::int64) 0, archiveFile.getSize());

    // An archive that arrived whole before the install stopped needs no transfer.
    if (start > 0 && ! downloadStateFile.existsAsFile())
        if (const auto stored = md5OfFile (archiveFile); stored.isNotEmpty() && stored.equalsIgnoreCase (info.checksum))
        {
            bytesDownloaded = start;
            downloadedDigest = stored;
            progress = 1.0;
            return true;
        }

    // If the stored file is as long as the server's but has another checksum, the range starts
    // past the end, is refused with 416, and leads to the restart below.
    auto result = transferFrom (start);

    // A refused range or a different total means the archive changed: once more, from the start.
    if (result == TransferResult::restart && ! threadShouldExit())
    {
        archiveFile.deleteFile();
        downloadStateFile.deleteFile();
        // One restart is enough, because transferFrom returns restart only for a start above zero.
        result = transferFrom (0);
    }

    return result == TransferResult::complete;
}

// Requests the bytes from start onwards, checks that the answer fits what is stored, then appends
// them while hashing. Restart tells the caller to drop the stored bytes, refused means no usable
// answer, and incomplete leaves the bytes and a state file to continue from.
PackageInstaller::TransferResult PackageInstaller::transferFrom (std::uint64_t start)
{
    bytesDownloaded = start;
    downloadedDigest.reset();

    std::map<juce::String, juce::String> values { { "Package Name", info.name }, { "url", withoutQuery (info.downloadUrl) } };
    std::unique_ptr<PublishedStream> stream;

    for (int attempt = 0; attempt < connectionAttempts && ! threadShouldExit(); ++attempt)
    {
        if (attempt > 0)
            wait (retryWaitMs);
        if (threadShouldExit())
            break;

        // A candidate that fails is destroyed at the end of its round, which clears the shared
        // slot before the next one is published.
        auto candidate = std::make_unique<PublishedStream> (
            streamLock, currentStream,
            std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (info.downloadUrl), false));
        (*candidate)->withExtraHeaders ("Range:bytes=" + juce::String ((juce::int64) start) + "-");

        if (! threadShouldExit() && connectStream (**candidate))
        {
            // Moving the pointer leaves the published object where it is, so the stream can still
            // be cancelled during the transfer.
            stream = std::move (candidate);
            break;
        }
    }

    const auto status = stream != nullptr ? (*stream)->getStatusCode() : 0;
    const auto headers = stream != nullptr ? (*stream)->getResponseHeaders() : juce::StringPairArray();
    addHeaders (values, headers);
    setHttpContext (status, values);
    addHttpBreadcrumb ("Initial fetch of download data", values, status);

    if (status == rangeNotSatisfiableStatus && start > 0)
        return TransferResult::restart;
    // Even a start of zero sends a range, so 206 is required throughout. A plain 200 would carry
    // the archive from its first byte, and writing that at start would corrupt the file.
    if (status != partialContentStatus)
        return TransferResult::refused;

    juce::int64 rangeStart = -1;
    const auto total = contentRangeTotal (headers, rangeStart);
    auto remaining = (*stream)->getTotalLength();
    // When the stream gives no length, the header's total fills in: a total of 5000 with 1000
    // stored leaves 4000.
    if (remaining < 0 && total >= 0)
        remaining = total - (juce::int64) start;

    // Only known values are compared. With 1000 stored, 4000 to come and a total of 6000, the sum
    // of 5000 disagrees and the stored bytes are given up.
    const bool disagrees = (rangeStart >= 0 && rangeStart != (juce::int64) start)
                        || (total >= 0 && remaining >= 0 && (juce::int64) start + remaining != total);
    if (disagrees)
        return start > 0 ? TransferResult::restart : TransferResult::refused;

    // -1 means the final size is unknown; progress then stays as it is until the end.
    const auto expectedTotal = remaining >= 0 ? (juce::int64) start + remaining : (juce::int64) -1;

    // The digest covers the bytes already stored, then every byte as it arrives.
    Md5Digest digest;
    {
        juce::FileInputStream stored (archiveFile);
        juce::HeapBlock<char> block (1 << 20);
        for (auto left = (juce::int64) start; stored.openedOk() && left > 0;)
        {
            // The cap keeps bytes beyond start out of the digest, since the file is cut at start
            // below.
            const auto read = stored.read (block.get(), (int) std::min<juce::int64> (left, 1 << 20));
            if (read <= 0)
                break;
            digest.update (block.get(), (size_t) read);
            left -= read;
        }
    }

    archiveFile.getParentDirectory().createDirectory();
    auto out = std::make_unique<juce::FileOutputStream> (archiveFile, writeBufferBytes);
    if (! out->openedOk())
        return TransferResult::incomplete;
    // JUCE opens an existing file at its end. Going back to start and truncating there makes the
    // first new byte follow exactly the bytes that were hashed.
    out->setPosition ((juce::int64) start);
    out->truncate();

    juce::HeapBlock<char> buffer (transferChunkBytes);
    setState (Downloading);

    bool complete = false, writeFailed = false;
    int lastRead = 0;
    auto left = remaining;

    while (! threadShouldExit())
    {
        // With a known length the last request asks for just what is left, so the loop ends at
        // zero without another read.
        const auto wanted = left >= 0 ? (int) std::min<juce::int64> (left, transferChunkBytes) : transferChunkBytes;
        lastRead = (*stream)->read (buffer.get(), wanted);
        if (lastRead <= 0)
            break;

        if (! out->write (buffer.get(), (size_t) lastRead))
        {
            writeFailed = true;
            break;
        }

        // Hashed and counted only after the write succeeded.
        digest.update (buffer.get(), (size_t) lastRead);
        bytesDownloaded += (std::uint64_t) lastRead;
        if (left >= 0)
            left -= lastRead;

        if (expectedTotal > 0)
            progress = (double) bytesDownloaded / (double) expectedTotal;

        if (left == 0)
        {
            complete = true;
            break;
        }
    }

    // Without a length, only a response that ended cleanly is the whole archive.
    if (! complete && remaining < 0 && lastRead == 0 && ! writeFailed && ! threadShouldExit() && ! (*stream)->isError())
        complete = true;

    // The stream buffers its writes, so a full disk may show only at the flush. The status is
    // therefore read after it and can still undo a complete transfer.
    out->flush();
    if (out->getStatus().failed())
        complete = false;
    out.reset();

    values["bytes_read"] = juce::String (lastRead);

    if (complete)
    {
        downloadStateFile.deleteFile();
        downloadedDigest = digest.finish();
        progress = 1.0;
    }
    else
    {
        // The size on disk is recorded rather than bytesDownloaded, because a failed write can
        // leave the two different.
        writeDownloadState ((std::uint64_t) juce::jmax ((juce::int64) 0, archiveFile.getSize()));
    }

    setHttpContext ((*stream)->getStatusCode(), values);
    addHttpBreadcrumb ("Finished downloading package data", values, (*stream)->getStatusCode());
    return complete ? TransferResult::complete : TransferResult::incomplete;
}
