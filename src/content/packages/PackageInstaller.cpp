/*
 * Runs the install of a content package as a fixed sequence of steps on the installer's own
 * thread. installInternal() walks a table that pairs each step with its failure state;
 * runInstallStep() runs one and, on failure, stores the state, calls onStateChanged, sends an
 * error report and signals the exit. Success ends in the Installed state and hands the package to
 * onComplete. Other threads stop the install through the exit signal, which exitSignalSent() turns
 * into a cancelled transfer and a woken wait. State, progress and the finished flag are atomics,
 * so they can be polled meanwhile.
 */
#include "content/packages/PackageInstaller.h"

#include "core/TextUtilities.h"
#include "constants/BuildIdentity.h"
#include "constants/ContentLibraryKeys.h"
#include "content/packages/ArchiveChecksum.h"
#include "core/ErrorReport.h"
#include "platform/ChildFiles.h"
#include "web/SentryConfig.h"

#include <cstdio>
#include <mutex>

namespace
{
    constexpr const char* installStateTag = "package.install_state";
    constexpr const char* httpStatusTag = "package.http_status";
    constexpr const char* breadcrumbCategory = "Package Install";

    /** Version texts compare as integers: the dots removed, the leading number taken. */
    juce::int64 versionNumber (const juce::String& version)
    {
        // "1.4.2" gives 142, and so does "1.4.2-beta", as reading stops at the first character
        // that is no digit. An empty text gives 0, which checkRequirements() takes as no bound.
        return version.removeCharacters (".").trimStart().getLargeIntValue();
    }

    // Changes permissions as a side effect: first on the folder, then on its parent as a last
    // resort. Access is asked again after each change, so the results of setReadOnly() can be
    // ignored. Neither call is recursive, so the files inside keep their flags.
    bool hasWriteAccessAfterClearingReadOnly (const juce::File& folder)
    {
        if (folder.hasWriteAccess())
            return true;

        folder.setReadOnly (false);
        if (folder.hasWriteAccess())
            return true;

        folder.getParentDirectory().setReadOnly (false);
        return folder.hasWriteAccess();
    }

    // runInstallStep() reports the failed state as well, so a permission failure makes two
    // reports; this one tells which kind it was.
    void capturePermissionFailure (const char* message)
    {
        ErrorReport::capture (ErrorReport::Level::error, "package.permissionCheck", message);
    }
}

// The Thread base reads the name before slug takes it by move, and slug is declared before
// downloadStateFile, so the path is built from a filled slug. archiveFile stays empty here.
PackageInstaller::PackageInstaller (juce::String slugToInstall, juce::var entry, PresetsInstalled presets, PackageDirectories folders)
    : juce::Thread (slugToInstall),
      slug (std::move (slugToInstall)),
      downloadStateFile (getDownloadStateFileFor (slug)),
      presetsInstalled (std::move (presets)),
      directories (std::move (folders))
{
    // Needed for signalThreadShouldExit() to reach exitSignalSent().
    addListener (this);
    ::readPackageInfo (info, entry, false);
}

// Depends on the member order in the header: slug is read from the archive before archiveFile
// moves it, and info is built from archiveFile after that. downloadStateFile stays empty for a
// local archive.
PackageInstaller::PackageInstaller (juce::File archive, PresetsInstalled presets, PackageDirectories folders)
    : juce::Thread (archiveBaseName (archive.getFullPathName())),
      slug (archiveBaseName (archive.getFullPathName())),
      archiveFile (std::move (archive)),
      info (makeLocalPackageInfo (archiveFile)),
      presetsInstalled (std::move (presets)),
      directories (std::move (folders))
{
    addListener (this);
}

PackageInstaller::~PackageInstaller()
{
    // No thread is killed: the exit signal cancels the transfer and wakes the retry wait,
    // so the thread ends within a read or a connection attempt.
    signalThreadShouldExit();

    // An installer released on its own thread could never see that thread end; its owners
    // release it on the message thread instead.
    jassert (getThreadId() != juce::Thread::getCurrentThreadId());
    // Waits without a time limit, so no member is destroyed while run() may still use it.
    if (getThreadId() != juce::Thread::getCurrentThreadId())
        waitForThreadToExit (-1);

    removeListener (this);
}

void PackageInstaller::readPackageInfo (const juce::var& entry, bool isLocal)
{
    ::readPackageInfo (info, entry, isLocal);
}

