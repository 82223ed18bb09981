/*
 * Signs a user in by magic link or by OAuth in the browser. Each way first checks that the sign-in
 * was asked for, by a time mark on disk for a link or by a verifier and state in memory for a
 * redirect. It then exchanges what it was given for tokens in a background job and stores them in
 * the user. A shared path runs that job, fetches the session data after a success and reports the
 * outcome at the end, so listeners hear of completion only once that fetch is over. A failure
 * shows a message instead.
 */
#include "web/WebManager.h"
#include "core/BoundedJson.h"

#include "core/LoginTrace.h"
#include "core/TextUtilities.h"
#include "web/AccountRequests.h"
#include "web/Pkce.h"
#include "web/RepoCache.h"

namespace
{
    constexpr juce::int64 magicLinkLifetimeMs = 30 * 60 * 1000;

    void markMagicLinkRequested()
    {
        const auto text = juce::String (juce::Time::currentTimeMillis());
        // The byte count leaves out the terminating zero, so the file holds digits alone, which
        // isMagicLinkPending insists on.
        RepoCache::writePrivateFile (WebManager::getMagicLinkPendingFile(), text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** A link is only taken while this user asked for one, in any instance, within 30 minutes. */
    bool isMagicLinkPending()
    {
        const auto file = WebManager::getMagicLinkPendingFile();

        if (! file.existsAsFile())
            return false;

        const auto text = file.loadFileAsString().trim();

        // Anything but digits is refused before the conversion, so a damaged file is not read as
        // some odd time.
        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return false;

        const auto age = juce::Time::currentTimeMillis() - text.getLargeIntValue();
        // A link opened 1,799,999 ms after the request is taken, one opened at 1,800,000 ms is
        // not. A negative age, from a clock set back, is refused as well.
        return age >= 0 && age < magicLinkLifetimeMs;
    }

    /** The tokens of a success reply, or why there are none. */
    struct TokenReply
    {
        juce::var reply;
        // An empty failure means that both tokens are there. Test it first, since one token may be
        // filled even when the reply is refused.
        juce::String access, refresh, failure;
    };

    // The caller names the two properties because the replies differ: "access" and "refresh" for a
    // magic link, "access_token" and "refresh_token" for OAuth.
    TokenReply readTokens (const juce::var& reply, bool isJson, const char* accessName, const char* refreshName)
    {
        TokenReply tokens { reply, {}, {}, {} };

        // Valid JSON is not enough: an array or a bare string has no properties to read tokens
        // from.
        if (! isJson || reply.getDynamicObject() == nullptr)
        {
            tokens.failure = "Authentication failed: Invalid response format";
            return tokens;
        }

        tokens.access = reply.getProperty (accessName, {}).toString();
        tokens.refresh = reply.getProperty (refreshName, {}).toString();

        if (tokens.access.isEmpty() || tokens.refresh.isEmpty())
            tokens.failure = "Authentication failed: Invalid response from server";

        return tokens;
    }

    /** The text of a failure code of the verification; nothing for another code. */
    juce::String magicLinkCodeText (const juce::String& code)
    {
        // Also used for refusals decided here without asking the server, so both kinds read the
        // same.
        if (code == "expired")  return "This magic link has expired. Please request a new one.";
        if (code == "used")     return "This magic link has already been used. Please request a new one.";
        if (code == "invalid")  return "This magic link is invalid. Please request a new one.";
        return {};
    }

    // Prefers the fixed text of a known code, then the server's own detail, then a general
    // sentence. A void reply has no properties and so ends at the general sentence.
    juce::String magicLinkFailure (const juce::var& reply)
    {
        if (const auto text = magicLinkCodeText (reply.getProperty ("code", {}).toString()); text.isNotEmpty())
            return text;

        const auto detail = reply.getProperty ("detail", {}).toString();
        return detail.isNotEmpty() ? detail : juce::String ("Authentication failed");
    }
}

juce::File WebManager::getMagicLinkPendingFile()
{
    // Lies beside the default user file, so each instance run by the same user finds the same
    // mark.
    return User::getDefaultUserFile().getSiblingFile (".magic-link-pending");
}

//==============================================================================
void WebManager::signInAsync (std::function<bool()> obtainTokens, std::function<void (bool)> onComplete)
{
    // The failure callback is posted and may run after this manager is gone. Holding the token
    // weakly lets it notice that without keeping anything alive.
    std::weak_ptr<bool> lifetime = lifetimeToken;

    runAsync ([this, lifetime, obtainTokens = std::move (obtainTokens), onComplete = std::move (onComplete)]
    {
        bool obtained = false;
        {
            const vardel_studio::TraceSpan span ("signIn.obtainTokens");

            try
            {
                // An empty function counts as a failure, as does an exception, so the completion
                // is still told.
                obtained = obtainTokens && obtainTokens();
            }
            catch (const vsweb::BadWebRequestException&)
            {
                // A password sign-in that got no answer failed like any other.
            }
        }

        if (obtained)
        {
            // Success is reported from the end of the session fetch, whatever that fetch brought.
            // A failed package or preset load does not undo the sign-in.
            fetchSessionData (SessionFetch::AfterSignIn, [onComplete] { if (onComplete) onComplete (true); });
            return;
        }

        juce::MessageManager::callAsync ([lifetime, onComplete]
        {
            // Tested when the posted call runs and not when it is posted, as the manager may go
            // away in between; onComplete uses it.
            if (! lifetime.expired() && onComplete)
                onComplete (false);
        });
    });
}

//==============================================================================
void WebManager::requestMagicLink (const juce::String& email, std::function<void (bool, const juce::String&)> callback)
{
    // Runs on the calling thread and blocks it until the server answers. The callback, if given,
    // is called once on that same thread, whatever the outcome.
    bool sent = false;
    juce::String message;

    try
    {
        const auto response = vsweb::requestMagicLink (email);
        juce::var reply;
        // Parsed for refusals too, since their "detail" is what the user gets to read.
        const bool isJson = parseBoundedJson (response.body, reply).wasOk();
        const auto detail = reply.isObject() ? reply.getProperty ("detail", {}).toString() : juce::String();

        if (response.success)
        {
            // A success status with a body that is no JSON counts as not sent, so no mark is
            // written for it.
            sent = isJson;
            message = ! isJson ? juce::String ("Invalid response from server")
                               : detail.isNotEmpty() ? detail : juce::String ("Magic link sent");
        }
        else
        {
            message = detail.isNotEmpty() ? detail : juce::String ("Failed to send magic link");
        }
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        reportNetworkError ("webManager.requestMagicLink", e);
        message = "Connection error. Please check your internet connection.";
    }

    // Written before the callback, so that a link opened right afterwards already finds the mark.
    if (sent)
        markMagicLinkRequested();

    if (callback)
        callback (sent, message);
}

void WebManager::completeMagicLinkSignIn (const juce::String& token)
{
    // A link nobody here asked for (or one from long ago) is not verified at all, but the user
    // who opened it is told why nothing happens.
    if (token.isEmpty())
    {
        showMessage (magicLinkCodeText ("invalid"));
        return;
    }

    // A missing mark, a damaged one and an old one all lead here and give the same text.
    if (! isMagicLinkPending())
    {
        showMessage (magicLinkCodeText ("expired"));
        return;
    }

    // Shared by the job, which writes the reason, and the completion, which shows it after the job
    // has ended. Each path of the job that returns false fills it first.
    auto failure = std::make_shared<juce::String>();
    // Sent only after both checks, so a refused link does not put listeners into a signing-in
    // state.
    listeners.call ([] (Listener& l) { l.signInStarted(); });

    signInAsync ([this, token, failure]
    {
        try
        {
            const auto response = vsweb::verifyMagicLink (token);
            juce::var reply;
            const bool isJson = parseBoundedJson (response.body, reply).wasOk();

            if (! response.success)
            {
                *failure = magicLinkFailure (isJson ? reply : juce::var());
                return false;
            }

            const auto tokens = readTokens (reply, isJson, "access", "refresh");

            if (tokens.failure.isNotEmpty())
            {
                *failure = tokens.failure;
                return false;
            }

            const auto account = reply.getProperty ("user", {});

            // Tokens and account record go in through one applySignIn call. The lambda refers to
            // local variables, so it must have run by the time that call returns.
            user->applySignIn ([&]
            {
                user->setAccessToken (tokens.access);
                user->setRefreshToken (tokens.refresh);

                // The record is optional here, because the session fetch that follows asks for it
                // anyway.
                if (account.getDynamicObject() != nullptr)
                    user->setUserData (account);
            });

            // Set before the job returns, so it holds its value by the time signInCompleted is
            // sent.
            shouldShowMarketingConsent = (bool) reply.getProperty ("should_show_marketing_consent", false);
            // Uses up the request: opening the same link again is refused here, without asking the
            // server.
            getMagicLinkPendingFile().deleteFile();
            return true;
        }
        catch (const vsweb::BadWebRequestException& e)
        {
            reportNetworkError ("webManager.completeMagicLinkSignIn", e);
            *failure = "Authentication failed: Connection error";
            return false;
        }
    },
    [this, failure] (bool succeeded)
    {
        if (succeeded)
        {
            listeners.call ([] (Listener& l) { l.signInCompleted(); });
        }
        else
        {
            // The link was tried: a later one needs a new request.
            getMagicLinkPendingFile().deleteFile();
            showMessage (*failure);
        }
    });
}

//==============================================================================
bool WebManager::startOAuthSignIn()
{
    // Each start has its own state: a redirect of an earlier start is refused.
    pendingCodeVerifier.clear();
    // Cleared before the new values are made. If making them fails, nothing is pending and
    // completeOAuthSignIn refuses any redirect.
    pendingOAuthState.clear();

    const auto verifier = pkce::generateCodeVerifier();
    const auto state = pkce::generateState();

    if (verifier.isEmpty() || state.isEmpty())
        return false;

    // Stored before the browser opens, since the redirect is checked against these values.
    pendingCodeVerifier = verifier;
    pendingOAuthState = state;

    // The address carries only the challenge computed from the verifier. The verifier itself stays
    // here until the exchange, where it proves that both steps come from the same client.
    const auto url = pkce::buildAuthorizeUrl (pkce::computeCodeChallenge (verifier), state);

    if (vardel_studio::LoginTrace::isEnabled())
        vardel_studio::LoginTrace::markBeforeBegin ("oauth.browser");

    // False when no way to open a browser was set, or when opening failed.
    return openInBrowser && openInBrowser (url);
}

// True means that the exchange was started, not that it succeeded. The outcome follows later, as
// signInCompleted or as a message.
bool WebManager::completeOAuthSignIn (const juce::String& code, const juce::String& state)
{
    // A redirect this client did not start (no verifier, another state) is not exchanged.
    if (pendingCodeVerifier.isEmpty() || ! equalInConstantTime (state.toStdString(), pendingOAuthState.toStdString()))
        return false;

    // Taken once, whatever the exchange gives.
    const auto verifier = std::exchange (pendingCodeVerifier, {});
    // With both values cleared, an empty state would equal the pending one, so it is the test for
    // an empty verifier that refuses a second redirect.
    pendingOAuthState.clear();

    listeners.call ([] (Listener& l) { l.signInStarted(); });
    auto error = std::make_shared<juce::String>();

    signInAsync ([this, code, verifier, error]
    {
        try
        {
            const auto response = vsweb::exchangeAuthorizationCode (code, verifier);
            juce::var reply;
            const bool isJson = parseBoundedJson (response.body, reply).wasOk();

            if (! response.success)
            {
                // The message is the server's "error" text, or a general sentence, with the status
                // after it, as in "invalid_grant (400)".
                auto text = isJson ? reply.getProperty ("error", {}).toString() : juce::String();

                if (text.isEmpty())
                    text = "Uh oh, there was a problem. Please try again.";

                *error = text + " (" + juce::String (response.statusCode) + ")";
                return false;
            }

            const auto tokens = readTokens (reply, isJson, "access_token", "refresh_token");

            if (tokens.failure.isNotEmpty())
            {
                *error = tokens.failure;
                return false;
            }

            // This reply is read for tokens only; the account record comes with the session fetch
            // after the sign-in.
            user->applySignIn ([&]
            {
                user->setAccessToken (tokens.access);
                user->setRefreshToken (tokens.refresh);
            });
            return true;
        }
        catch (const vsweb::BadWebRequestException& e)
        {
            reportNetworkError ("webManager.completeOAuthSignIn", e);
            *error = "Authentication failed: Connection error";
            return false;
        }
    },
    [this, error] (bool succeeded)
    {
        if (succeeded)
        {
            listeners.call ([] (Listener& l) { l.signInCompleted(); });
        }
        else
        {
            showMessage (*error);
        }
    });

    return true;
}
