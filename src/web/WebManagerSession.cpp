/*
 * Keeps a signed-in session supplied: it renews the tokens, fetches the account record, packages,
 * presets and language model key, and reports failures. The session fetch runs its jobs in
 * parallel, gathers packages and presets in a shared result, and publishes them only if no newer
 * fetch has begun. The account record and the key are stored by their own jobs, which first
 * compare the user's generation so that a reply for an earlier account is dropped. A token refresh
 * is guarded twice, by a lock between threads and one between processes, taken in that order.
 */
#include "web/WebManager.h"
#include "core/BoundedJson.h"

#include "core/Analytics.h"
#include "core/LoginTrace.h"
#include "web/AccountRequests.h"
#include "core/ErrorReport.h"
#include "web/SentryConfig.h"

#include <optional>

namespace
{
    // A forced refresh waits up to 25 seconds for another process; an unforced one passes 0
    // instead.
    constexpr int forcedProcessLockWaitMs = 25000;

    const char* flag (bool value) { return value ? "true" : "false"; }

    // Reduces the server's wording to one of three fixed words for the report. "blacklisted" is
    // tested first, so a text holding both words gives that one.
    juce::String classifyRefusal (const juce::String& detail)
    {
        if (detail.containsIgnoreCase ("blacklisted"))
            return "blacklisted";

        if (detail.containsIgnoreCase ("expired"))
            return "expired";

        return "other";
    }


    /** Exits the cross-process lock on every way out when it was obtained. */
    struct HeldProcessLock
    {
        HeldProcessLock (vardel::platform::InterProcessFileLock& lockToTake, int timeoutMs)
            : lock (lockToTake), held (lockToTake.enter (timeoutMs)) {}
        // A wait that ran out obtained nothing, so there is nothing to exit; the outcome is fixed
        // in the constructor for this reason.
        ~HeldProcessLock() { if (held) lock.exit(); }

        vardel::platform::InterProcessFileLock& lock;
        const bool held;
    };
}

// An empty string stands for every kind of absence: a failed reply, an empty name, a body that is
// no object, or a property that is not there.
juce::String readResponseString (const vsweb::APIResponse& response, const juce::String& name)
{
    if (! response.success || name.isEmpty())
        return {};

    const auto parsed = parseBoundedJson (response.body);

    if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty (name))
        return object->getProperty (name).toString();

    return {};
}

//==============================================================================
int WebManager::refreshTokens (juce::String* serverDetail, bool force)
{
    // Network exceptions are not caught here, so callers need their own handler for
    // BadWebRequestException.
    auto& u = *user;
    // Read before any waiting, to be compared afterwards. If two threads both fail with token T1,
    // the first fetches T2; the second, once it has the lock, sees T2 instead of T1 and returns
    // without using the refresh token again.
    const auto before = u.getAccessToken();

    // One of the two is filled and then holds the lock until the method returns. The process lock
    // is declared later, so it is released first.
    std::optional<juce::ScopedLock> waited;
    std::optional<juce::ScopedTryLock> tried;

    if (force)
    {
        waited.emplace (u.getRefreshLock());
    }
    else
    {
        tried.emplace (u.getRefreshLock());

        if (! tried->isLocked())
            return RefreshOutcome::Busy;
    }

    // An empty token is a sign-out and not a renewal, so it does not count as already refreshed.
    if (const auto now = u.getAccessToken(); now != before && now.isNotEmpty())
        return RefreshOutcome::AlreadyRefreshed;

    const HeldProcessLock processLock (u.getRefreshProcessLock(), force ? forcedProcessLockWaitMs : 0);

    // Only an unforced refresh gives up here. A forced one goes on without the process lock after
    // its wait, and the report tells whether it was held.
    if (! force && ! processLock.held)
        return RefreshOutcome::Busy;

    // Other processes use the same file, so the token is read from it again once the lock step is
    // over and before it is sent.
    const bool diskCopyDiffered = u.reloadRefreshTokenFromFile();
    const auto refreshToken = u.getRefreshToken();

    if (refreshToken.isEmpty())
        return RefreshOutcome::Rejected;

    auto response = vsweb::refreshAccessToken (refreshToken);
    bool retriedWithDiskCopy = false;

    // Another process may have rotated the token while this one was on the wire.
    if (response.statusCode == 401 && u.reloadRefreshTokenFromFile())
    {
        // Asks the user object again, because the local refreshToken still holds the value that
        // was just refused.
        response = vsweb::refreshAccessToken (u.getRefreshToken());
        retriedWithDiskCopy = true;
    }

    const auto body = parseBoundedJson (response.body);

    if (response.success)
    {
        const auto access = body.getProperty ("access", {}).toString();
        const auto refresh = body.getProperty ("refresh", {}).toString();

        // Both tokens are needed. A success reply with only one of them changes neither and ends
        // as Rejected.
        if (access.isNotEmpty() && refresh.isNotEmpty())
        {
            u.setAccessToken (access);
            u.setRefreshToken (refresh);
            return RefreshOutcome::Refreshed;
        }
    }

    const auto detail = body.isObject() ? body.getProperty ("detail", {}).toString() : juce::String();

    // Written only on this path. The earlier returns, including the one for an empty refresh
    // token, leave the caller's string untouched.
    if (serverDetail != nullptr)
        *serverDetail = detail;

    reportWebError ("webManager.refresh", "RefreshRejected",
                    { { "disk_copy_differed", flag (diskCopyDiffered) },
                      { "process_lock_held", flag (processLock.held) },
                      { "refresh_status", std::to_string (response.statusCode) },
                      { "retried_with_disk_copy", flag (retriedWithDiskCopy) },
                      { "server_reason", classifyRefusal (detail).toStdString() } },
                    true);
    // Covers any answer without a full pair of tokens, a server error as well as a 401.
    return RefreshOutcome::Rejected;
}

