/*
 * Drives the two ways of signing in, by emailed link and by browser redirect, up to the stored
 * refresh token, with a fake web service at the other end. A link goes through
 * sign_in_links::dispatch to a LinkReceiver, which hands its token or code to the WebManager; that
 * one announces "started", asks the service and reports "completed" or a message to the
 * RecordingListener. Both ways need something pending first: a file with the request's time for
 * links, a state and a verifier in memory for the browser. Outcomes arrive through the message
 * loop, so the tests pump messages before they look.
 */
#include "WebClientFixture.h"

#include "standalone/SignInLinks.h"
#include "web/Pkce.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

using namespace vardel::test;

namespace
{
    /** What the program's link dispatch reaches: this web client. */
    struct LinkReceiver : sign_in_links::Handler
    {
        explicit LinkReceiver (WebManager& webToUse) : web (webToUse) {}
        void handleMagicLinkToken (const juce::String& token) override { web.completeMagicLinkSignIn (token); }
        void handleOAuthCode (const juce::String& code, const juce::String& state) override { web.completeOAuthSignIn (code, state); }
        WebManager& web;
    };

    // Sets the replies for the session fetch that follows a successful sign-in. Tests read values
    // back, for instance "k" as the language model key and the address as the user's email, to see
    // that the fetch took place.
    void servesTheSession (FakeWebService& service)
    {
        service.route ("GET", "/api/v1/user/", FakeWebService::Reply::json (200, R"({"id":5,"email":"ann@example.com","name":"Ann"})"));
        service.route ("GET", "/api/v1/packages/", FakeWebService::Reply::json (200, "[]"));
        service.route ("GET", "/api/v1/presets/", FakeWebService::Reply::json (200, R"({"preset_browser":{"version":2}})"));
        service.route ("GET", "/api/v1/key-delivery/", FakeWebService::Reply::json (200, R"({"claude-api-key":"k"})"));
    }

    // Stands in for a sent link request by writing the pending file: the time in milliseconds as
    // decimal text. Without it completeMagicLinkSignIn turns a token away before asking the
    // service. An earlier time can be passed to make the request look old.
    void markLinkRequested (juce::int64 at = juce::Time::currentTimeMillis())
    {
        const auto file = WebManager::getMagicLinkPendingFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String (at));
    }

    // Returns the permission bits alone, without the file type, so the result can be compared with
    // a mode such as 0600.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }

    // Reads the account file from disk with an object of its own, so the result shows what was
    // saved and not what the User holds in memory. The storage format has to match the one the
    // file was written with, and the value is the token's bytes in JUCE's Base64 form.
    juce::String storedRefreshToken()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        juce::PropertiesFile file (User::getDefaultUserFile(), options);
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (file.getValue ("refreshToken"));
        return bytes.toString();
    }
}

