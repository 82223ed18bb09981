#pragma once

#include "web/ThreadedTimer.h"
#include "web/User.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class PresetBrowserData;
class SFXService;
class VardelStudioAudioProcessor;
class WebManager;

/** What the editor's preset-browser page functions work on: the product processor and its
    web client. */
class PresetBrowserProvider
{
public:
    PresetBrowserProvider (VardelStudioAudioProcessor& processorToUse, WebManager& webToUse)
        : processor (processorToUse), web (webToUse) {}

    VardelStudioAudioProcessor& processor;
    WebManager& web;
};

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

    /** Message thread; created on first use. */
    PresetBrowserProvider* getPresetBrowserProvider();
    SFXService* getSFXService();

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

    /** Loads the language-model key for the signed-in account (an empty key when refused);
        dropped when the account changed meanwhile. Worker threads. */
    void fetchLanguageModelKey();

    /** Called once by the processor's constructor; the account session's warm-up arrives
        with the token refresh. */
    void warmup();
    bool hasWarmedUp() const noexcept { return warmupFinished.load(); }

    /** Sign-in entry points of the deep links; until the sign-in flows land they report that
        the link could not be used. */
    void completeMagicLinkSignIn (const juce::String& token);
    bool completeOAuthSignIn (const juce::String& code);
    /** The current pop-up message; until its request lands the previous value is kept. */
    void fetchPopups();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    bool shouldShowMarketingConsent = false;
    const juce::Identifier repoCacheExpiryKey { "repo_cache_expiry" };
    juce::String pendingCodeVerifier;
    std::shared_ptr<PresetBrowserData> presetBrowserData;
    std::atomic<bool> warmupFinished { true };
    std::atomic<int> sessionFetchGeneration { 0 };
    std::vector<std::function<void()>> pendingAccountCallbacks;

private:
    struct Batch;

    void runPeriodicJob();
    void showMessage (const juce::String& text);

    int periodicIntervalMs = 900000;
    User* user = nullptr;
    vardel::ThreadedTimer periodicTimer;

    mutable juce::CriticalSection dataLock;
    juce::var packageList, presets, popup;
    juce::Time repoCacheExpiry { 0 };

    std::unique_ptr<PresetBrowserProvider> presetBrowserProvider;
    std::unique_ptr<SFXService> sfxService;
    juce::AudioProcessor* processor;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;
    juce::ThreadPool pool;
    mutable juce::CriticalSection shutdownLock;
    bool shuttingDown = false;
    std::shared_ptr<bool> lifetimeToken = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (WebManager)
    JUCE_DECLARE_NON_MOVEABLE (WebManager)
};
