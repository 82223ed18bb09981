#pragma once

#include "content/packages/PackageInstaller.h"
#include "content/packages/PackageRegistry.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <mutex>

class WebManager;

/** Thrown when the manager's working folders cannot be made. */
class PackageManagerException : public std::runtime_error
{
public:
    PackageManagerException (const juce::String& message, juce::String contextText)
        : std::runtime_error (message.toStdString()), context (std::move (contextText)) {}

    juce::String context;
};

/** The content packages of one processor: the registry of installed ones, their four content
    folders, and the installers, run one at a time in request order. Listeners hear of each
    outcome on the message thread. Create it with std::make_shared: callbacks and posted
    messages hold it weakly. */
class PackageManager : public std::enable_shared_from_this<PackageManager>
{
public:
    /** Told on the message thread; the installer may be gone by then. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void packageInstalled (std::weak_ptr<PackageInstaller> installer) = 0;
        virtual void packageInstallFailed (std::weak_ptr<PackageInstaller> installer) = 0;
    };

    /** Where the package list comes from: the current list (an array of entries, any thread)
        and its reload after a signed link expired (called on an installer's thread). */
    struct PackageSource
    {
        std::function<juce::var()> getPackageList;
        std::function<void()> reloadPackageList;
    };

    static constexpr const char* registryFileName = "registry.json";

    /** The web client's package list, and its preset-browser data told of installed presets;
        the processor passes an empty path and four empty folders. */
    PackageManager (WebManager& web, const juce::String& registryPath, PackageDirectories directories);
    PackageManager (PackageSource source, const juce::String& registryPath, PackageDirectories directories,
                    PackageInstaller::PresetsInstalled markPresetsNew = {});
    /** Stops every installer (none is killed: each ends its transfer or wait at once). */
    ~PackageManager();

    /** A registry file (empty: registry.json in the product data folder) and four folders (all
        empty: the defaults); a new registry, which with rescan validates itself. */
    void setDirectories (const juce::String& registryPath, PackageDirectories directories, bool rescan);

    void registerPackage (const PackageInfo& info, const juce::Array<PackageInfo>& dependencies);
    void registerPackage (const Package& package, const std::vector<Package>& dependencies);

    bool isPackageInstalled (const juce::String& slug);
    bool isPackageInstalling (const juce::String& slug);
    bool isPackageQueued (const juce::String& slug);
    /** Download progress 0..1; a finished installer answers once and is then dropped. */
    double getInstallProgress (const juce::String& slug);

    /** Queues the install of a package of the list; ignored (and logged) for a slug that is no plain folder name. */
    void installPackage (const juce::String& slug);
    /** Queues the install of a local ".zip" archive. */
    void installPackageFromFile (const juce::File& archive);

    juce::String getPackageName (const juce::String& slug) const;
    juce::String getPackageSize (const juce::String& slug) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    PackageDirectories getDirectories() const;
    const juce::String& getRegistryPath() const noexcept { return registryPath; }
    juce::File getRegistryFile() const;
    std::shared_ptr<PackageRegistry> getRegistry() const;
    /** How many times the manifests folder was scanned for packages missing from the registry. */
    int getRescanCount() const noexcept { return rescans.load(); }

    static juce::File getDefaultRegistryFile();

private:
    void setupPackageForInstall (const std::shared_ptr<PackageInstaller>& installer);
    void enqueue (std::shared_ptr<PackageInstaller> installer);
    void startNextInstall();
    void onInstallerFinished (const PackageInstaller* installer);
    void rescanManifests();
    int findInstallerIndex (const juce::String& slug) const;
    juce::var findListEntry (const juce::String& slug) const;
    static void ensureDirectoryExists (const juce::File& folder);

    const juce::File registryFile;
    PackageSource source;
    PackageInstaller::PresetsInstalled markPresetsNew;
    juce::String registryPath;

    mutable std::mutex registryLock;   // registry and directories
    std::shared_ptr<PackageRegistry> registry;
    PackageDirectories directories;

    mutable std::mutex lock;           // installers, installQueue, currentInstaller, installing
    juce::Array<std::shared_ptr<PackageInstaller>> installers;
    std::deque<std::shared_ptr<PackageInstaller>> installQueue;
    std::shared_ptr<PackageInstaller> currentInstaller;
    bool installing = false;

    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;
    std::atomic<int> rescans { 0 };
    // Expires with the manager, so that a message posted by an installer finds the web client gone.
    const std::shared_ptr<int> lifetime = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE (PackageManager)
};

/** True when the link's "Expires" parameter (seconds since 1970) has been reached. */
bool isPresignedUrlExpired (const juce::String& url);