//==============================================================================
TEST (MagicLink, AnEmailedLinkSignsInThroughTheDispatch)
{
    WebClientFixture f;
    servesTheSession (f.service);
    RecordingListener listener (*f.web);

    std::mutex lock;
    juce::String mailbox, requestedFor;
    f.service.route ("POST", "/api/v2/magic-link/request/", [&] (const FakeWebService::Received& r)
    {
        const std::lock_guard<std::mutex> guard (lock);
        requestedFor = juce::JSON::parse (juce::String (r.body))["email"].toString();
        // The link carries a second parameter after the token; the verify route accepts "Lk-77"
        // alone, so the token has to be cut at the "&".
        mailbox = "vardel-studio://login?token=Lk-77&utm=x";
        return FakeWebService::Reply::json (200, R"({"detail":"Check your inbox"})");
    });
    f.service.route ("GET", "/api/v2/magic-link/verify/", [] (const FakeWebService::Received& r)
    {
        if (r.queryParameter ("token") != "Lk-77")
            return FakeWebService::Reply::json (400, R"({"code":"invalid"})");
        return FakeWebService::Reply::json (200, R"({"access":"acc-1","refresh":"ref-1","should_show_marketing_consent":true,
                                                     "user":{"id":5,"email":"ann@example.com"}})");
    });

    juce::String sentMessage;
    bool sent = false;
    // No messages are pumped between this call and the checks, so the callback has to run before
    // requestMagicLink returns.
    f.web->requestMagicLink ("ann@example.com", [&] (bool ok, const juce::String& message) { sent = ok; sentMessage = message; });
    EXPECT_TRUE (sent);
    EXPECT_EQ (sentMessage, "Check your inbox");
    EXPECT_EQ (requestedFor, "ann@example.com");
    EXPECT_EQ (modeOf (WebManager::getMagicLinkPendingFile()), 0600);

    LinkReceiver receiver (*f.web);
    const int generation = f.user().getGeneration();
    sign_in_links::dispatch (mailbox, receiver);
    // "started" is reported inside the dispatch itself; the completion needs the message loop and
    // comes with the pump below.
    EXPECT_EQ (listener.calls, juce::StringArray ("started"));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000));
    EXPECT_EQ (listener.calls, juce::StringArray ("started", "completed"));
    EXPECT_EQ (f.user().getAccessToken(), "acc-1");
    EXPECT_EQ (f.user().getRefreshToken(), "ref-1");
    EXPECT_EQ (storedRefreshToken(), "ref-1");
    EXPECT_GT (f.user().getGeneration(), generation);
    EXPECT_TRUE (f.web->shouldShowMarketingConsent);
    EXPECT_EQ (f.user().getLanguageModelKey(), "k") << "the session fetch ran before the completion";
    EXPECT_EQ (f.service.receivedAt ("/api/v1/user/").size(), 1u);
    EXPECT_FALSE (WebManager::getMagicLinkPendingFile().exists()) << "a used request is no longer pending";
}

TEST (MagicLink, ALinkNobodyAskedForIsNotVerified)
{
    WebClientFixture f;
    RecordingListener listener (*f.web);
    f.service.route ("GET", "/api/v2/magic-link/verify/", FakeWebService::Reply::json (200, R"({"access":"a","refresh":"r"})"));

    f.web->completeMagicLinkSignIn ("unrequested");
    // A request from more than 30 minutes ago no longer counts.
    markLinkRequested (juce::Time::currentTimeMillis() - 31 * 60 * 1000);
    // 31 * 60 * 1000 is 1,860,000 ms, one minute past the limit of 1,800,000 ms.
    f.web->completeMagicLinkSignIn ("stale");
    // Gives a request sent by mistake the time to arrive before the service's list is checked for
    // emptiness.
    pumpFor (300);

    EXPECT_TRUE (f.service.received().empty());
    EXPECT_FALSE (f.user().isSignedIn());

    // Each says why nothing happens; a link without a token is invalid.
    f.web->completeMagicLinkSignIn ({});
    // None of the three calls reports "started": the refusal comes before the sign-in begins.
    EXPECT_EQ (listener.calls, juce::StringArray ("message:This magic link has expired. Please request a new one.",
                                                  "message:This magic link has expired. Please request a new one.",
                                                  "message:This magic link is invalid. Please request a new one."));
}

