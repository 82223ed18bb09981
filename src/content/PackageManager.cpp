/*
 * Installs content packages through a queue and keeps a registry of those installed. A slug from
 * the package list or a local zip archive becomes an installer with its own thread; when the
 * current one completes or fails, its callback starts the next. A completed package is registered,
 * the manifests are rescanned and the listeners are told. One mutex, lock, covers the installers,
 * the queue and the running state; registryLock covers the registry and its folders. Installer
 * callbacks run on worker threads, so they hold the manager weakly and hand listener calls and
 * references over to the message thread.
 */
#include "content/PackageManager.h"

#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/PresetFolders.h"
#include "core/SettingsStore.h"
#include "core/TextUtilities.h"
#include "constants/ContentLibraryKeys.h"
#include "web/PresetBrowserData.h"
#include "web/WebManager.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    constexpr int downloadedContentEvent = 16;

    /** Releases a strong reference on the message thread, so that no object's last owner is
        an installer thread that the object would wait for. */
    template <typename Object>
    void releaseOnMessageThread (std::shared_ptr<Object> object)
    {
        // The callback has no body: destroying its capture is what drops the reference, on the
        // thread that runs it.
        if (object != nullptr)
            juce::MessageManager::callAsync ([released = std::move (object)] {});
    }

    PackageManager::PackageSource sourceOf (WebManager& web)
    {
        // Both lambdas keep a reference to the web client, so it has to outlive whoever holds this
        // source.
        return { [&web] { return web.getPackageList(); },
                 [&web]
                 {
                     // The cached list holds the expired links: drop it, then ask the service.
                     const auto cache = web.getRepoCacheFile();
                     if (cache.existsAsFile())
                         cache.deleteFile();
                     web.setRepoCacheExpiry (juce::Time (0));
                     SettingsStore::getInstance().setValue (web.repoCacheExpiryKey, juce::var());
                     web.fetchPackageList();
                 } };
    }
}

// The first Expires parameter decides. For example, Expires=1700000000 is compared as
// 1700000000000 ms, and the link counts as expired from that moment on. A URL without a query,
// without the parameter or with an empty value returns false.
bool isPresignedUrlExpired (const juce::String& url)
{
    // The parameter named exactly "Expires" (a time); "X-Amz-Expires" is a duration.
    const auto query = url.fromFirstOccurrenceOf ("?", false, false);
    for (const auto& parameter : juce::StringArray::fromTokens (query, "&", ""))
    {
        if (! parameter.startsWith ("Expires="))
            continue;

        const auto value = parameter.fromFirstOccurrenceOf ("=", false, false);
        if (value.isEmpty())
            return false;

        // Only the leading digits count. A value that starts with none gives 0, which lies in the
        // past, so the link is taken as expired.
        const auto digits = value.initialSectionContainingOnly ("-0123456789");
        const auto seconds = digits.getLargeIntValue();
        return juce::Time::currentTimeMillis() >= seconds * 1000;
    }

    return false;
}

juce::File PackageManager::getDefaultRegistryFile()
{
    return getProductDataFolder().getChildFile (registryFileName);
}

PackageManager::PackageManager (WebManager& web, const juce::String& path, PackageDirectories folders)
    : PackageManager (sourceOf (web), path, std::move (folders))
{
    // Runs on the message thread, where the web client replaces its preset-browser data.
    markPresetsNew = [&web, alive = std::weak_ptr<int> (lifetime)] (const juce::StringArray& names)
    {
        // An installer may still hold this callback when the manager is gone, so the lifetime
        // token is checked before the web client is touched.
        if (alive.expired())
            return;

        if (const auto data = web.presetBrowserData)
        {
            // The file list is refreshed before the names are marked, so that presets found by
            // this scan are already in place.
            data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
            data->setPresetsNewStatus (names, true);
        }
    };
}

PackageManager::PackageManager (PackageSource sourceToUse, const juce::String& path, PackageDirectories folders,
                                PackageInstaller::PresetsInstalled markNew)
    : registryFile (getDefaultRegistryFile()),
      source (std::move (sourceToUse)),
      markPresetsNew (std::move (markNew)),
      registryPath (path)
{
    // A folder that can't be made is printed and construction goes on; if the first one fails, the
    // second is not tried.
    try
    {
        ensureDirectoryExists (vardel::constants::contentLibraryKeys().packageCachesFolder());
        ensureDirectoryExists (vardel::constants::contentLibraryKeys().downloadStatesFolder());
    }
    catch (const PackageManagerException& e)
    {
        printLine (e.what());
    }

    // With rescan off, construction does not walk the manifests here; that waits for a later
    // rescanManifests call.
    setDirectories (registryPath, std::move (folders), false);
}

