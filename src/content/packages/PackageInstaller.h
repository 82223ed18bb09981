#pragma once

#include "content/packages/PackageManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

/** Installs one content package on a thread of its own, through twelve steps: write permissions,
    requirements, download size, disk space, resumable download, checksum, unpacking, manifest,
    contents, moving the files into the content folders, removing the cache and marking the new
    presets. It stops at the first step that fails and reports that step's failure state. */
class PackageInstaller : public juce::Thread, private juce::Thread::Listener
{
public:
    enum State
    {
        Idle = 0,
        NetworkError = 1,
        Downloading = 2,
        Decompressing = 3,
        CheckingPackageIntegrity = 4,
        CheckingRequirements = 5,
        CheckingDiskSpace = 6,
        CopyingData = 7,
        DeletingCachedData = 8,
        ParsingManifest = 9,
        CheckingPackageContents = 10,
        UpdatingBrowser = 11,
        FailedUpdatingBrowser = 12,
        FailedCheckingDiskSpace = 13,
        FailedDownloading = 14,
        FailedDecompressing = 15,
        FailedCheckingPackageIntegrity = 16,
        FailedCheckingRequirements = 17,
        FailedCopyingData = 18,
        FailedDeletingCachedData = 19,
        FailedParsingManifest = 20,
        FailedCheckingPackageContents = 21,
        FailedPermissionCheck = 22,
        Installed = 23
    };

    /** Told the names of the installed presets, on the message thread, so that they show as new. */
    using PresetsInstalled = std::function<void (const juce::StringArray& presetNames)>;
    /** Bytes free to this user on the volume of a folder. */
    using FreeSpaceQuery = std::function<juce::int64 (const juce::File& folder)>;

    /** A package of the web service's list. */
    PackageInstaller (juce::String slug, juce::var entry, PresetsInstalled presetsInstalled, PackageDirectories directories);
    /** A package from a local archive. */
    PackageInstaller (juce::File archive, PresetsInstalled presetsInstalled, PackageDirectories directories);

    /** Stops the thread: the transfer and any retry wait end at once; neither callback is called. */
    ~PackageInstaller() override;

    /** The install on the installer's thread; both callbacks are called on it. */
    std::function<void (std::unique_ptr<Package>)> onComplete;
    std::function<void (State)> onStateChanged;

    /** Re-reads the package information from a list entry (a fresh signed link). Before start only. */
    void readPackageInfo (const juce::var& entry, bool isLocal);

    /** For tests: where free space is asked (default: the file system). Before start only. */
    void setFreeSpaceQuery (FreeSpaceQuery query) { freeSpace = std::move (query); }

    static std::string getStateName (int state);

    State getState() const noexcept { return (State) state.load(); }
    double getProgress() const noexcept { return progress.load(); }
    bool isFinished() const noexcept { return finished.load(); }
    const juce::String& getSlug() const noexcept { return slug; }
    /** The package information; read on other threads once the installer has reported. */
    const PackageInfo& getInfo() const noexcept { return info; }
    std::uint64_t getDownloadSize() const noexcept { return downloadSize; }
    float getRequiredSpace() const noexcept { return requiredSpace; }
    int getLastHttpStatus() const noexcept { return lastHttpStatus.load(); }
    const juce::File& getArchiveFile() const noexcept { return archiveFile; }
    const juce::File& getDownloadStateFile() const noexcept { return downloadStateFile; }
    juce::String getExtractError() const;

    /** "<slug>.zip" in the package caches: one archive per package, whatever its link ends in. */
    static juce::File getArchiveFileFor (const juce::String& slug);
    static juce::File getDownloadStateFileFor (const juce::String& slug);

private:
    void run() override;
    void exitSignalSent() override;

    void installInternal();
    bool runInstallStep (const std::function<bool()>& step, State failureState);
    void setState (State newState) { state.exchange ((int) newState); }
    void reportInstallError (State failed);
    void clearErrorContext();

    bool checkWritePermissions();
    bool checkRequirements();
    bool fetchDownloadSize();
    bool checkDiskSpace();
    bool downloadPackage();
    bool checkPackageIntegrity();
    bool decompressPackage();
    bool parseManifest();
    bool checkPackageContents();
    bool copyPackageData();
    bool deleteCachedData();
    bool updateBrowserData();

    std::uint64_t readDownloadState() const;
    void writeDownloadState (std::uint64_t bytes);

    void setHttpContext (int status, std::map<juce::String, juce::String> values);
    void addInstallBreadcrumb (int type, const juce::String& message, const std::map<juce::String, juce::String>& data);
    /** An "http" breadcrumb of the values with the status and the package name put in. */
    void addHttpBreadcrumb (const juce::String& message, std::map<juce::String, juce::String> values, int status);
    void cancelTransfer();

    enum class TransferResult { complete, incomplete, refused, restart };
    TransferResult transferFrom (std::uint64_t start);

    juce::int64 bytesFree (const juce::File& folder) const;

    std::unique_ptr<PackageManifest> manifest;
    std::unique_ptr<Package> installedPackage;
    std::unique_ptr<Package> stagedPackage;
    juce::String installedManifestFile;
    const juce::String slug;
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> finished { false };
    juce::File archiveFile;
    juce::File extractFolder;
    PackageInfo info;
    std::uint64_t downloadSize = 0;
    float requiredSpace = 0.0f;
    std::uint64_t bytesDownloaded = 0;
    juce::File downloadStateFile;
    std::atomic<int> state { Idle };
    juce::String extractError;
    mutable std::mutex extractErrorLock;
    PresetsInstalled presetsInstalled;
    std::atomic<int> lastHttpStatus { 0 };
    PackageDirectories directories;
    FreeSpaceQuery freeSpace;

    /** The MD5 taken while the archive was written in this run, so that the check reads nothing again. */
    std::optional<juce::String> downloadedDigest;
    std::map<juce::String, std::map<juce::String, juce::String>> errorContexts;

    std::mutex streamLock;   // guards currentStream against the thread that stops the installer
    juce::WebInputStream* currentStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackageInstaller)
};