TEST (MagicLink, EachFailedVerificationShowsItsText)
{
    // With an error status, the three known codes have fixed texts that win over a detail, as
    // "expired" with detail "d" shows. Codes are compared with their case, so "Expired" is unknown
    // and its detail is shown; without a detail a general text remains. With status 200, a body
    // that is no JSON object is told apart from an object lacking the refresh token. Status 0 is
    // the row for a failed connection.
    struct Case { int status; std::string body; const char* message; };
    const Case cases[] = {
        { 400, R"({"code":"expired","detail":"d"})",  "This magic link has expired. Please request a new one." },
        { 400, R"({"code":"used"})",                  "This magic link has already been used. Please request a new one." },
        { 400, R"({"code":"invalid"})",               "This magic link is invalid. Please request a new one." },
        { 400, R"({"code":"Expired","detail":"Link too old"})", "Link too old" },
        { 403, R"({"code":"other"})",                 "Authentication failed" },
        { 400, "<html>nope</html>",                   "Authentication failed" },
        { 200, "[1]",                                 "Authentication failed: Invalid response format" },
        { 200, "plain",                               "Authentication failed: Invalid response format" },
        { 200, R"({"access":"a"})",                   "Authentication failed: Invalid response from server" },
        { 0,   "",                                    "Authentication failed: Connection error" },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f (serviceFor (c.status));
        // The user is already signed in, so that each row can show that a failed link leaves the
        // existing session's refresh token alone.
        f.signIn ("kept-access", "kept-refresh");
        RecordingListener listener (*f.web);
        f.service.route ("GET", "/api/v2/magic-link/verify/", FakeWebService::Reply::json (c.status, c.body));
        markLinkRequested();

        f.web->completeMagicLinkSignIn ("t");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000)) << c.body;
        EXPECT_EQ (listener.calls.joinIntoString ("|"), "started|message:" + juce::String (c.message)) << c.body;
        EXPECT_EQ (f.user().getRefreshToken(), "kept-refresh");
        EXPECT_FALSE (WebManager::getMagicLinkPendingFile().exists()) << "a failed sign-in ends the request";

        if (c.status == 0)
        {
            EXPECT_EQ (f.reportsOf ("webManager.completeMagicLinkSignIn"), juce::StringArray ("warning NetworkError: exception=0"));
        }
    }
}

TEST (MagicLink, TheLinkRequestAnswersWithItsTexts)
{
    // An empty body with status 200 still counts as sent and gets a default text, while a 200 with
    // text that is not JSON counts as failed. For an error status the service's detail is shown if
    // there is one, else a general text; the rows 429 and 500 are these two cases.
    struct Case { int status; std::string body; bool sent; const char* message; };
    const Case cases[] = {
        { 200, R"({"detail":"Sent to you"})",  true,  "Sent to you" },
        { 200, "",                             true,  "Magic link sent" },
        { 200, "plain text",                   false, "Invalid response from server" },
        { 429, R"({"detail":"Slow down"})",    false, "Slow down" },
        { 500, "oops",                         false, "Failed to send magic link" },
        { 0,   "",                             false, "Connection error. Please check your internet connection." },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f (serviceFor (c.status));
        f.service.route ("POST", "/api/v2/magic-link/request/", FakeWebService::Reply::json (c.status, c.body));

        int calls = 0;
        // Starts as the opposite of the expected value, so a callback that does not run cannot
        // pass by chance.
        bool sent = ! c.sent;
        juce::String message;
        f.web->requestMagicLink ("x@example.com", [&] (bool ok, const juce::String& text) { ++calls; sent = ok; message = text; });

        EXPECT_EQ (calls, 1);
        EXPECT_EQ (sent, c.sent) << c.body;
        EXPECT_EQ (message, c.message) << c.body;
        EXPECT_EQ (WebManager::getMagicLinkPendingFile().exists(), c.sent) << "only a sent link is pending";
    }
}