PackageManager::~PackageManager()
{
    // Taken out under the lock, destroyed outside it: an installer's callback may be waiting for it.
    std::shared_ptr<PackageInstaller> current;
    std::deque<std::shared_ptr<PackageInstaller>> queue;
    juce::Array<std::shared_ptr<PackageInstaller>> all;
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = std::move (currentInstaller);
        queue.swap (installQueue);
        all.swapWith (installers);
    }
}

void PackageManager::ensureDirectoryExists (const juce::File& folder)
{
    if (folder.isDirectory())
        return;

    if (folder.createDirectory().failed() || ! folder.isDirectory())
        throw PackageManagerException ("Error: Failed to create " + folder.getFullPathName(),
                                       "On initialisation of PackageManager directories");
}

// An empty path falls back to the default registry file. An empty set of folders is filled with
// the product's own locations, while a set that is not empty is taken as it stands, without
// completing single entries.
void PackageManager::setDirectories (const juce::String& path, PackageDirectories folders, bool rescan)
{
    const auto file = path.isNotEmpty() ? juce::File (path) : registryFile;

    if (folders.isEmpty())
    {
        folders.factoryAssets = getFactoryAssetsFolder();
        folders.presets = getFactoryPresetFolder();
        folders.thumbnails = getFactoryPresetFolder().getChildFile ("Thumbnail Resources");
        folders.manifests = getProductDataFolder().getChildFile ("CPM_Manifests");
    }

    // The registry is built before the lock is taken, so readers don't wait for its construction.
    // It is then swapped in together with its folders; callers still using the previous registry
    // keep it alive through their shared pointer.
    auto created = std::make_shared<PackageRegistry> (file, folders, rescan);
    {
        const std::lock_guard<std::mutex> guard (registryLock);
        directories = std::move (folders);
        registry = std::move (created);
    }

    if (rescan)
        rescanManifests();
}

PackageDirectories PackageManager::getDirectories() const
{
    const std::lock_guard<std::mutex> guard (registryLock);
    return directories;
}

std::shared_ptr<PackageRegistry> PackageManager::getRegistry() const
{
    const std::lock_guard<std::mutex> guard (registryLock);
    return registry;
}

juce::File PackageManager::getRegistryFile() const
{
    const auto current = getRegistry();
    return current != nullptr ? current->getFile() : juce::File();
}

// Goes to whichever registry is current; without one the call does nothing.
void PackageManager::registerPackage (const PackageInfo& info, const juce::Array<PackageInfo>& dependencies)
{
    if (const auto current = getRegistry())
        current->registerPackage (info, dependencies);
}

void PackageManager::registerPackage (const Package& package, const std::vector<Package>& dependencies)
{
    if (const auto current = getRegistry())
        current->registerPackage (package, dependencies);
}

// Registers packages that have a manifest.json somewhere below the manifests folder but no
// registry entry yet. It also runs on an installer's thread after a completed install, so it works
// on its own copies of the registry pointer and the folders.
void PackageManager::rescanManifests()
{
    const auto current = getRegistry();
    if (current == nullptr)
        return;

    ++rescans;
    const auto folders = getDirectories();

    for (const auto& item : juce::RangedDirectoryIterator (folders.manifests, true, "manifest.json", juce::File::findFiles))
    {
        try
        {
            const PackageManifest manifest (item.getFile());
            // A known slug keeps its present entry, so repeated scans don't register it again or
            // replace its dependencies with the empty list passed below.
            if (current->hasPackage (manifest.slug))
                continue;

            current->registerPackage (Package (manifest, folders), {});
        }
        catch (const std::exception&)
        {
            // An unreadable manifest is skipped; the walk goes on.
        }
    }
}

bool PackageManager::isPackageInstalled (const juce::String& slug)
{
    const auto current = getRegistry();
    return current != nullptr && current->hasPackage (slug);
}

// Asks whether the installer's thread is running; one still waiting for its turn is found by
// isPackageQueued instead.
bool PackageManager::isPackageInstalling (const juce::String& slug)
{
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& installer : installers)
    {
        if (installer == nullptr)
            break;
        if (installer->getSlug() == slug && installer->isThreadRunning())
            return true;
    }
    return false;
}

