/*
 * Owns the background side of the web client: a pool for jobs, a timer with its own worker for the
 * periodic refresh, and locked copies of the fetched lists. Work goes in through runAsync or
 * runInParallel, and results return to the message thread through callbacks that first check a
 * weak lifetime token. The shutdown flag stops new jobs and the token stops late callbacks, so the
 * destructor can take things down in a fixed order.
 */
#include "web/WebManager.h"

#include "core/DataFolders.h"
#include "web/AccountRequests.h"
#include "web/RepoCache.h"

namespace
{
    constexpr int baseIntervalMs = 900000;
    constexpr int shortestIntervalMs = 30000;
    constexpr int poolThreads = 4;
}

struct WebManager::Batch
{
    std::atomic<std::size_t> remaining { 0 };
    std::function<void()> onAllDone;
    std::weak_ptr<bool> lifetime;
};

WebManager::WebManager (juce::AudioProcessor& processorToUse)
    : processor (&processorToUse), pool (poolThreads)
{
    user = User::acquireInstance();
    repoCacheKey = RepoCache::loadKey();

    juce::Random random;
    random.setSeedRandomly();
    // Draws of 0 to 599 spread the period from 600000 to 1199000 ms, so that instances do not all
    // call the service in step.
    periodicIntervalMs = intervalForDraw (random.nextInt (600));

    periodicTimer.startTimer (periodicIntervalMs);
    periodicTimer.onThreadRun = [this] { runPeriodicJob(); };
}

WebManager::~WebManager()
{
    // The periodic job must not run against an object whose destruction has begun.
    periodicTimer.stopAndWait();

    // The order matters: refusing new jobs first means none can arrive once the pool is being
    // emptied. Queued jobs are dropped and running ones are waited for without limit, and only
    // then is the User that they may use released.
    setShuttingDown();
    pool.removeAllJobs (false, -1);
    sfxService.reset();
    User::releaseInstance();
    user = nullptr;
    lifetimeToken.reset();
}

int WebManager::intervalForDraw (int draw) noexcept
{
    return juce::jmax (shortestIntervalMs, baseIntervalMs + 1000 * (draw - 300));
}

//==============================================================================
bool WebManager::runAsync (std::function<void()> job)
{
    // The lock covers both the check and the addJob, so no job can slip into the pool after
    // setShuttingDown has returned.
    const juce::ScopedLock sl (shutdownLock);

    if (shuttingDown)
        return false;

    pool.addJob ([job = std::move (job)]
    {
        juce::Thread::setCurrentThreadName ("VS session");
        job();
    });
    return true;
}

void WebManager::runInParallel (std::vector<std::function<void()>> tasks, std::function<void()> onAllDone)
{
    if (tasks.empty())
        return;

    auto batch = std::make_shared<Batch>();
    // Set to the full count before the first task is queued; counting up inside the loop could let
    // a quick task reach zero early.
    batch->remaining = tasks.size();
    batch->onAllDone = std::move (onAllDone);
    batch->lifetime = lifetimeToken;

    for (auto& task : tasks)
    {
        runAsync ([batch, task = std::move (task)]
        {
            try
            {
                task();
            }
            catch (const vsweb::BadWebRequestException&)
            {
            }

            // The atomic decrement lets exactly one task see zero: three tasks leave 2, 1 and 0. A
            // task that was refused or dropped at shutdown is not counted off, so onAllDone is
            // then not called.
            if (--batch->remaining == 0)
            {
                juce::MessageManager::callAsync ([batch]
                {
                    if (! batch->lifetime.expired() && batch->onAllDone)
                        batch->onAllDone();
                });
            }
        });
    }
}

void WebManager::postToMessageThread (std::function<void()> function) const
{
    juce::MessageManager::callAsync ([lifetime = std::weak_ptr<bool> (lifetimeToken), function = std::move (function)]
    {
        // Checked when the callback runs, not when it is posted. The destructor runs on the
        // message thread too, so the object cannot go between this check and the call.
        if (! lifetime.expired())
            function();
    });
}

