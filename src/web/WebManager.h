#pragma once

#include "web/User.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <mutex>

/** The client of the product's web service, as far as the processor and the sign-in links
    use it: its start-up warm-up, its thread pool "Pool", the shutting-down flag, the two
    sign-in completions and the pop-up message. No web service is reachable from this build,
    so sign-ins report a failure and the pop-up value keeps what it held. */
class WebManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void signInStarted() {}
        virtual void signInFailed (const juce::String& /*message*/) {}
    };

    explicit WebManager (juce::AudioProcessor& owner);
    /** Stops the pool, waiting for its running jobs. */
    ~WebManager();

    /** Called once by the processor's constructor. */
    void warmup();
    bool hasWarmedUp() const noexcept { return warmedUp; }

    /** Under the client's lock: afterwards no background job is accepted. */
    void setShuttingDown();
    bool isShuttingDown() const;

    /** Runs the job on the pool; false, and nothing run, once shutting down. */
    bool addJob (std::function<void()> job);
    juce::ThreadPool& getThreadPool() noexcept { return pool; }

    std::shared_ptr<User> getUser() const { return user; }
    /** UserCaches/<e-mail>/0 in the product data folder; not created. Any thread. */
    juce::File getUserCacheFolder() const;

    /** Tells the listeners that a sign-in started, then checks the link's token on the pool;
        the outcome reaches the listeners on the message thread. */
    void completeMagicLinkSignIn (const juce::String& token);
    /** False, with no other effect, when no browser sign-in is pending. */
    bool completeOAuthSignIn (const juce::String& code);

    /** Asks for the current pop-up message on the calling thread; a failed request keeps the
        previous value. */
    void fetchPopups();
    juce::var getPopups() const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void reportSignInFailure (const juce::String& message);

    juce::AudioProcessor& owner;
    std::shared_ptr<User> user = User::getShared();
    mutable std::mutex lock;
    bool shuttingDown = false;
    bool warmedUp = false;
    juce::var popups;
    juce::ListenerList<Listener> listeners;
    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebManager)
    JUCE_DECLARE_NON_COPYABLE (WebManager)
};
