#pragma once

#include "bridge/RecoverableWebView.h"
#include "editor/PageNotice.h"
#include "views/LoginEditorBase.h"
#include "web/WebRequest.h"

#include <functional>
#include <memory>
#include <optional>

/** What one password sign-in's pool job leaves for its outcome on the message thread. */
struct TokenRequest
{
    vsweb::APIResponse response;
    juce::String detail;
    std::optional<juce::String> exceptionMessage;
    bool withoutTokens = false; // a success answer that carried no access or refresh token
};

/** The sign-in window: the pages' "login" route in a page view, its twelve natives and the
    events that tell the page what happens around a sign-in. The view is held by a
    RecoverableWebView, so it starts only once the window shows; when the holder gives up, the
    window shows a notice in the page's place, with the browser sign-in where the program
    offers it. Message thread only, but for
    the token request, the link request and the marketing preference, which run on the web
    client's pool and answer here. */
class WebViewLoginEditor : public LoginEditorBase
{
public:
    /** The holder's view factory and window test are the tests' to script. */
    explicit WebViewLoginEditor (WebManager& webManager, RecoverableWebView::ViewFactory makeView = {},
                                 RecoverableWebView::InWindowTest inWindowTest = {});
    ~WebViewLoginEditor() override;

    void handleSuccessfulLogin() override;
    void signInStarted() override;
    void dismiss() override;
    void showMessage (const juce::String& message) override;

    void visibilityChanged() override;
    void resized() override;

    PageViewOptions createWebViewOptions();
    void handleLoginWithEmail (const juce::Array<juce::var>& arguments, NativeCompletion completion);
    void handleRequestMagicLink (const juce::Array<juce::var>& arguments, NativeCompletion completion);

    RecoverableWebView& getPage() noexcept { return *page; }
    vardel::PageNotice& getNotice() noexcept { return notice; }

    /** The browser's sign-in comes back as a link that only the program receives: a plug-in
        does not offer it. */
    static bool offersBrowserSignIn();
    const juce::String& getLoginMethod() const noexcept { return loginMethod; }

    /** The page's route. */
    static constexpr const char* pageName = "login";

private:
    void sendEvent (const juce::Identifier& event, const juce::var& payload = {});
    void openLink (const juce::Array<juce::var>& arguments, NativeCompletion completion);
    void startBrowserSignIn (const juce::Array<juce::var>& arguments, NativeCompletion completion);
    /** Opens the browser's sign-in; a method given is recorded for the sign-in's analytics once it opened. */
    bool beginBrowserSignIn (const juce::String& method);
    void pageGaveUp();
    void saveMarketingPreference (const juce::Array<juce::var>& arguments, NativeCompletion completion);
    void passwordSignInEnded (TokenRequest& request, const NativeCompletion& completion);
    void magicLinkAnswered (const NativeCompletion& completion, bool sent, const juce::String& message);

    juce::String loginMethod;
    std::unique_ptr<RecoverableWebView> page;
    vardel::PageNotice notice { vardel::PageNotice::Place::signIn };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewLoginEditor)
};

/** The address a web-link key of the page opens, or empty for a key outside the table
    (compared with case). */
juce::String getLoginPageLink (const juce::String& key);
