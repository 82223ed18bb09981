/*
 * Drives the login window as its web page would and checks the replies, the page events, the
 * stored tokens and the analytics that follow. The window talks to a fake web service through a
 * real client, and its page view is replaced by one that records events. Page events, the window's
 * callbacks and native replies all land in one log, so a test can compare their order as well as
 * their content. Most calls go through a helper that pumps messages until the reply arrives, since
 * many natives answer only after a request.
 */
#include "web/WebClientFixture.h"

#include "bridge/ViewReaper.h"
#include "constants/LoginPageEvents.h"
#include "core/SettingsStore.h"
#include "editor/login/WebViewLoginEditor.h"
#include "support/AnalyticsRecorder.h"
#include "support/FakePageViews.h"
#include "web/WebLinks.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    /** A page view over a scripted browser that keeps the events sent to the page. */
    struct RecordingView : RecoverableWebView::View
    {
        // The log is held by reference and belongs to the fixture, so it has to outlive the views.
        RecordingView (RecoverableWebView& owner, juce::uint32 generation, const PageViewOptions& options, juce::StringArray& eventLog)
            : RecoverableWebView::View (owner, generation, options, std::make_unique<FakeBrowser> (FakeViewScript {})), log (eventLog) {}

        // Events stop here and are not passed on to the fake browser. A void detail logs the name
        // alone, as in closeModals; otherwise the detail follows as one-line JSON, so the text
        // Check your inbox gives magicLinkSuccess "Check your inbox" with its quotes.
        void dispatchEvent (const juce::String& name, const juce::var& detail) override
        {
            log.add (detail.isVoid() ? name : name + " " + juce::JSON::toString (detail, true));
        }

        juce::StringArray& log;
    };

    void servesTheSession (FakeWebService& service)
    {
        service.route ("GET", "/api/v1/user/", FakeWebService::Reply::json (200, R"({"id":5,"email":"ann@example.com","name":"Ann"})"));
        service.route ("GET", "/api/v1/packages/", FakeWebService::Reply::json (200, "[]"));
        service.route ("GET", "/api/v1/presets/", FakeWebService::Reply::json (200, R"({"preset_browser":{"version":2}})"));
        service.route ("GET", "/api/v1/key-delivery/", FakeWebService::Reply::json (200, R"({"claude-api-key":"k"})"));
    }

    struct LoginWindow : ::testing::Test
    {
        // The variables configure the web client; a derived fixture passes its own to change which
        // service the client talks to.
        explicit LoginWindow (std::vector<std::pair<juce::String, juce::String>> variables = {})
            : client (std::move (variables))
        {
            // The routes are registered before the window is built, so requests to these paths
            // find an answer from the start.
            servesTheSession (client.service);
            window = std::make_unique<WebViewLoginEditor> (*client.web,
                [this] (RecoverableWebView& owner, juce::uint32 generation, const PageViewOptions& options)
                {
                    return std::make_unique<RecordingView> (owner, generation, options, log);
                },
                [] (const RecoverableWebView&) { return true; });
            // Both callbacks write to the log that also takes page events and replies, which lets
            // tests check the order between the three.
            window->onLoginSuccess = [this] { log.add ("onLoginSuccess"); };
            window->onClose = [this] { log.add ("onClose"); };
        }

        /** Calls a native as the page would and returns its reply once it came (void if none came). */
        juce::var call (const juce::String& name, juce::Array<juce::var> arguments = {}, int waitMs = 5000)
        {
            // An unknown name yields a text instead of a crash, so the comparison in the test
            // fails with a readable message.
            const auto* handler = window->getPage().getOptions().getNativeFunctions().find (name);
            if (handler == nullptr)
                return "no such native";

            // Reply and flag live on the heap and are shared with the completion, so an answer
            // that comes after the wait has ended doesn't write into a finished stack frame.
            auto reply = std::make_shared<juce::var>();
            auto answered = std::make_shared<bool> (false);
            (*handler) (arguments, NativeCompletion ([this, reply, answered] (const juce::var& value)
            {
                *reply = value;
                *answered = true;
                // The reply is logged at the moment it arrives, so its place among the events
                // shows what was sent before it and what after.
                log.add ("reply " + juce::JSON::toString (value, true));
            }));
            // Natives that wait for a request need the message loop to run. The wait ends with the
            // first reply, so waitMs is only an upper limit.
            pumpMessagesUntil ([answered] { return *answered; }, waitMs);
            return *reply;
        }

        static juce::String json (const juce::var& value) { return juce::JSON::toString (value, true); }

        WebClientFixture client;
        // Declared before window and so destroyed after it: the recording views and the window's
        // callbacks write to this log.
        juce::StringArray log;
        juce::StringArray opened;
        std::unique_ptr<WebViewLoginEditor> window;
    };

    struct LoginWindowWithoutService : LoginWindow
    {
        // Gives the client variables under which its requests reach no server, for the tests of
        // connection failures.
        LoginWindowWithoutService() : LoginWindow (serviceFor (0)) {}
    };
}

