/*
 * Shows the sign-in page in a web view and carries out what it asks for: password, browser and
 * magic-link sign-in, links, and a few stored settings. Natives answer with arrays the page reads
 * by position, while events tell it of changes it did not ask about. Slow requests run away from
 * the message thread, and their results come back through a SafePointer, so a closed window is
 * skipped. The sign-in routes share loginMethod, which handleSuccessfulLogin logs and clears. If
 * the page gives up, a native notice takes its place.
 */
#include "editor/login/WebViewLoginEditor.h"

#include "constants/AnalyticsCatalogue.h"
#include "constants/BuildIdentity.h"
#include "constants/LoginPageEvents.h"
#include "core/Analytics.h"
#include "core/BoundedJson.h"
#include "core/DataFolders.h"
#include "core/LoginTrace.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "web/AccountRequests.h"
#include "web/AnalyticsSuperProperties.h"
#include "web/User.h"
#include "web/WebLinks.h"
#include "web/WebManager.h"

namespace events = vardel::login_page_events;

namespace
{
    constexpr int loggedInEvent = 18;
    constexpr int modalResultOfProgramClose = 1234;
    const juce::Identifier showPluginGetStartedKey { settings_keys::show_plugin_get_started };

    // The order of the values is the contract with the page, as they carry no names.
    juce::var reply (std::initializer_list<juce::var> values)
    {
        juce::Array<juce::var> items (values);
        return juce::var (items);
    }

    // Array's operator[] returns a default var for an index out of range, so a missing argument
    // reads as empty text.
    juce::String textOf (const juce::Array<juce::var>& arguments, int index)
    {
        return arguments[index].toString();
    }
}

// The page names a link by key and the address is chosen here, so a page call cannot open an
// address of its own. An unknown key gives an empty string, which openLink answers with false.
juce::String getLoginPageLink (const juce::String& key)
{
    const auto& addresses = vsweb::serviceAddresses();

    if (key == "signup")
        return addresses.webServiceBaseUrl + "/accounts/signup/?utm_source=" + trackingSourceTag + "&utm_medium=login&next=/pricing/";
    if (key == "forgotPassword")
        return addresses.passwordResetUrl;
    if (key == "privacy")
        return appendTrackingParameters (addresses.privacyPolicyUrl, "login");
    if (key == "terms")
        return appendTrackingParameters (addresses.termsUrl, "login");
    return {};
}

WebViewLoginEditor::WebViewLoginEditor (WebManager& web, RecoverableWebView::ViewFactory makeView,
                                        RecoverableWebView::InWindowTest inWindowTest)
    : LoginEditorBase (web)
{
    setOpaque (false);
    page = std::make_unique<RecoverableWebView> (createWebViewOptions(), std::move (makeView), std::move (inWindowTest));
    // Set before the page is sent to its resource, so that giving up during the first load is also
    // handled.
    page->onGaveUp = [this] { pageGaveUp(); };
    page->goToResource (pageName);
    addAndMakeVisible (*page);

    notice.setBrowserSignInOffered (offersBrowserSignIn());
    // The notice has no page to report through, so the result of starting the browser is shown as
    // its own status text.
    notice.onSignInWithBrowser = [this]
    {
        const auto& texts = vardel::PageNotice::texts();
        notice.setStatus (beginBrowserSignIn ("browser") ? texts.browserOpened : texts.browserNotOpened);
    };
    // Added without being made visible; pageGaveUp shows it later.
    addChildComponent (notice);
}