//==============================================================================
TEST (BrowserSignIn, TheChallengeIsTheBase64UrlOfTheVerifiersDigest)
{
    // RFC 7636, appendix B.
    EXPECT_EQ (pkce::computeCodeChallenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    const juce::String alphabet (pkce::verifierAlphabet);
    ASSERT_EQ (alphabet.length(), 66);
    // The index into the alphabet is the byte modulo 66. 25 and 26 are the step from "Z" to "a",
    // 65 is the last character "~", 66 wraps to "A", 131 is 66 + 65 and gives "~" again, and 255 -
    // 3 * 66 = 57 gives "5".
    const juce::uint8 bytes[] = { 0, 25, 26, 61, 62, 63, 64, 65, 66, 131, 255 };
    EXPECT_EQ (pkce::verifierFromBytes (bytes, sizeof (bytes)), "AZa9-._~A~5");

    juce::StringArray seen;
    for (int i = 0; i < 20; ++i)
    {
        const auto verifier = pkce::generateCodeVerifier();
        EXPECT_EQ (verifier.length(), 64);
        EXPECT_TRUE (verifier.containsOnly (alphabet));
        const auto challenge = pkce::computeCodeChallenge (verifier);
        // A SHA-256 digest has 32 bytes; Base64 makes 44 characters of them, the last a "=", which
        // the URL form leaves out: 43.
        EXPECT_EQ (challenge.length(), 43);
        EXPECT_FALSE (challenge.containsAnyOf ("+/="));
        seen.addIfNotAlreadyThere (verifier);
    }
    EXPECT_EQ (seen.size(), 20);
}

TEST (BrowserSignIn, TheAuthorisePageGetsItsSixParametersInOrder)
{
    const FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    const auto url = pkce::buildAuthorizeUrl ("CH+/", "st4te");

    EXPECT_EQ (url.toString (false), service.getOrigin() + "/o/authorize/");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ("response_type", "code_challenge", "code_challenge_method",
                                                           "client_id", "redirect_uri", "state"));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ("code", "CH+/", "S256", vsweb::serviceAddresses().oauthClientId,
                                                            "vardel-studio://auth", "st4te"));
    EXPECT_TRUE (url.toString (true).contains ("redirect_uri=vardel-studio%3A%2F%2Fauth"));
}

namespace
{
    /** The browser and the authorisation server: remembers each challenge by the code it
        issues and checks the verifier against it at "/o/token/". */
    struct FakeAuthorisation
    {
        explicit FakeAuthorisation (FakeWebService& service)
        {
            service.route ("POST", "/o/token/", [this] (const FakeWebService::Received& r)
            {
                const std::lock_guard<std::mutex> guard (lock);
                const auto found = challenges.find (r.formField ("code"));
                const auto verifier = juce::String (r.formField ("code_verifier"));

                // An unknown code and a verifier whose digest differs from the stored challenge
                // get the same answer. A success therefore proves that the client sent the
                // verifier belonging to the challenge it put into the authorisation URL.
                if (found == challenges.end() || pkce::computeCodeChallenge (verifier) != found->second)
                    return FakeWebService::Reply::json (400, R"({"error":"invalid_grant"})");

                return FakeWebService::Reply::json (200, R"({"access_token":"oa-acc","refresh_token":"oa-ref"})");
            });
        }

        /** Plays the browser: signs in and returns the redirect link. */
        bool open (const juce::URL& url)
        {
            const auto names = url.getParameterNames();
            const auto values = url.getParameterValues();
            const std::lock_guard<std::mutex> guard (lock);
            // Codes count up from "code1" by the number of challenges stored so far; entries are
            // not removed, so the same code is not issued twice.
            const auto code = "code" + std::to_string (challenges.size() + 1);
            challenges[code] = values[names.indexOf ("code_challenge")];
            redirects.add ("vardel-studio://auth?code=" + juce::String (code) + "&state=" + values[names.indexOf ("state")]);
            return true;
        }

        std::mutex lock;
        std::map<std::string, juce::String> challenges;
        juce::StringArray redirects;
    };
}