juce::File PackageInstaller::getArchiveFileFor (const juce::String& packageSlug)
{
    return vardel::platform::childNamed (vardel::constants::contentLibraryKeys().packageCachesFolder(), packageSlug + ".zip");
}

juce::File PackageInstaller::getDownloadStateFileFor (const juce::String& packageSlug)
{
    return vardel::platform::childNamed (vardel::constants::contentLibraryKeys().downloadStatesFolder(), packageSlug + "_state.json");
}

juce::String PackageInstaller::getExtractError() const
{
    const std::lock_guard<std::mutex> guard (extractErrorLock);
    return extractError;
}

// Names only the failure states; another value, such as Idle or Installed, gives "UnknownState".
// The name becomes both the message and the state tag of an error report.
std::string PackageInstaller::getStateName (int value)
{
    switch (value)
    {
        case NetworkError:                   return "NetworkError";
        case FailedUpdatingBrowser:          return "FailedUpdatingBrowser";
        case FailedCheckingDiskSpace:        return "FailedCheckingDiskSpace";
        case FailedDownloading:              return "FailedDownloading";
        case FailedDecompressing:            return "FailedDecompressing";
        case FailedCheckingPackageIntegrity: return "FailedCheckingPackageIntegrity";
        case FailedCheckingRequirements:     return "FailedCheckingRequirements";
        case FailedCopyingData:              return "FailedCopyingData";
        case FailedDeletingCachedData:       return "FailedDeletingCachedData";
        case FailedParsingManifest:          return "FailedParsingManifest";
        case FailedCheckingPackageContents:  return "FailedCheckingPackageContents";
        case FailedPermissionCheck:          return "FailedPermissionCheck";
        default:                             return "UnknownState";
    }
}

void PackageInstaller::run()
{
    if (! threadShouldExit())
        installInternal();
}

// Called inside signalThreadShouldExit(), on whichever thread calls that, the installer's own
// included. streamLock must therefore not be held when signalling: cancelTransfer() takes it, and
// the mutex is not recursive.
void PackageInstaller::exitSignalSent()
{
    finished = true;
    cancelTransfer();
    notify();
}

void PackageInstaller::cancelTransfer()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    if (currentStream != nullptr)
        currentStream->cancel();
}

void PackageInstaller::installInternal()
{
    printLine ("Package install started: " + slug + " " + info.version);
    progress = 0.0;
    finished = false;

    // A signal that came before the flag was cleared still counts.
    if (threadShouldExit())
        finished = true;

    const std::pair<bool (PackageInstaller::*)(), State> steps[] = {
        { &PackageInstaller::checkWritePermissions, FailedPermissionCheck },
        { &PackageInstaller::checkRequirements,     FailedCheckingRequirements },
        { &PackageInstaller::fetchDownloadSize,     NetworkError },
        { &PackageInstaller::checkDiskSpace,        FailedCheckingDiskSpace },
        { &PackageInstaller::downloadPackage,       FailedDownloading },
        { &PackageInstaller::checkPackageIntegrity, FailedCheckingPackageIntegrity },
        { &PackageInstaller::decompressPackage,     FailedDecompressing },
        { &PackageInstaller::parseManifest,         FailedParsingManifest },
        { &PackageInstaller::checkPackageContents,  FailedCheckingPackageContents },
        { &PackageInstaller::copyPackageData,       FailedCopyingData },
        { &PackageInstaller::deleteCachedData,      FailedDeletingCachedData },
        { &PackageInstaller::updateBrowserData,     FailedUpdatingBrowser },
    };

    for (const auto& [step, failureState] : steps)
    {
        if (step == &PackageInstaller::checkPackageIntegrity)
            setState (CheckingPackageIntegrity);

        // True means stop, for a failure and for an exit signal alike. The copy "step = step" is
        // needed because lambdas before C++20 cannot capture a structured binding directly.
        if (runInstallStep ([this, step = step] { return (this->*step)(); }, failureState))
            return;
    }

    setState (Installed);
    printLine ("Package Installed: " + info.name + " " + info.version);
    clearErrorContext();

    // Ownership of the package passes to the receiver. The callback must not destroy the
    // installer, whose members are still used below.
    if (onComplete)
        onComplete (std::move (installedPackage));

    // This also turns finished to true, by way of exitSignalSent(), once the callback has
    // returned.
    signalThreadShouldExit();
}