// JUCE sets createInstance when the code runs as an application, so a plug-in inside a host gives
// false. The page's buttons and the notice both use this answer and therefore agree.
bool WebViewLoginEditor::offersBrowserSignIn()
{
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

void WebViewLoginEditor::pageGaveUp()
{
    page->setVisible (false);
    notice.setVisible (true);
    notice.toFront (false);
}

WebViewLoginEditor::~WebViewLoginEditor() = default;

// The natives capture this window and the web manager unguarded. The options go into the page,
// which this window owns, but work that outlives a call must use a SafePointer instead.
PageViewOptions WebViewLoginEditor::createWebViewOptions()
{
    auto* self = this;
    auto& web = webManager;

    return PageViewOptions (makeWebViewOptions())
        .withNativeFunction ("getVersionString", [] (const juce::Array<juce::var>&, NativeCompletion completion)
                             { completion (reply ({ vardel::constants::buildIdentity().versionNumber })); })
        .withNativeFunction ("getUserEmail", [&web] (const juce::Array<juce::var>&, NativeCompletion completion)
                             { completion (reply ({ web.getUser() != nullptr ? web.getUser()->getUserEmail() : juce::String() })); })
        .withNativeFunction ("openURL", [self] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
                             { self->openLink (arguments, std::move (completion)); })
        .withNativeFunction ("loginWithEmail", [self] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
                             { self->handleLoginWithEmail (arguments, std::move (completion)); })
        .withNativeFunction ("oauthSignIn", [self] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
                             { self->startBrowserSignIn (arguments, std::move (completion)); })
        .withNativeFunction ("getSSOButtonsVisibility", [] (const juce::Array<juce::var>&, NativeCompletion completion)
                             { completion (reply ({ offersBrowserSignIn() })); })
        .withNativeFunction ("requestMagicLink", [self] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
                             { self->handleRequestMagicLink (arguments, std::move (completion)); })
        .withNativeFunction ("getShowPluginGetStarted", [] (const juce::Array<juce::var>&, NativeCompletion completion)
                             {
                                 // A value that was never stored is void and counts as true, so
                                 // the get-started view is on until the page saves a choice.
                                 const auto stored = SettingsStore::getInstance().getValue (showPluginGetStartedKey);
                                 completion (reply ({ stored.isVoid() ? true : (bool) stored }));
                             })
        .withNativeFunction ("setShowPluginGetStarted", [] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
                             {
                                 if (arguments.isEmpty())
                                 {
                                     completion (reply ({ false }));
                                     return;
                                 }
                                 SettingsStore::getInstance().setValue (showPluginGetStartedKey, (bool) arguments[0]);
                                 completion (reply ({ true }));
                             })
        .withNativeFunction ("getShouldShowMarketingConsent", [&web] (const juce::Array<juce::var>&, NativeCompletion completion)
                             { completion (reply ({ web.shouldShowMarketingConsent })); })
        .withNativeFunction ("saveMarketingPreference", [self] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
                             { self->saveMarketingPreference (arguments, std::move (completion)); })
        .withNativeFunction ("marketingConsentComplete", [self] (const juce::Array<juce::var>&, NativeCompletion completion)
                             {
                                 self->dismiss();
                                 completion (reply ({ true }));
                             })
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withNativeIntegrationEnabled()
        // No development origin: the page's calls carry a password.
        .withResourceProvider ([] (const juce::String& path) { return servePageResource (path); });
}

// Before the page is made, or while it has no current view, the event is dropped and not queued.
void WebViewLoginEditor::sendEvent (const juce::Identifier& event, const juce::var& payload)
{
    if (auto* view = page != nullptr ? page->getCurrentView() : nullptr)
        view->dispatchEvent (event.toString(), payload);
}

void WebViewLoginEditor::openLink (const juce::Array<juce::var>& arguments, NativeCompletion completion)
{
    // Missing argument and unknown key both end as an empty link, so one test covers the two.
    const auto link = arguments.isEmpty() ? juce::String() : getLoginPageLink (textOf (arguments, 0));

    if (link.isEmpty())
    {
        completion (reply ({ false }));
        return;
    }

    // Opened as written: parsing would escape the "/" of the sign-up page's query again.
    webManager.openInBrowser (juce::URL::createWithoutParsing (link));
    completion (reply ({ true }));
}

// The method name is optional: without it the sign-in still starts and loginMethod keeps its
// value.
void WebViewLoginEditor::startBrowserSignIn (const juce::Array<juce::var>& arguments, NativeCompletion completion)
{
    completion (reply ({ beginBrowserSignIn (arguments.isEmpty() ? juce::String() : textOf (arguments, 0)) }));
}

bool WebViewLoginEditor::beginBrowserSignIn (const juce::String& method)
{
    const bool started = webManager.startOAuthSignIn();

    // Recorded once the start has succeeded, so a failed attempt does not replace the method of an
    // earlier one that may still complete.
    if (started && method.isNotEmpty())
        loginMethod = method;

    return started;
}

void WebViewLoginEditor::handleLoginWithEmail (const juce::Array<juce::var>& arguments, NativeCompletion completion)
{
    if (arguments.size() < 2)
    {
        // The same four positions as the later answers: success, status code, text, outcome. The
        // status is 0 because no request was sent.
        completion (reply ({ false, 0, "Email address and password are required", "error" }));
        return;
    }

    const auto email = textOf (arguments, 0);
    const auto password = textOf (arguments, 1);

    // Clears what an earlier browser or magic-link attempt left behind; an empty method is logged
    // as "email".
    loginMethod = {};
    vardel_studio::LoginTrace::begin ("email");

    // Shared by both closures: the work fills it in and the ending reads it, so the details
    // outlive the first closure.
    auto request = std::make_shared<TokenRequest>();
    juce::Component::SafePointer<WebViewLoginEditor> safeThis (this);
    auto* user = webManager.getUser();

    webManager.signInAsync (
        [request, user, email, password]
        {
            try
            {
                request->response = vsweb::getToken (email, password);
                juce::var parsed;
                // Parsed before success is tested, because a refusal's "detail" is the text the
                // page shows. A body that is not a JSON object leaves the detail empty.
                if (parseBoundedJson (request->response.body, parsed).wasOk() && parsed.getDynamicObject() != nullptr)
                    request->detail = parsed.getProperty ("detail", {}).toString();

                if (! request->response.success)
                    return false;

                // Only non-empty strings count as tokens. A number, a missing field or an
                // unreadable body gives empty text, so a successful status with {"access": "abc"}
                // alone ends as withoutTokens.
                const auto& accessValue = parsed.getProperty ("access", {});
                const auto& refreshValue = parsed.getProperty ("refresh", {});
                const auto access = accessValue.isString() ? accessValue.toString() : juce::String();
                const auto refresh = refreshValue.isString() ? refreshValue.toString() : juce::String();
                if (access.isEmpty() || refresh.isEmpty())
                {
                    request->withoutTokens = true;
                    return false;
                }

                // Both tokens are set within one applySignIn call, so the pair is handed over as a
                // single change.
                if (user != nullptr)
                    user->applySignIn ([user, access, refresh]
                                       {
                                           user->setAccessToken (access);
                                           user->setRefreshToken (refresh);
                                       });
                return true;
            }
            catch (const vsweb::BadWebRequestException& e)
            {
                request->exceptionMessage = juce::String (e.what());
                return false;
            }
        },
        [safeThis, request, completion] (bool)
        {
            // The bool is ignored because the request tells the failures apart. If the window is
            // gone, so is its page, and the completion is left uncalled.
            if (auto* window = safeThis.getComponent())
                window->passwordSignInEnded (*request, completion);
        });
}

// Order matters here: an answer without tokens still has response.success set, so it must be
// caught before that flag is read, or it would pass as a login.
void WebViewLoginEditor::passwordSignInEnded (TokenRequest& request, const NativeCompletion& completion)
{
    if (request.exceptionMessage.has_value())
    {
        vardel_studio::LoginTrace::finish ("login_exception");
        // An exception text of exactly "0" gives the connection message; any other text is
        // appended to the general one.
        const auto message = *request.exceptionMessage == "0"
                                 ? juce::String ("Unable to connect to the server. Please check your internet connection and try again.")
                                 : "An error occurred. Please check your sign in details are correct and your network is connected. " + *request.exceptionMessage;
        completion (reply ({ false, 0, message, "error" }));
        return;
    }

    if (request.withoutTokens)
    {
        vardel_studio::LoginTrace::finish ("login_without_tokens");
        completion (reply ({ false, request.response.statusCode,
                             "The sign-in service answered without a sign-in. Please try again later.", "error" }));
        return;
    }

    const bool success = request.response.success;
    const juce::String outcome = success ? "success" : "auth_failed";

    // The success path leaves the trace open, as dismiss still adds its "visible" milestone. The
    // owner's onLoginSuccess runs inside the handler, before the page is answered.
    if (success)
        handleSuccessfulLogin();
    else
        vardel_studio::LoginTrace::finish ("login_" + outcome);

    // A refusal with status 401 and detail "Bad login" becomes [false, 401, "Bad login",
    // "auth_failed"].
    completion (reply ({ success, request.response.statusCode, request.detail, outcome }));
}

void WebViewLoginEditor::handleRequestMagicLink (const juce::Array<juce::var>& arguments, NativeCompletion completion)
{
    if (arguments.isEmpty())
    {
        completion (reply ({ false, "Email address is required" }));
        return;
    }

    // The request waits for the service: it runs on the pool, and answers here.
    juce::Component::SafePointer<WebViewLoginEditor> safeThis (this);
    auto& web = webManager;
    // The answer may arrive on another thread, so it is posted to the message thread before the
    // SafePointer is read. The web manager is held by reference and has to outlive the request.
    web.runAsync ([&web, safeThis, completion, email = textOf (arguments, 0)]
    {
        web.requestMagicLink (email, [&web, safeThis, completion] (bool sent, const juce::String& message)
        {
            web.postToMessageThread ([safeThis, completion, sent, message]
            {
                if (auto* window = safeThis.getComponent())
                    window->magicLinkAnswered (completion, sent, message);
            });
        });
    });
}

void WebViewLoginEditor::magicLinkAnswered (const NativeCompletion& completion, bool sent, const juce::String& message)
{
    completion (reply ({ sent, message }));

    if (sent)
    {
        // Remembered for the login that may follow once the link is used. A failed request leaves
        // the earlier method in place.
        loginMethod = "magic_link";
        sendEvent (events::magicLinkSuccess, message);
    }
    else
    {
        sendEvent (events::magicLinkError, message);
    }
}

void WebViewLoginEditor::saveMarketingPreference (const juce::Array<juce::var>& arguments, NativeCompletion completion)
{
    if (arguments.isEmpty())
    {
        completion (reply ({ false, "Marketing preference value is required" }));
        return;
    }

    const bool accepted = (bool) arguments[0];
    // User data is read here and copied, so the pool job does not touch the user object. Without a
    // user the request goes out with an empty id and token.
    auto* user = webManager.getUser();
    const auto userId = user != nullptr ? user->getUserId() : juce::String();
    const auto accessToken = user != nullptr ? user->getAccessToken() : juce::String();

    juce::Component::SafePointer<WebViewLoginEditor> safeThis (this);
    auto& web = webManager;
    web.runAsync ([&web, safeThis, completion, accepted, userId, accessToken]
    {
        juce::var answer;
        try
        {
            const auto response = vsweb::saveMarketingPreference (accessToken, userId, accepted);
            answer = response.success ? reply ({ true }) : reply ({ false, response.body });
        }
        catch (const std::exception& e)
        {
            // Turned into a reply so the page's call is answered when the request throws, provided
            // the window still exists.
            answer = reply ({ false, "Failed to save marketing preference: " + juce::String (e.what()) });
        }

        web.postToMessageThread ([safeThis, completion, answer]
        {
            if (safeThis != nullptr)
                completion (answer);
        });
    });
}

// The page hears of the login first, then analytics are sent, and the owner's callback comes last
// since it may close the window.
void WebViewLoginEditor::handleSuccessfulLogin()
{
    sendEvent (events::loginSuccess);

    {
        const vardel_studio::TraceSpan span ("handleSuccessfulLogin.analytics");

        if (auto* user = webManager.getUser())
        {
            // The account's properties are set before the events below are logged.
            updateAnalyticsSuperProperties ({ user->getExternalId(), user->getUserEmail(), user->getDateJoined() });
            logSessionStarted (getWindowSizeAnalyticsProperties());
            logEarlyActivation (user->getDateJoined(), webManager.getUserCacheFolder().getChildFile (".early-activation"));
        }

        juce::StringPairArray properties;
        // Empty means no other route was recorded: a password login logs "email", one begun from
        // the notice logs "browser".
        properties.set ("Login Method", loginMethod.isNotEmpty() ? loginMethod : juce::String ("email"));
        logAnalyticsEvent (loggedInEvent, properties);
        loginMethod = {};
    }

    if (onLoginSuccess != nullptr)
        onLoginSuccess();
}

void WebViewLoginEditor::signInStarted()
{
    sendEvent (events::signInStarted);
}

// Modals are closed even when the window is already hidden. The rest is skipped then, so a second
// call does not run onClose again.
void WebViewLoginEditor::dismiss()
{
    sendEvent (events::closeModals);

    if (! isVisible())
        return;

    // Passing false asks whether the window is modal at all, not whether it is the front one. The
    // modal state ends before hiding, so the window does not go on blocking input unseen.
    if (isCurrentlyModal (false))
        exitModalState (modalResultOfProgramClose);

    setVisible (false);

    if (onClose != nullptr)
        onClose();

    vardel_studio::LoginTrace::milestone ("visible");
}

// Once the page has given up nothing there would display an event, so the text goes to the notice.
void WebViewLoginEditor::showMessage (const juce::String& message)
{
    if (page->hasGivenUp())
        notice.setStatus (message);
    else
        sendEvent (events::notification, message);
}

// Covers hiding by any route, not just dismiss, so no modal is left open when the window is shown
// again. Through dismiss the event is sent twice.
void WebViewLoginEditor::visibilityChanged()
{
    if (! isVisible())
        sendEvent (events::closeModals);
}

void WebViewLoginEditor::resized()
{
    // The page may not exist yet when a size arrives. Page and notice get the same bounds, so
    // pageGaveUp can swap them without a new layout.
    if (page != nullptr)
        page->setBounds (getLocalBounds());
    notice.setBounds (getLocalBounds());
}

// Callers receive the base type and own the window; the view factory and the in-window test keep
// their defaults.
std::unique_ptr<LoginEditorBase> createLoginWindow (WebManager& webManager)
{
    return std::make_unique<WebViewLoginEditor> (webManager);
}