bool PackageManager::isPackageQueued (const juce::String& slug)
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::any_of (installQueue.begin(), installQueue.end(),
                        [&slug] (const auto& installer) { return installer->getSlug() == slug; });
}

// Reading the progress of a finished installer also removes it from the list. The caller gets the
// final value once; unless a new installer for the slug is added, the next call returns 0.
double PackageManager::getInstallProgress (const juce::String& slug)
{
    std::shared_ptr<PackageInstaller> dropped;
    double progress = 0.0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (int i = 0; i < installers.size(); ++i)
        {
            const auto& installer = installers.getReference (i);
            if (installer == nullptr || installer->getSlug() != slug)
                continue;

            progress = installer->getProgress();
            if (installer->isFinished())
            {
                dropped = installer;
                installers.remove (i);
            }
            break;
        }
    }

    // A finished installer is released here, on the message thread, outside the lock.
    dropped.reset();
    return progress;
}

// Takes no lock itself: the caller must hold it, and the index is valid only until it is released.
int PackageManager::findInstallerIndex (const juce::String& slug) const
{
    for (int i = 0; i < installers.size(); ++i)
        if (installers.getReference (i) != nullptr && installers.getReference (i)->getSlug() == slug)
            return i;
    return -1;
}

// Asks the source anew at each call, so a reloaded list is seen at once. A missing slug gives a
// void value, which callers detect with isObject().
juce::var PackageManager::findListEntry (const juce::String& slug) const
{
    const auto list = source.getPackageList ? source.getPackageList() : juce::var();
    if (const auto* entries = list.getArray())
        for (const auto& entry : *entries)
            if (entry["slug"].toString() == slug)
                return entry;
    return {};
}

// The slug is checked before anything else is done with it. Without an entry in the package list
// there is nothing to build the installer from, and the request is dropped silently.
void PackageManager::installPackage (const juce::String& slug)
{
    if (! isSafeSlug (slug))
    {
        printLine ("Package install ignored: the slug \"" + slug + "\" is no plain folder name");
        return;
    }

    if (isPackageInstalled (slug) || isPackageInstalling (slug))
        return;

    const auto entry = findListEntry (slug);
    if (! entry.isObject())
        return;

    auto installer = std::make_shared<PackageInstaller> (slug, entry, markPresetsNew, getDirectories());
    enqueue (std::move (installer));
}

// Needs no entry in the package list: the slug comes from the archive's file name, so renaming the
// file changes which package the installed check looks for.
void PackageManager::installPackageFromFile (const juce::File& archive)
{
    const auto path = archive.getFullPathName();
    if (path.isEmpty() || archive.isDirectory() || ! path.endsWithIgnoreCase (".zip"))
        return;

    const auto slug = archiveBaseName (path);
    if (! isSafeSlug (slug))
    {
        printLine ("Package install ignored: the archive name \"" + slug + "\" is no plain folder name");
        return;
    }

    if (isPackageInstalled (slug) || isPackageInstalling (slug))
        return;

    enqueue (std::make_shared<PackageInstaller> (archive, markPresetsNew, getDirectories()));
}

// The callbacks are set before the installer enters the queue, since it may be started as soon as
// the lock is released.
void PackageManager::enqueue (std::shared_ptr<PackageInstaller> installer)
{
    setupPackageForInstall (installer);

    // Declared outside the locked block, so that if this is the last reference to the replaced
    // installer, its destructor runs without the lock.
    std::shared_ptr<PackageInstaller> replaced;
    bool start = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (const auto index = findInstallerIndex (installer->getSlug()); index >= 0)
        {
            replaced = installers.getReference (index);
            installers.remove (index);
        }

        installQueue.push_back (installer);
        installers.add (installer);
        // The queue holds at least the new installer here, so only a running install keeps this
        // false; in that case onInstallerFinished picks the new one up later.
        start = ! installing && ! installQueue.empty();
    }

    if (start)
        startNextInstall();
}

