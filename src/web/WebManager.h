#pragma once

#include "core/SettingsKeys.h"
#include "web/ThreadedTimer.h"
#include "web/User.h"
#include "web/WebRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PresetBrowserData;
class SFXService;
class WebManager;

/** What WebManager::refreshTokens did (there is no 4). */
namespace RefreshOutcome
{
    enum : int
    {
        Refreshed = 1,          ///< new tokens stored
        AlreadyRefreshed = 2,   ///< another thread stored a new access token meanwhile
        Rejected = 3,           ///< no refresh token, or the service did not give both tokens
        Busy = 5                ///< not forced, and another thread or process is refreshing
    };
}

/** The text of a member of a JSON-object answer; empty for a failed request, another body or
    a missing member. */
juce::String readResponseString (const vsweb::APIResponse& response, const juce::String& name);

/** The "preset_browser" of a preset answer, with the answer's "synonyms" copied in; void for
    a failed request or a body that is not JSON. */
juce::var parsePresetsResponse (const vsweb::APIResponse& response);

/** What the editor's preset-browser page functions work on (editor/browser/). */
class PresetBrowserProvider;

/** The one client of the product's web service, held by value by each product processor:
    the shared User, a four-thread pool for background work, a periodic refresh on a threaded
    timer, the listener list and the lifetime token that drops results posted after its end. */