void WebManager::setShuttingDown()
{
    const juce::ScopedLock sl (shutdownLock);
    shuttingDown = true;
}

bool WebManager::isShuttingDown() const
{
    const juce::ScopedLock sl (shutdownLock);
    return shuttingDown;
}

//==============================================================================
juce::String WebManager::escapeFolderName (const juce::String& email)
{
    juce::String name;

    for (auto* byte = email.toRawUTF8(); *byte != 0; ++byte)
    {
        // Without the unsigned cast a UTF-8 byte above 127 could turn negative and print as eight
        // hex digits. As it is, "a.b@c" becomes "a%2Eb@c", and "%" itself becomes "%25", so an
        // escape cannot be confused with typed text.
        const auto c = (unsigned char) *byte;
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                       || c == '@' || c == '_' || c == '+' || c == '-';

        if (kept)
            name += juce::String::charToString ((juce::juce_wchar) c);
        else
            name += "%" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return name;
}

juce::File WebManager::getUserCacheFolder() const
{
    // The address is no path: escaped, it names exactly one folder below UserCaches.
    const auto email = user->getUserEmail();
    auto folder = getProductDataFolder().getChildFile ("UserCaches");

    // With no e-mail known, the folder is UserCaches/0.
    if (email.isNotEmpty())
        folder = folder.getChildFile (escapeFolderName (email));

    return folder.getChildFile ("0");
}

PresetBrowserProvider* WebManager::getPresetBrowserProvider()
{
    if (presetBrowserProvider == nullptr && makePresetBrowserProvider)
        presetBrowserProvider = makePresetBrowserProvider (*this);

    return presetBrowserProvider.get();
}

SFXService* WebManager::getSFXService()
{
    if (sfxService == nullptr && makeSFXService)
        sfxService = makeSFXService (*this);

    return sfxService.get();
}

//==============================================================================
// Deep copies: a juce::var array or object is shared by its copies, so handing one out would
// let another thread change what this object holds.
juce::var WebManager::getPackageList() const             { const juce::ScopedLock sl (dataLock); return packageList.clone(); }
// The copy is made before the lock is taken, so readers wait only for the move. The getters must
// clone inside the lock, because the held value could be replaced meanwhile.
void WebManager::setPackageList (const juce::var& list)  { auto copy = list.clone(); const juce::ScopedLock sl (dataLock); packageList = std::move (copy); }
juce::var WebManager::getPresets() const                 { const juce::ScopedLock sl (dataLock); return presets.clone(); }
void WebManager::setPresets (const juce::var& list)      { auto copy = list.clone(); const juce::ScopedLock sl (dataLock); presets = std::move (copy); }
juce::var WebManager::getPopups() const                  { const juce::ScopedLock sl (dataLock); return popup.clone(); }
void WebManager::setPopups (const juce::var& newPopup)   { auto copy = newPopup.clone(); const juce::ScopedLock sl (dataLock); popup = std::move (copy); }
juce::Time WebManager::getRepoCacheExpiry() const        { const juce::ScopedLock sl (dataLock); return repoCacheExpiry; }
void WebManager::setRepoCacheExpiry (juce::Time expiry)  { const juce::ScopedLock sl (dataLock); repoCacheExpiry = expiry; }

//==============================================================================
void WebManager::runPeriodicJob()
{
    try
    {
        // Both calls block on this worker thread. If the first throws, the key is not fetched in
        // this period either.
        fetchPackageList();
        fetchLanguageModelKey();
    }
    catch (const vsweb::BadWebRequestException&)
    {
        // A refresh that got no answer; the next period tries again.
    }
}

bool WebManager::holdsErrorReporting() const
{
    return isErrorReportingSetUp && isErrorReportingSetUp();
}

void WebManager::showMessage (const juce::String& text)
{
    // The listener list is built with a dummy lock, so this call, addListener and removeListener
    // all belong on the message thread.
    listeners.call ([&] (Listener& l) { l.showMessage (text); });
}