TEST_F (LoginWindow, IsAChildWindowNamedForTheEditorThatOpensTheLoginRoute)
{
    EXPECT_EQ (window->getName(), "WebViewLoginEditor");
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_FALSE (window->isOpaque());

    ASSERT_NE (window->getPage().getCurrentView(), nullptr);
    // The cast is to a reference, so a view with another kind of browser throws and fails the
    // test; the assertion above rules out a null view first.
    auto& browser = dynamic_cast<FakeBrowser&> (window->getPage().getCurrentView()->getBrowser());
    ASSERT_EQ (browser.addresses.size(), 1);
    // The query is cut off before the comparison, so only the route matters and parameters may
    // vary.
    EXPECT_TRUE (browser.addresses[0].upToFirstOccurrenceOf ("?", false, false).endsWith ("/login")) << browser.addresses[0];
    const auto& options = window->getPage().getOptions();
    EXPECT_TRUE (options.servesPages());
    EXPECT_TRUE (options.isNativeIntegrationEnabled());
    EXPECT_TRUE (options.keepsPageLoadedWhenBrowserIsHidden());

    // Each of these names has to be found; further natives would not fail the test.
    const juce::StringArray natives { "getVersionString", "getUserEmail", "openURL", "loginWithEmail", "oauthSignIn",
                                      "getSSOButtonsVisibility", "requestMagicLink", "getShowPluginGetStarted",
                                      "setShowPluginGetStarted", "getShouldShowMarketingConsent", "saveMarketingPreference",
                                      "marketingConsentComplete" };
    for (const auto& name : natives)
        EXPECT_NE (options.getNativeFunctions().find (name), nullptr) << name;

    window->setBounds (0, 0, 640, 480);
    // The window passes its size down in two steps: the page fills the window and the current view
    // fills the page.
    EXPECT_EQ (window->getPage().getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
    EXPECT_EQ (window->getPage().getCurrentView()->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
}

TEST_F (LoginWindow, SmallNativesAnswerPlainArrays)
{
    client.user().setUserData (juce::JSON::parse (R"({"id":5,"email":"ann@example.com"})"));
    EXPECT_EQ (json (call ("getVersionString")), R"(["3.2.1"])");
    EXPECT_EQ (json (call ("getUserEmail")), R"(["ann@example.com"])");

    // The program's runner is a JUCE application; a plug-in's host is not.
    EXPECT_EQ (json (call ("getSSOButtonsVisibility")), "[true]");
    // JUCE takes a null createInstance to mean that the code runs inside a host and not as an
    // application. The pointer is global to the process, so it is put back right after the call
    // and before the result is checked; otherwise later tests would run as if in a plug-in.
    const auto creator = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = nullptr;
    const auto inPlugIn = json (call ("getSSOButtonsVisibility"));
    juce::JUCEApplicationBase::createInstance = creator;
    EXPECT_EQ (inPlugIn, "[false]");

    client.web->shouldShowMarketingConsent = true;
    EXPECT_EQ (json (call ("getShouldShowMarketingConsent")), "[true]");
}

TEST_F (LoginWindow, GetStartedFlagIsTrueUntilSetAndIsStoredInSettings)
{
    EXPECT_EQ (json (call ("getShowPluginGetStarted")), "[true]");
    // Without an argument the setter answers false and changes nothing, as the next read shows.
    EXPECT_EQ (json (call ("setShowPluginGetStarted")), "[false]");
    EXPECT_EQ (json (call ("getShowPluginGetStarted")), "[true]");

    // The reply says that the value was accepted and is not the value itself: storing false
    // answers true.
    EXPECT_EQ (json (call ("setShowPluginGetStarted", { false })), "[true]");
    EXPECT_EQ (json (call ("getShowPluginGetStarted")), "[false]");

    // Reads the file and not the store's memory, so the test proves that the value is on disk by
    // the time the natives have answered.
    const auto text = SettingsStore::getInstance().getFile().loadFileAsString();
    const auto stored = juce::JSON::parse (text)["settings"];
    // A missing property would also convert to false, and a text could pass for a flag, so
    // presence and type are checked before the value.
    ASSERT_TRUE (stored.hasProperty ("show_plugin_get_started")) << text;
    EXPECT_TRUE (stored["show_plugin_get_started"].isBool()) << text;
    EXPECT_FALSE ((bool) stored["show_plugin_get_started"]);
}

TEST_F (LoginWindow, WebLinksOpenOnlyTheirTable)
{
    // Records the address with its query instead of starting a browser; returning true reports
    // that it opened.
    client.web->openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (true)); return true; };
    const auto& addresses = vsweb::serviceAddresses();

    struct Case { juce::Array<juce::var> arguments; const char* reply; juce::String opens; };
    // An empty opens means that no address may be opened. Keys match by exact case, so Signup is
    // refused although signup works, and a call without arguments answers false as well.
    const std::vector<Case> cases {
        { { "signup" }, "[true]", addresses.webServiceBaseUrl + "/accounts/signup/?utm_source=vardel_studio_app&utm_medium=login&next=/pricing/" },
        { { "forgotPassword" }, "[true]", addresses.webServiceBaseUrl + "/accounts/password/reset/" },
        { { "privacy" }, "[true]", appendTrackingParameters (addresses.privacyPolicyUrl, "login") },
        { { "terms" }, "[true]", appendTrackingParameters (addresses.termsUrl, "login") },
        { { "Signup" }, "[false]", {} },
        { { "pricing" }, "[false]", {} },
        { {}, "[false]", {} },
    };

    for (const auto& c : cases)
    {
        // Emptied for each case, so an address opened by one row can't satisfy the next.
        opened.clear();
        const auto label = c.arguments.isEmpty() ? juce::String ("(none)") : c.arguments[0].toString();
        EXPECT_EQ (json (call ("openURL", c.arguments)), c.reply) << label;
        if (c.opens.isEmpty())
            EXPECT_TRUE (opened.isEmpty()) << label;
        else
            EXPECT_EQ (opened, juce::StringArray (c.opens)) << label;
    }

    EXPECT_TRUE (getLoginPageLink ("privacy").endsWith ("utm_medium=login")) << getLoginPageLink ("privacy");
    EXPECT_FALSE (getLoginPageLink ("forgotPassword").contains ("utm_"));
}