bool PackageInstaller::runInstallStep (const std::function<bool()>& step, State failureState)
{
    if (threadShouldExit())
        return true;

    const bool succeeded = step();

    // A signal during the step outweighs its result: even a successful step leaves the failure
    // state, but nothing is reported and onStateChanged is not called.
    if (threadShouldExit())
    {
        setState (failureState);
        return true;
    }

    if (succeeded)
        return false;

    setState (failureState);
    if (onStateChanged)
        onStateChanged (failureState);
    reportInstallError (failureState);
    signalThreadShouldExit();
    return true;
}

void PackageInstaller::reportInstallError (State failed)
{
    const auto name = juce::String (getStateName (failed));

    ErrorReport report;
    report.level = ErrorReport::Level::error;
    report.logger = "package.executeInstallStep";
    report.message = name;
    report.contexts = errorContexts;
    report.contexts["package_info"] = { { "package_name", info.name }, { "package_slug", info.slug } };

    {
        // The tags are process-wide: one installer at a time sets, sends and removes them.
        static std::mutex tagLock;
        const std::lock_guard<std::mutex> guard (tagLock);
        setSentryTag (installStateTag, name);
        setSentryTag (httpStatusTag, juce::String (lastHttpStatus.load()));
        // Sent before clearErrorContext(), which takes the tags off again.
        ErrorReport::capture (std::move (report));
        clearErrorContext();
    }
}

void PackageInstaller::clearErrorContext()
{
    for (const auto* name : { "package_info", "http_context", "checksum_context" })
        errorContexts.erase (name);

    removeSentryTag (installStateTag);
    removeSentryTag (httpStatusTag);
}

void PackageInstaller::addInstallBreadcrumb (int type, const juce::String& message,
                                             const std::map<juce::String, juce::String>& data)
{
    // A StringPairArray ignores case in its keys by default, so two keys that differ only in case
    // would become one.
    juce::StringPairArray pairs;
    for (const auto& [key, value] : data)
        pairs.set (key, value);

    addSentryBreadcrumb (type, breadcrumbCategory, message, pairs);
}

juce::int64 PackageInstaller::bytesFree (const juce::File& folder) const
{
    if (freeSpace)
        return freeSpace (folder);

    // The folder may not exist yet: ask about the nearest one that does.
    auto existing = folder;
    // With only /data present, /data/a/b goes up by way of /data/a to /data. A root is its own
    // parent, which ends the walk when nothing exists; the result is then 0 bytes.
    while (existing != juce::File() && ! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    return existing.isDirectory() ? existing.getBytesFreeOnVolume() : 0;
}

// Makes missing folders as it goes and stops at the first that cannot be made or written to.
// Folders made and flags cleared before a failure stay that way.
bool PackageInstaller::checkWritePermissions()
{
    const auto& keys = vardel::constants::contentLibraryKeys();
    const juce::File folders[] = { keys.packageCachesFolder(), keys.downloadStatesFolder(), directories.presets,
                                   directories.factoryAssets, directories.thumbnails, directories.manifests };

    for (const auto& folder : folders)
    {
        if (folder.isDirectory())
        {
            if (! hasWriteAccessAfterClearingReadOnly (folder))
            {
                capturePermissionFailure ("No write access to directory");
                return false;
            }
            continue;
        }

        if (folder != juce::File() && folder.createDirectory().wasOk() && folder.isDirectory())
            continue;

        const auto parent = folder.getParentDirectory();
        if (folder == juce::File() || ! parent.isDirectory())
        {
            capturePermissionFailure ("Cannot create directory");
            return false;
        }

        // A read-only parent is the one cause that is tried to be cured, with a single further
        // attempt.
        parent.setReadOnly (false);
        if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        {
            capturePermissionFailure ("Cannot create directory");
            return false;
        }
    }

    return true;
}

bool PackageInstaller::checkRequirements()
{
    setState (CheckingRequirements);

    const auto maximum = versionNumber (info.maximumVersion);
    const auto minimum = versionNumber (info.minimumVersion);
    const auto& programVersion = vardel::constants::buildIdentity().versionNumber;
    const auto program = versionNumber (programVersion);

    addInstallBreadcrumb (sentryBreadcrumbInfo, "Checking package requirements",
                          { { "Package Name", info.name }, { "Minimum Version", info.minimumVersion },
                            { "Maximum version", info.maximumVersion }, { "Plugin Version", programVersion } });

    // A missing bound becomes the program's own number, which then passes on that side: minimum
    // "1.2.0", no maximum and program "1.3.1" give 120 <= 131 <= 131. Both bounds are inclusive.
    const auto upper = maximum != 0 ? maximum : program;
    const auto lower = minimum != 0 ? minimum : program;
    return lower <= program && program <= upper;
}