class WebManager
{
public:
    /** Calls on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A status or failure text for the login window. */
        virtual void showMessage (const juce::String& text) = 0;
        virtual void signInCompleted() = 0;
        virtual void signInStarted() = 0;
    };

    /** Message thread; sends no request. */
    explicit WebManager (juce::AudioProcessor& processor);
    /** Message thread: stops the periodic job and waits for it, refuses further jobs and waits
        for the running ones. */
    ~WebManager();

    /** Queues the job on the pool; false (and the job destroyed uncalled) once shutting down. */
    bool runAsync (std::function<void()> job);

    /** Runs the tasks together on the pool and calls onAllDone once on the message thread after
        the last has ended, while this object lives; never for an empty list. A task's
        vsweb::BadWebRequestException counts as its end. */
    void runInParallel (std::vector<std::function<void()>> tasks, std::function<void()> onAllDone);

    /** Calls the function on the message thread unless this object has gone by then. */
    void postToMessageThread (std::function<void()> function) const;

    /** UserCaches/<e-mail, escaped to one folder name>/0 in the product data folder; not
        created. Any thread. */
    juce::File getUserCacheFolder() const;
    /** The folder name of an e-mail address: bytes but letters, digits and "@_+-" as %XX. */
    static juce::String escapeFolderName (const juce::String& email);

    /** Message thread; created on first use by the makers below, kept until this object
        goes; null while its maker is not bound. */
    PresetBrowserProvider* getPresetBrowserProvider();
    SFXService* getSFXService();

    /** The makers of the two services above, which live in the folders above this one (the
        provider reads the product processor; the sound-effects service is the content
        library's): the product binds them before their first use. */
    std::function<std::shared_ptr<PresetBrowserProvider> (WebManager&)> makePresetBrowserProvider;
    std::function<std::shared_ptr<SFXService> (WebManager&)> makeSFXService;
    /** Whether the product set up error reporting; the account's e-mail becomes the
        error-reporting user only then. Bound by the product; unbound: no. */
    std::function<bool()> isErrorReportingSetUp;

    User* getUser() const noexcept { return user; }
    int getPeriodicIntervalMs() const noexcept { return periodicIntervalMs; }
    /** The interval from a draw of 0..599: 900000 ms shifted by draw - 300 s, at least 30 s. */
    static int intervalForDraw (int draw) noexcept;

    /** Deep copies, under one lock: written by background work, read anywhere. */
    juce::var getPackageList() const;
    void setPackageList (const juce::var& list);
    juce::var getPresets() const;
    void setPresets (const juce::var& list);
    juce::var getPopups() const;
    void setPopups (const juce::var& popup);
    juce::Time getRepoCacheExpiry() const;
    void setRepoCacheExpiry (juce::Time expiry);

    /** Under the shutdown lock: afterwards runAsync refuses every job. */
    void setShuttingDown();
    bool isShuttingDown() const;
    juce::ThreadPool& getThreadPool() noexcept { return pool; }

    //==============================================================================
    // Account session (WebManagerSession.cpp)

    enum class SessionFetch { AfterSignIn = 0, Warmup = 1 };

    /** Exchanges the refresh token for new tokens, one refresh per process and across processes
        at a time; a RefreshOutcome value. Throws vsweb::BadWebRequestException when the request
        got no answer. serverDetail (may be null) receives the service's "detail" of a refusal. */
    int refreshTokens (juce::String* serverDetail, bool force);

    /** Loads the account record into User unless the account changed meanwhile. Pool threads. */
    void getUserData();

    /** Runs the account record (after a sign-in), package list, preset list and key together;
        only the newest fetch applies its results, on the message thread; onDone is called
        there in every case while this object lives. */
    void fetchSessionData (SessionFetch kind, std::function<void()> onDone);

    /** Loads the language-model key into User (an empty key when refused); a 401 forces one
        refresh and one retry first. Dropped when the account changed meanwhile. Worker threads. */
    void fetchLanguageModelKey();

    /** Called once by the processor's constructor: the session fetch when a token is stored. */
    void warmup();
    bool hasWarmedUp() const noexcept { return warmupFinished.load(); }

    /** Reloads the account record in the background; every callback given meanwhile is called
        on the message thread, in order, once it arrived. Message thread. */
    void refreshAccountAsync (std::function<void()> callback);

    /** A warning (or error) event "webManager.<operation>" with the contexts under "web_manager". */
    static void reportWebError (const std::string& category, const std::string& errorType,
                                const std::map<std::string, std::string>& contexts, bool warning);
    /** reportWebError's "NetworkError" warning with the exception's message. */
    static void reportNetworkError (const std::string& category, const vsweb::BadWebRequestException& e);

    //==============================================================================
    // Sound-effects library (WebManagerSounds.cpp). Blocking; the sound-effects service's
    // threads. A 401 forces one refresh and one repeat.

    vsweb::APIResponse getSFXAssets (int page, const juce::String& search, const juce::StringArray& categoryIds,
                                     const juce::Array<int>& categoryIdGroups, bool onlyNew);
    vsweb::APIResponse getSFXPreview (int soundId, juce::MemoryBlock& audio);
    /** Through a presigned link when the service offers one, else the direct stream. */
    vsweb::DownloadResponse downloadSFXMaster (int soundId, juce::FileOutputStream& destination,
                                               std::function<bool (juce::int64, juce::int64)> progress);

    //==============================================================================
    // Package list, repo cache, presets and pop-up (WebManagerLists.cpp)

    /** Loads the package list and keeps it when one came. Blocking. */
    void fetchPackageList();
    /** The package list from the repo cache while it is valid, else from the service (then
        cached with local thumbnails); void when none came. One load at a time. Blocking. */
    juce::var loadPackageList();
    /** Downloads the thumbnails (rewriting "thumbnail" to the local file) and writes the cache. */
    void writeRepoCache (juce::Time expiry, const juce::var& list);
    /** The decrypted cached list, or void. */
    juce::var readRepoCache();
    juce::File getRepoCacheFile() const;
    juce::File getThumbnailCacheFolder() const;

    /** New preset-browser data from its caches; returns "enable_vswpb" (stored as true when
        missing). Message thread. */
    bool setUpPresetBrowserData();
    /** The online preset catalogue, or void. Blocking. */
    juce::var loadPresetsList();
    /** Loads the catalogue once, while allowed; true when it stored one. Message thread. */
    bool fetchPresets();
    /** Hands the presets to the preset-browser data: the service's catalogue, else the one
        shipped with the factory package. Message thread. */
    void updateBrowserData();
    /** Replaces the pop-up with the active one, or void. Blocking. */
    void fetchPopups();

    //==============================================================================
    // Sign-in (WebManagerSignIn.cpp)

    /** Runs obtainTokens on the pool; on true the sign-in session fetch follows and onComplete
        gets true after it, on false onComplete gets false; both on the message thread, never
        once this object shuts down. */
    void signInAsync (std::function<bool()> obtainTokens, std::function<void (bool)> onComplete);

    /** Asks the service to e-mail a sign-in link; calls back (sent, message) before it returns. */
    void requestMagicLink (const juce::String& email, std::function<void (bool, const juce::String&)> callback);

    /** Verifies the token of a magic link, while a link request is pending. Message thread. */
    void completeMagicLinkSignIn (const juce::String& token);

    /** Opens the authorise page with a new verifier and state; true when the browser opened.
        False, with nothing pending, when no random bytes could be had. Message thread. */
    bool startOAuthSignIn();
    /** Exchanges the redirect's code; false (and nothing else) unless a browser sign-in with
        this state is pending. Message thread. */
    bool completeOAuthSignIn (const juce::String& code, const juce::String& state);

    /** Opens an address in the browser (juce::URL::launchInDefaultBrowser unless replaced). */
    std::function<bool (const juce::URL&)> openInBrowser = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

    /** ".magic-link-pending" beside the account file. */
    static juce::File getMagicLinkPendingFile();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    bool shouldShowMarketingConsent = false;
    const juce::Identifier repoCacheExpiryKey { settings_keys::repo_cache_expiry };
    juce::String pendingCodeVerifier;
    /** The "state" sent with pendingCodeVerifier; a redirect must bring it back. */
    juce::String pendingOAuthState;
    juce::String repoCacheKey;
    std::shared_ptr<PresetBrowserData> presetBrowserData;
    std::atomic<bool> warmupFinished { true };
    std::atomic<int> sessionFetchGeneration { 0 };
    std::vector<std::function<void()>> pendingAccountCallbacks;

private:
    struct Batch;

    void runPeriodicJob();
    void showMessage (const juce::String& text);
    bool holdsErrorReporting() const;
    juce::var requestPackageList();

    int periodicIntervalMs = 900000;
    User* user = nullptr;
    vardel::ThreadedTimer periodicTimer;

    mutable juce::CriticalSection dataLock;
    juce::var packageList, presets, popup;
    juce::Time repoCacheExpiry { 0 };
    std::mutex packageLoadLock;

    std::shared_ptr<PresetBrowserProvider> presetBrowserProvider;
    std::shared_ptr<SFXService> sfxService;
    juce::AudioProcessor* processor;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;
    juce::ThreadPool pool;
    mutable juce::CriticalSection shutdownLock;
    bool shuttingDown = false;
    std::shared_ptr<bool> lifetimeToken = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (WebManager)
    JUCE_DECLARE_NON_MOVEABLE (WebManager)
};