TEST_F (LoginWindow, APasswordSignInSendsTheEventThenTheCallbackThenTheReply)
{
    AnalyticsRecorder analytics;
    // The service accepts only the exact user name and password as form fields, so a 200 also
    // proves how the window sends them.
    client.service.route ("POST", "/api/v1/token/", [] (const FakeWebService::Received& r)
    {
        if (r.formField ("username") != "ann@example.com" || r.formField ("password") != "s3cret")
            return FakeWebService::Reply::json (401, R"({"detail":"No active account found with the given credentials"})");
        return FakeWebService::Reply::json (200, R"({"access":"acc-1","refresh":"ref-1","detail":"Welcome back"})");
    });

    const auto answer = call ("loginWithEmail", { "ann@example.com", "s3cret" }, 10000);
    // The reply holds success, HTTP status, message and outcome in that order. The message is the
    // detail field of the service's answer.
    EXPECT_EQ (json (answer), R"([true, 200, "Welcome back", "success"])");
    EXPECT_EQ (client.user().getAccessToken(), "acc-1");
    EXPECT_EQ (client.user().getRefreshToken(), "ref-1");

    // The whole log is compared: the page learns of the sign-in first, then the owner's callback
    // runs, and the native's reply comes last.
    juce::StringArray expected { "loginSuccess", "onLoginSuccess" };
    expected.add ("reply " + json (answer));
    EXPECT_EQ (log, expected);

    const auto events = analytics.getEvents();
    const auto loggedIn = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Logged In"; });
    ASSERT_NE (loggedIn, events.end()) << analytics.getNames().joinIntoString (", ").toStdString();
    EXPECT_EQ (loggedIn->parameters["Login Method"], "email");
    // One sign-in has to be reported exactly once, even though both an event and a callback
    // announce it.
    EXPECT_EQ (analytics.count ("Logged In"), 1);
}