//==============================================================================
void WebManager::getUserData()
{
    // Taken before the request, so a reply that arrives after the account has changed can be
    // recognised.
    const auto generation = user->getGeneration();
    const auto accessToken = user->getAccessToken();

    try
    {
        const auto response = vsweb::getUser (accessToken);

        if (user->getGeneration() != generation || ! response.success)
            return;

        const auto record = parseBoundedJson (response.body);
        // The check above spares parsing a stale reply. The generation is passed on again because
        // the account may still change between that check and this store.
        if (! user->applyIfGeneration (generation, [&] { user->setUserData (record); }))
            return;

        if (isAnalyticsActive())
            logEarlyActivation (user->getDateJoined(), getUserCacheFolder().getChildFile (".early-activation"));

        if (holdsErrorReporting())
            setSentryUser (user->getUserEmail());
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        reportNetworkError ("webManager.getUserData", e);
    }
}

void WebManager::fetchSessionData (SessionFetch kind, std::function<void()> onDone)
{
    const bool afterSignIn = kind == SessionFetch::AfterSignIn;
    // After a sign-in the presets are always fetched and the browser set-up is skipped; at warmup
    // the set-up runs and its enabled setting decides.
    const bool withPresets = afterSignIn || setUpPresetBrowserData();
    // The newest call wins. If warmup is number 1 and a sign-in starts number 2, warmup's
    // completion finds 2 and discards its lists.
    const int generation = ++sessionFetchGeneration;

    struct Results
    {
        // Each job writes its own field, so no lock is needed, and the shared pointer keeps the
        // fields alive until the completion has read them. Void means the load failed.
        juce::var packageList, presets;
    };

    auto results = std::make_shared<Results>();
    std::vector<std::function<void()>> jobs;

    jobs.push_back ([this, afterSignIn, results]
    {
        if (afterSignIn)
        {
            const vardel_studio::TraceSpan span ("session.getUserData");
            getUserData();
        }

        const vardel_studio::TraceSpan span ("session.fetchPackageList");
        // Loads without setting the list, which is left to the completion, where the fetch number
        // is checked.
        results->packageList = loadPackageList();
    });

    if (withPresets)
    {
        jobs.push_back ([this, results]
        {
            const vardel_studio::TraceSpan span ("session.fetchPresetsList");
            results->presets = loadPresetsList();
        });
    }

    jobs.push_back ([this]
    {
        const vardel_studio::TraceSpan span ("session.getKeyDelivery");
        fetchLanguageModelKey();
    });

    runInParallel (std::move (jobs), [this, afterSignIn, generation, results, onDone = std::move (onDone)]
    {
        vardel_studio::LoginTrace::milestone ("session.fetched");

        if (sessionFetchGeneration.load() == generation)
        {
            if (! results->packageList.isVoid())
                setPackageList (results->packageList);

            const bool presetsArrived = ! results->presets.isVoid();

            if (presetsArrived)
                setPresets (results->presets);

            // After a sign-in the browser is updated even without new presets, and falls back to
            // the catalogue already held or the factory one. At warmup there would be nothing new
            // to show.
            if (afterSignIn || presetsArrived)
            {
                const vardel_studio::TraceSpan span ("session.updateBrowserData");
                updateBrowserData();
            }

            if (afterSignIn && holdsErrorReporting())
                setSentryUser (user->getUserEmail());
        }

        // Called for an outdated fetch too, so whoever waits for the end is not left hanging.
        if (onDone)
            onDone();
    });
}

