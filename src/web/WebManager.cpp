#include "web/WebManager.h"

#include "app/DataFolders.h"

WebManager::WebManager (juce::AudioProcessor& ownerToUse) : owner (ownerToUse)
{
    juce::ignoreUnused (owner);
}

WebManager::~WebManager()
{
    setShuttingDown();
    pool.removeAllJobs (false, -1);
}

juce::File WebManager::getUserCacheFolder() const
{
    // The address names a folder: it must not lead out of UserCaches.
    return getProductDataFolder().getChildFile ("UserCaches")
                                 .getChildFile (juce::File::createLegalFileName (user->getUserEmail()).replace ("..", "_"))
                                 .getChildFile ("0");
}

void WebManager::warmup()
{
    warmedUp = true;
}

void WebManager::setShuttingDown()
{
    const std::lock_guard<std::mutex> guard (lock);
    shuttingDown = true;
}

bool WebManager::isShuttingDown() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return shuttingDown;
}

bool WebManager::addJob (std::function<void()> job)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (shuttingDown || ! job)
        return false;

    pool.addJob (std::move (job));
    return true;
}

void WebManager::completeMagicLinkSignIn (const juce::String& token)
{
    listeners.call ([] (Listener& l) { l.signInStarted(); });

    const bool queued = addJob ([weak = juce::WeakReference<WebManager> (this), token]
    {
        juce::ignoreUnused (token);
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* self = weak.get())
                self->reportSignInFailure ("The sign-in link could not be checked. Please try again later.");
        });
    });

    if (! queued)
        reportSignInFailure ("The sign-in link could not be checked. Please try again later.");
}

bool WebManager::completeOAuthSignIn (const juce::String& code)
{
    // A browser sign-in is only pending after this client opened the browser with a code
    // verifier, which this build never does.
    juce::ignoreUnused (code);
    return false;
}

void WebManager::fetchPopups()
{
    // Without a reachable web service every request fails, which keeps the previous value.
}

juce::var WebManager::getPopups() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return popups;
}

void WebManager::reportSignInFailure (const juce::String& message)
{
    listeners.call ([&] (Listener& l) { l.signInFailed (message); });
}