TEST_F (LoginWindow, WrongCredentialsAreRefusedAndTheTokensStayAsTheyWere)
{
    // Starts from an existing sign-in, so a refused attempt that cleared or overwrote the tokens
    // would show.
    client.signIn ("old-access", "old-refresh");
    client.service.route ("POST", "/api/v1/token/", FakeWebService::Reply::json (401, R"({"detail":"No active account found"})"));

    EXPECT_EQ (json (call ("loginWithEmail", { "ann@example.com", "wrong" }, 10000)),
               R"([false, 401, "No active account found", "auth_failed"])");
    EXPECT_EQ (client.user().getAccessToken(), "old-access");
    EXPECT_EQ (client.user().getRefreshToken(), "old-refresh");
    EXPECT_FALSE (log.contains ("loginSuccess"));
    EXPECT_FALSE (log.contains ("onLoginSuccess"));
}

TEST_F (LoginWindow, ASuccessAnswerWithoutBothTokensIsAFailureAndTheTokensStay)
{
    client.signIn ("old-access", "old-refresh");
    // Covers a missing, an empty and a wrongly typed token as well as a body that isn't JSON. One
    // usable token isn't enough: {"access":"a"} fails like {}.
    for (const auto* body : { R"({})", R"({"access":"a"})", R"({"refresh":"r"})", R"({"access":"","refresh":"r"})",
                              R"({"access":5,"refresh":["r"]})", R"(not json)" })
    {
        log.clear();
        client.service.route ("POST", "/api/v1/token/", FakeWebService::Reply::json (200, body));
        // The reply keeps the real HTTP status, so a 200 stands next to false here; callers have
        // to go by the first element and not by the status.
        EXPECT_EQ (json (call ("loginWithEmail", { "ann@example.com", "s3cret" }, 10000)),
                   R"([false, 200, "The sign-in service answered without a sign-in. Please try again later.", "error"])") << body;
        EXPECT_EQ (client.user().getAccessToken(), "old-access") << body;
        EXPECT_EQ (client.user().getRefreshToken(), "old-refresh") << body;
        EXPECT_FALSE (log.contains ("loginSuccess")) << body;
    }
}

TEST_F (LoginWindow, FewerThanTwoArgumentsAnswerAtOnce)
{
    // The arguments are checked before any request is made, so the status is 0 and the service
    // receives nothing.
    EXPECT_EQ (json (call ("loginWithEmail", { "ann@example.com" }, 1000)),
               R"([false, 0, "Email address and password are required", "error"])");
    EXPECT_TRUE (client.service.receivedAt ("/api/v1/token/").empty());
}