// The manager must be owned by a shared_ptr. Otherwise weak_from_this() yields an empty pointer,
// the callbacks return at once and the queue never moves past its first installer.
void PackageManager::setupPackageForInstall (const std::shared_ptr<PackageInstaller>& installer)
{
    // The callbacks run on the installer's own thread, so the installer outlives them; the
    // manager is held weakly and let go of on the message thread.
    const std::weak_ptr<PackageManager> weakManager = weak_from_this();
    auto* raw = installer.get();
    const std::weak_ptr<PackageInstaller> weakInstaller = installer;

    installer->onStateChanged = [weakManager, raw, weakInstaller] (PackageInstaller::State)
    {
        auto manager = weakManager.lock();
        if (manager == nullptr)
            return;

        // The queue moves on before the listeners hear of the failure, so one failed package
        // doesn't hold up those behind it.
        manager->onInstallerFinished (raw);

        juce::MessageManager::callAsync ([weakManager, weakInstaller]
        {
            if (const auto owner = weakManager.lock())
                owner->listeners.call ([&] (Listener& l) { l.packageInstallFailed (weakInstaller); });
        });

        releaseOnMessageThread (std::move (manager));
    };

    installer->onComplete = [weakManager, raw, weakInstaller] (std::unique_ptr<Package> package)
    {
        auto manager = weakManager.lock();
        if (manager == nullptr)
            return;

        // The next install may already be running while this package is being registered below.
        manager->onInstallerFinished (raw);

        if (package != nullptr)
            manager->registerPackage (*package, {});
        // Runs even when no package was handed over, so a manifest left on disk can still bring
        // the package into the registry.
        manager->rescanManifests();

        juce::MessageManager::callAsync ([weakManager, weakInstaller]
        {
            if (const auto owner = weakManager.lock())
                owner->listeners.call ([&] (Listener& l) { l.packageInstalled (weakInstaller); });
        });

        // The name is copied now, on the installer's thread, because the raw pointer may be
        // dangling by the time the message is handled.
        if (package != nullptr)
            juce::MessageManager::callAsync ([name = raw->getInfo().name]
            {
                juce::StringPairArray properties;
                properties.set ("Content Name", name);
                logAnalyticsEvent (downloadedContentEvent, properties);
            });

        releaseOnMessageThread (std::move (manager));
    };
}

// Ends the current installer's turn and starts the next one, if there is one.
void PackageManager::onInstallerFinished (const PackageInstaller* installer)
{
    std::shared_ptr<PackageInstaller> finished;
    bool next = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Only the current installer may advance the queue. A second report from the same one
        // finds the pointer cleared or already set to its successor and is ignored, so no turn is
        // skipped.
        if (currentInstaller.get() != installer)
            return;

        finished = std::move (currentInstaller);
        installing = false;
        next = ! installQueue.empty();
    }

    // This runs on the finished installer's own thread: its reference goes to the message thread.
    releaseOnMessageThread (std::move (finished));

    if (next)
        startNextInstall();
}

// Called from enqueue when nothing is running, and from the thread of an installer that has just
// finished.
void PackageManager::startNextInstall()
{
    std::shared_ptr<PackageInstaller> next;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (installQueue.empty())
        {
            installing = false;
            return;
        }

        next = installQueue.front();
        installQueue.pop_front();
        // Set before the thread starts, because onInstallerFinished compares against it; an
        // installer that ended very quickly would otherwise be ignored and the queue would stall.
        currentInstaller = next;
        installing = true;
    }

    // A link can run out while its installer waits in the queue, so it is checked only now, just
    // before the start.
    if (isPresignedUrlExpired (next->getInfo().downloadUrl))
    {
        if (source.reloadPackageList)
            source.reloadPackageList();

        // If the slug is no longer listed, the installer keeps its old details and is started all
        // the same.
        if (const auto entry = findListEntry (next->getSlug()); entry.isObject())
            next->readPackageInfo (entry, false);
    }

    next->startThread();
    // The new thread may finish before this line, and this may itself be an installer's thread, so
    // the local reference is not simply dropped here.
    releaseOnMessageThread (std::move (next));
}

juce::String PackageManager::getPackageName (const juce::String& slug) const
{
    const auto entry = findListEntry (slug);
    return entry.isObject() ? entry["name"].toString() : juce::String();
}

// A no-break space is the bytes C2 A0 in UTF-8; read one byte per character, it shows up as U+00C2
// followed by U+00A0. Turning the second into a space and removing the first makes such a text
// read "120 MB". An unlisted slug gives an empty string.
juce::String PackageManager::getPackageSize (const juce::String& slug) const
{
    const auto entry = findListEntry (slug);
    if (! entry.isObject())
        return {};

    return entry["pkg_size"].toString()
        .replaceCharacter ((juce::juce_wchar) 0x00a0, ' ')
        .removeCharacters (juce::String::charToString ((juce::juce_wchar) 0x00c2))
        .trim();
}

// The listeners are called on the message thread and the list has no lock here, so add and remove
// them on that thread too.
void PackageManager::addListener (Listener* listener)
{
    listeners.add (listener);
}

void PackageManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