TEST (BrowserSignIn, TheRedirectSignsInThroughTheDispatch)
{
    WebClientFixture f;
    servesTheSession (f.service);
    FakeAuthorisation browser (f.service);
    // Replaces the real browser launch. The call to open happens inside startOAuthSignIn, so the
    // redirect link is ready when that returns.
    f.web->openInBrowser = [&] (const juce::URL& url) { return browser.open (url); };
    RecordingListener listener (*f.web);
    LinkReceiver receiver (*f.web);

    ASSERT_TRUE (f.web->startOAuthSignIn());
    ASSERT_EQ (browser.redirects.size(), 1);
    EXPECT_EQ (f.web->pendingCodeVerifier.length(), 64);

    sign_in_links::dispatch (browser.redirects[0], receiver);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000));
    EXPECT_EQ (listener.calls, juce::StringArray ("started", "completed"));
    EXPECT_EQ (f.user().getAccessToken(), "oa-acc");
    EXPECT_EQ (storedRefreshToken(), "oa-ref");
    EXPECT_EQ (f.user().getUserEmail(), "ann@example.com") << "the session fetch loads the account";
    EXPECT_TRUE (f.web->pendingCodeVerifier.isEmpty());

    // The same redirect again: nothing is pending any more.
    f.service.clearReceived();
    sign_in_links::dispatch (browser.redirects[0], receiver);
    pumpFor (200);
    EXPECT_TRUE (f.service.receivedAt ("/o/token/").empty());
    EXPECT_EQ (listener.calls.size(), 2);
}

TEST (BrowserSignIn, ARedirectWithoutThePendingStateSendsNothing)
{
    WebClientFixture f;
    FakeAuthorisation browser (f.service);
    f.web->openInBrowser = [&] (const juce::URL& url) { return browser.open (url); };
    RecordingListener listener (*f.web);

    // The pending state is empty at this point too, so an empty state must not pass merely because
    // the two are equal.
    EXPECT_FALSE (f.web->completeOAuthSignIn ("code1", "")) << "nothing pending";
    ASSERT_TRUE (f.web->startOAuthSignIn());
    const auto state = f.web->pendingOAuthState;
    EXPECT_EQ (state.length(), 64);

    EXPECT_FALSE (f.web->completeOAuthSignIn ("code1", ""));
    EXPECT_FALSE (f.web->completeOAuthSignIn ("code1", state + "x"));
    EXPECT_FALSE (f.web->completeOAuthSignIn ("code1", state.toUpperCase()));
    pumpFor (200);
    EXPECT_TRUE (f.service.received().empty());
    EXPECT_TRUE (listener.calls.isEmpty());
    // Refused redirects do not use up the attempt: a stray link with a wrong state cannot end a
    // sign-in in progress.
    EXPECT_EQ (f.web->pendingOAuthState, state);
}

TEST (BrowserSignIn, AfterASecondStartTheFirstRedirectIsRefused)
{
    WebClientFixture f;
    FakeAuthorisation browser (f.service);
    f.web->openInBrowser = [&] (const juce::URL& url) { return browser.open (url); };
    RecordingListener listener (*f.web);
    LinkReceiver receiver (*f.web);

    ASSERT_TRUE (f.web->startOAuthSignIn());
    ASSERT_TRUE (f.web->startOAuthSignIn());
    // The second start has replaced the pending state and verifier; this copy shows later that the
    // refused first redirect did not clear them.
    const auto second = f.web->pendingCodeVerifier;

    ASSERT_EQ (browser.redirects.size(), 2);
    EXPECT_NE (browser.redirects[0].fromFirstOccurrenceOf ("state=", false, false),
               browser.redirects[1].fromFirstOccurrenceOf ("state=", false, false)) << "each start has its own state";

    sign_in_links::dispatch (browser.redirects[0], receiver);
    pumpFor (200);
    EXPECT_TRUE (f.service.receivedAt ("/o/token/").empty()) << "the first state is no longer valid";
    EXPECT_TRUE (listener.calls.isEmpty());
    EXPECT_EQ (f.web->pendingCodeVerifier, second) << "the second attempt stays pending";

    servesTheSession (f.service);
    sign_in_links::dispatch (browser.redirects[1], receiver);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000));
    EXPECT_EQ (listener.calls, juce::StringArray ("started", "completed"));
    EXPECT_EQ (f.user().getAccessToken(), "oa-acc");
}