TEST_F (LoginWindowWithoutService, NoServerGivesTheConnectionMessage)
{
    // Status 0 also stands for a request that got no HTTP answer; only the message tells it from
    // missing arguments.
    EXPECT_EQ (json (call ("loginWithEmail", { "ann@example.com", "pw" }, 15000)),
               R"([false, 0, "Unable to connect to the server. Please check your internet connection and try again.", "error"])");
}

TEST_F (LoginWindow, AWindowDeletedMidSignInGetsNoReply)
{
    client.service.route ("POST", "/api/v1/token/", [] (const FakeWebService::Received&)
    {
        auto reply = FakeWebService::Reply::json (200, R"({"access":"a","refresh":"r"})");
        // The delay keeps the request under way while the window is deleted below.
        reply.delayMs = 300;
        return reply;
    });

    const auto* handler = window->getPage().getOptions().getNativeFunctions().find ("loginWithEmail");
    ASSERT_NE (handler, nullptr);
    // The counter is shared with the completion, so a late reply would still have valid memory to
    // count in.
    auto replies = std::make_shared<int> (0);
    (*handler) ({ "ann@example.com", "pw" }, NativeCompletion ([replies] (const juce::var&) { ++*replies; }));
    // The handler belongs to the window's page options, so the pointer found above must not be
    // used after this.
    window.reset();

    // The condition is never true, so messages run for the full 1500 ms, five times the service's
    // delay, and a late reply would have time to arrive.
    pumpMessagesUntil ([] { return false; }, 1500);
    EXPECT_EQ (*replies, 0);
}

TEST_F (LoginWindow, MagicLinkRequestsAnswerThenSendTheirEvent)
{
    AnalyticsRecorder analytics;
    client.service.route ("POST", "/api/v2/magic-link/request/", FakeWebService::Reply::json (200, R"({"detail":"Check your inbox"})"));

    EXPECT_EQ (json (call ("requestMagicLink")), R"([false, "Email address is required"])");
    // A missing address gets only a reply; no event goes to the page.
    EXPECT_EQ (log, juce::StringArray ({ R"(reply [false, "Email address is required"])" }));
    log.clear();

    EXPECT_EQ (json (call ("requestMagicLink", { "ann@example.com" })), R"([true, "Check your inbox"])");
    // The event follows the reply, and call returns as soon as the reply is in, so the second log
    // entry needs a wait of its own.
    pumpMessagesUntil ([this] { return log.size() >= 2; }, 2000);
    EXPECT_EQ (log, juce::StringArray ({ R"(reply [true, "Check your inbox"])", R"(magicLinkSuccess "Check your inbox")" }));
    // A granted link request sets the method now, although the sign-in itself completes later,
    // outside this call.
    EXPECT_EQ (window->getLoginMethod(), "magic_link");

    // Completing the sign-in reports the remembered method and then clears it, so a later sign-in
    // can't inherit it.
    window->handleSuccessfulLogin();
    const auto events = analytics.getEvents();
    const auto loggedIn = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Logged In"; });
    ASSERT_NE (loggedIn, events.end());
    EXPECT_EQ (loggedIn->parameters["Login Method"], "magic_link");
    EXPECT_EQ (window->getLoginMethod(), "");
}

TEST_F (LoginWindow, AFailedLinkRequestRepliesThenSendsTheSameText)
{
    client.service.route ("POST", "/api/v2/magic-link/request/", FakeWebService::Reply::json (400, R"({"detail":"Unknown address"})"));

    EXPECT_EQ (json (call ("requestMagicLink", { "nobody@example.com" })), R"([false, "Unknown address"])");
    pumpMessagesUntil ([this] { return log.size() >= 2; }, 2000);
    EXPECT_EQ (log, juce::StringArray ({ R"(reply [false, "Unknown address"])", R"(magicLinkError "Unknown address")" }));
    // A refused request leaves the method empty, so a later sign-in isn't credited to a link that
    // was never granted.
    EXPECT_EQ (window->getLoginMethod(), "");
}