void WebManager::warmup()
{
    // With no token at all no request is made; only the local preset data is prepared.
    if (user->getRefreshToken().isEmpty() && user->getAccessToken().isEmpty())
    {
        setUpPresetBrowserData();
        return;
    }

    // Cleared before the fetch starts. In the other order a quick completion could set it to true
    // and have it overwritten.
    warmupFinished = false;
    fetchSessionData (SessionFetch::Warmup, [this]
    {
        warmupFinished = true;
        vardel_studio::LoginTrace::milestone ("warmup.finished");
    });
}

void WebManager::refreshAccountAsync (std::function<void()> callback)
{
    const bool jobRunning = ! pendingAccountCallbacks.empty();
    // An empty function is stored too, because a list that is not empty is the sign of a running
    // job. Three calls in a row give one request and three callbacks. The list has no lock here,
    // so calls belong on the message thread, where it is emptied.
    pendingAccountCallbacks.push_back (std::move (callback));

    if (jobRunning)
        return;

    const bool queued = runAsync ([this]
    {
        getUserData();
        postToMessageThread ([this]
        {
            // Moved out before any call, so a callback that asks for another refresh finds an
            // empty list and starts a new job instead of changing the list being walked.
            auto callbacks = std::move (pendingAccountCallbacks);
            pendingAccountCallbacks.clear();

            for (auto& call : callbacks)
                if (call)
                    call();
        });
    });

    // Without this a job that was never queued would look like a running one, and later calls
    // would wait for it in vain. These callbacks are dropped uncalled.
    if (! queued)
        pendingAccountCallbacks.clear();
}

void WebManager::fetchLanguageModelKey()
{
    // Signed out: there is no account to deliver a key to.
    if (! user->isSignedIn() && user->getAccessToken().isEmpty())
        return;

    const auto generation = user->getGeneration();

    try
    {
        auto response = vsweb::getKeyDelivery (user->getAccessToken());

        // An expired access token is no refusal of the key.
        if (response.statusCode == 401)
        {
            refreshTokens (nullptr, true);
            response = vsweb::getKeyDelivery (user->getAccessToken());
        }

        // A refused request gives an empty string, which then replaces the stored key. A network
        // exception skips this and leaves the key as it was.
        const auto key = readResponseString (response, "claude-api-key");

        if (user->getGeneration() == generation)
            user->setLanguageModelKey (key);
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        reportNetworkError ("webManager.getKeyDelivery", e);
    }
}

//==============================================================================
void WebManager::reportWebError (const std::string& category, const std::string& errorType,
                                 const std::map<std::string, std::string>& contexts, bool warning)
{
    ErrorReport report;
    report.level = warning ? ErrorReport::Level::warning : ErrorReport::Level::error;
    report.logger = juce::String (category);
    report.message = juce::String (errorType);

    // All values of one report share this group, while the category and error type become its
    // logger and message.
    auto& values = report.contexts["web_manager"];

    for (const auto& [key, value] : contexts)
        values[juce::String (key)] = juce::String::fromUTF8 (value.c_str());

    ErrorReport::capture (std::move (report));
}

// Always a warning, with the exception's text as the only context value.
void WebManager::reportNetworkError (const std::string& category, const vsweb::BadWebRequestException& e)
{
    reportWebError (category, "NetworkError", { { "exception", e.what() } }, true);
}