TEST (BrowserSignIn, AStateIsTakenOnceWhateverTheOutcome)
{
    WebClientFixture f;
    FakeAuthorisation browser (f.service);
    f.web->openInBrowser = [&] (const juce::URL& url) { return browser.open (url); };
    RecordingListener listener (*f.web);

    // A second redirect with the same state, while the first is being exchanged, sends nothing.
    ASSERT_TRUE (f.web->startOAuthSignIn());
    const auto state = f.web->pendingOAuthState;
    // True means that the state matched and the exchange has begun, not that the sign-in will
    // succeed. State and verifier are cleared within this call, before the outcome is reported,
    // which is why the second call is refused while the first is still in progress.
    EXPECT_TRUE (f.web->completeOAuthSignIn ("unknown-code", state));
    EXPECT_FALSE (f.web->completeOAuthSignIn ("unknown-code", state));
    EXPECT_TRUE (f.web->pendingOAuthState.isEmpty());
    EXPECT_TRUE (f.web->pendingCodeVerifier.isEmpty());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000));
    EXPECT_EQ (listener.calls, juce::StringArray ("started", "message:invalid_grant (400)"));
    EXPECT_EQ (f.service.receivedAt ("/o/token/").size(), 1u);

    // After the failure the state stays spent, and a new start makes a new one.
    EXPECT_FALSE (f.web->completeOAuthSignIn ("code1", state));
    ASSERT_TRUE (f.web->startOAuthSignIn());
    EXPECT_NE (f.web->pendingOAuthState, state);
    EXPECT_EQ (f.web->pendingOAuthState.length(), 64);
    pumpFor (100);
    EXPECT_EQ (f.service.receivedAt ("/o/token/").size(), 1u);
}

TEST (BrowserSignIn, EachFailedExchangeShowsItsText)
{
    // The 500 with plain text gives the general text plus the status, the 401 its "error" member
    // plus the status. A 200 goes through two further checks: first that the body has the right
    // format, then that the refresh token is there as well as the access token.
    struct Case { int status; std::string body; const char* message; };
    const Case cases[] = {
        { 500, "Internal Server Error",            "Uh oh, there was a problem. Please try again. (500)" },
        { 401, R"({"error":"invalid_client"})",     "invalid_client (401)" },
        { 200, "<html/>",                           "Authentication failed: Invalid response format" },
        { 200, R"({"access_token":"a"})",           "Authentication failed: Invalid response from server" },
        { 0,   "",                                  "Authentication failed: Connection error" },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f (serviceFor (c.status));
        f.web->openInBrowser = [] (const juce::URL&) { return false; };
        f.service.route ("POST", "/o/token/", FakeWebService::Reply::json (c.status, c.body));
        RecordingListener listener (*f.web);

        EXPECT_FALSE (f.web->startOAuthSignIn()) << "no browser opened";
        const auto state = f.web->pendingOAuthState;
        ASSERT_TRUE (f.web->completeOAuthSignIn ("c", state)) << "a failed launch leaves it pending";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000)) << c.body;
        EXPECT_EQ (listener.calls[1], juce::String ("message:") + c.message);
        EXPECT_TRUE (f.web->pendingCodeVerifier.isEmpty()) << "a failed exchange spends the state";
        EXPECT_FALSE (f.web->completeOAuthSignIn ("c", state));
        EXPECT_FALSE (f.user().isSignedIn());
    }
}

TEST (SignIn, ConcurrencyAFailedSignInIsDroppedOnceTheClientIsGone)
{
    WebClientFixture f;
    // Atomic because the work runs on another thread, while the completion callback is expected on
    // this one and gets by with a plain bool.
    std::atomic<bool> obtained { false };
    bool called = false;
    f.web->signInAsync ([&] { obtained = true; return false; }, [&] (bool) { called = true; });

    while (! obtained.load())
        juce::Thread::sleep (1);
    // Neither this sleep nor the loop above runs the message loop. The pause lets the failed
    // result be posted, and the client is destroyed while it still waits; the pumping afterwards
    // would then deliver it to a callback whose client no longer exists.
    juce::Thread::sleep (50);
    f.web.reset();
    pumpFor (200);
    EXPECT_FALSE (called);
}