TEST_F (LoginWindow, BrowserSignInRecordsTheProviderOnlyWhenTheBrowserOpened)
{
    AnalyticsRecorder analytics;
    // A browser that doesn't open gives false, and the provider isn't remembered.
    client.web->openInBrowser = [] (const juce::URL&) { return false; };
    EXPECT_EQ (json (call ("oauthSignIn", { "google" })), "[false]");
    EXPECT_EQ (window->getLoginMethod(), "");

    client.web->openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (true)); return true; };
    EXPECT_EQ (json (call ("oauthSignIn", { "google" })), "[true]");
    EXPECT_EQ (window->getLoginMethod(), "google");
    ASSERT_EQ (opened.size(), 1);
    // The address carries a PKCE challenge made with the S256 method.
    EXPECT_TRUE (opened[0].contains ("code_challenge_method=S256")) << opened[0];

    window->handleSuccessfulLogin();
    const auto events = analytics.getEvents();
    const auto loggedIn = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Logged In"; });
    ASSERT_NE (loggedIn, events.end());
    EXPECT_EQ (loggedIn->parameters["Login Method"], "google");
}

TEST_F (LoginWindow, MarketingPreferenceReplies)
{
    // The user's id becomes part of the request path: id 5 posts to /api/v1/user/5/userprofile/.
    client.user().setUserData (juce::JSON::parse (R"({"id":5,"email":"ann@example.com"})"));
    client.signIn ("acc-1", "ref-1");

    EXPECT_EQ (json (call ("saveMarketingPreference")), R"([false, "Marketing preference value is required"])");

    client.service.route ("POST", "/api/v1/user/5/userprofile/", FakeWebService::Reply::json (201, R"({"accept_marketing":true})"));
    EXPECT_EQ (json (call ("saveMarketingPreference", { true })), "[true]");
    const auto sent = client.service.receivedAt ("/api/v1/user/5/userprofile/");
    ASSERT_EQ (sent.size(), 1u);
    // The request body is JSON with a real boolean, and the access token travels as a bearer
    // token.
    EXPECT_EQ (juce::JSON::parse (juce::String (sent[0].body))["accept_marketing"], juce::var (true));
    EXPECT_EQ (sent[0].header ("Authorization").value_or (""), "Bearer acc-1");

    client.service.route ("POST", "/api/v1/user/5/userprofile/", FakeWebService::Reply::json (400, R"({"error":"bad"})"));
    // On an error status the service's body is handed over as text, so its quotes appear escaped
    // inside the reply.
    EXPECT_EQ (json (call ("saveMarketingPreference", { false })), R"([false, "{\"error\":\"bad\"}"])");
}

TEST_F (LoginWindowWithoutService, MarketingPreferenceWithNoServer)
{
    client.user().setUserData (juce::JSON::parse (R"({"id":5,"email":"ann@example.com"})"));
    const auto answer = call ("saveMarketingPreference", { true }, 15000);
    ASSERT_TRUE (answer.isArray()) << json (answer);
    EXPECT_FALSE ((bool) answer[0]);
    // Only the shape is fixed here: false, then some message for the page to show.
    EXPECT_TRUE (answer[1].toString().isNotEmpty());
}

TEST_F (LoginWindow, DismissSendsCloseModalsOnceHiddenAndTwiceVisible)
{
    window->dismiss();
    // Dismissing a hidden window still tells the page to close its modals, but the owner's onClose
    // isn't called.
    EXPECT_EQ (log, juce::StringArray ({ "closeModals" }));

    log.clear();
    window->setVisible (true);
    window->dismiss();
    EXPECT_EQ (log, juce::StringArray ({ "closeModals", "closeModals", "onClose" }));
    EXPECT_FALSE (window->isVisible());

    log.clear();
    window->setVisible (true);
    // Finishing the consent step dismisses the window in the same way, and its reply comes after
    // onClose, when the window is already hidden.
    EXPECT_EQ (json (call ("marketingConsentComplete")), "[true]");
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (log, juce::StringArray ({ "closeModals", "closeModals", "onClose", "reply [true]" }));
}

TEST_F (LoginWindow, StatusAndStartEventsCarryTheirPayloads)
{
    window->showMessage (R"(Link "expired")");
    window->signInStarted();
    // The message travels as a JSON string, so its inner quotes are escaped; signInStarted has no
    // detail and is logged by name alone.
    EXPECT_EQ (log, juce::StringArray ({ R"(notification "Link \"expired\"")", "signInStarted" }));
}

TEST_F (LoginWindow, APageThatNeverLoadsGivesWayToANoticeWhoseButtonStartsTheBrowserSignIn)
{
    FakeViewFactory factory;
    factory.scriptFor = [] (juce::uint32)
    {
        FakeViewScript script;
        // The fake page never starts to load, so each view the window tries fails in turn.
        script.beginsLoading = false;
        return script;
    };
    const auto inWindow = [] (const RecoverableWebView&) { return true; };
    const auto& texts = vardel::PageNotice::texts();
    client.web->openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (true)); return true; };

    // This window's views come from the factory and not from RecordingView, so their events don't
    // reach the log.
    window = std::make_unique<WebViewLoginEditor> (*client.web, factory.make(), inWindow);
    window->setBounds (0, 0, 1144, 662);
    auto& notice = window->getNotice();
    EXPECT_FALSE (notice.isVisible());

    // Ticks are made by hand instead of waiting for a timer. The page has to give up within 27 of
    // them; the bound keeps the loop from running forever if it doesn't.
    for (int i = 0; i < 27 && ! window->getPage().hasGivenUp(); ++i)
        window->getPage().tick();
    ASSERT_TRUE (window->getPage().hasGivenUp());
    EXPECT_EQ (factory.views.size(), (size_t) RecoverableWebView::viewLimit);
    EXPECT_TRUE (notice.isVisible());
    EXPECT_FALSE (window->getPage().isVisible());
    // The notice takes over the window's whole area, and the page is hidden so that the two never
    // show together.
    EXPECT_EQ (notice.getBounds(), window->getLocalBounds());
    ASSERT_TRUE (notice.getSignInButton().isVisible()) << "the test runner is a program";

    // triggerClick only posts the click, so messages have to run before the address is recorded.
    // The later onClick call runs the handler at once and needs no wait.
    notice.getSignInButton().triggerClick();
    pumpMessagesUntil ([this] { return ! opened.isEmpty(); }, 2000);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].contains ("code_challenge_method=S256")) << opened[0];
    EXPECT_EQ (notice.getStatus(), texts.browserOpened);
    // No provider is chosen from the notice, so the method is the general word browser.
    EXPECT_EQ (window->getLoginMethod(), "browser");

    // What the sign-in reports later shows where the page would have shown it.
    window->showMessage ("The link has expired");
    EXPECT_EQ (notice.getStatus(), "The link has expired");

    client.web->openInBrowser = [] (const juce::URL&) { return false; };
    notice.getSignInButton().onClick();
    EXPECT_EQ (notice.getStatus(), texts.browserNotOpened);

    // A plug-in offers no browser sign-in: its link would reach only the program.
    const auto creator = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = nullptr;
    // The pointer is null only while the constructor runs, so the button's visibility checked
    // below was settled during construction.
    WebViewLoginEditor inPlugIn (*client.web, factory.make(), inWindow);
    juce::JUCEApplicationBase::createInstance = creator;
    EXPECT_FALSE (inPlugIn.getNotice().getSignInButton().isVisible());

    // The window is a fixture member and would outlive the local factory, so it is dropped here.
    // The time given to collect lies blankPageWaitMs ahead, which stands in for really waiting
    // that long.
    window.reset();
    ViewReaper::getInstance().collect (juce::Time::getMillisecondCounter() + ViewReaper::blankPageWaitMs);
}
