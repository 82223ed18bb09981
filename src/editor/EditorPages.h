#pragma once

#include "bridge/RecoverableWebView.h"
#include "editor/PageNotice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

namespace vardel
{
/** The editor's two pages, the current preset and the preset browser, each in a
    RecoverableWebView: their options and natives of their own ("getCurrentPresetInfo",
    "pageReady"), what happens when a page reports ready, when a view is replaced and when a
    holder gives up, and the steps after a sign-in. What the rest of the editor does is reached through the function
    members below, which the editor binds; one left unset does nothing. Message thread. */
class EditorPages
{
public:
    explicit EditorPages (RecoverableWebView::ViewFactory viewFactory = {}, RecoverableWebView::InWindowTest inWindowTest = {});
    ~EditorPages();

    //==============================================================================
    // Bound by the editor.
    std::function<void()> updatePageVisibility;
    std::function<void()> sendThemeToPages;
    std::function<void()> sendViewToggleAvailable;
    std::function<void()> refreshWalkthroughHighlight;
    /** The preset browser provider's current-preset information reply. */
    std::function<juce::var()> getCurrentPresetInfo;
    /** Adds the preset browser's natives that come before "pageReady", in their order. */
    std::function<PageViewOptions (PageViewOptions)> addPresetBrowserNatives;
    /** The launch trace: a milestone, and a span that lasts as long as the object returned. */
    std::function<void (const juce::String& milestone)> recordMilestone;
    std::function<std::shared_ptr<void> (const juce::String& span)> openTraceSpan;
    /** Sign-in completion: the state reloaded, the content library view, the update check,
        the login window. */
    std::function<void()> reloadState;
    std::function<bool()> isContentLibraryShowing;
    std::function<void()> rebuildContentLibrary;
    std::function<void()> startUpdateCheck;
    std::function<bool()> wantsMarketingConsent;
    std::function<void()> closeLoginWindow;

    //==============================================================================
    /** Builds both views (current preset first); call once the function members are bound. */
    void createViews();

    PageViewOptions createCurrentPresetWebViewOptions();
    PageViewOptions createPresetBrowserWebViewOptions();

    /** Sign-in completion: alerts unblocked, the content library refreshed while showing, the
        preset browser reloaded, the update check started and, unless the marketing-consent
        step is wanted, the login window closed; in trace spans. */
    void onLoginComplete();

    /** Answers a page's held "pageReady" (the void value) once and clears it; the page update
        calls it when it shows that page. */
    void answerCurrentPresetPendingCall();
    void answerPresetBrowserPendingCall();

    std::unique_ptr<RecoverableWebView> currentPresetView;
    bool currentPresetPageReady = false;
    std::optional<NativeCompletion> currentPresetPendingCall;

    std::unique_ptr<RecoverableWebView> presetBrowserView;
    bool presetBrowserPageReady = false;
    std::optional<NativeCompletion> presetBrowserPendingCall;

    /** Shown by the editor in a page's place once its holder has given up. */
    PageNotice currentPresetNotice { PageNotice::Place::topBar };
    PageNotice presetBrowserNotice { PageNotice::Place::column };

    /** "compact" or "large", sent to the preset browser with its ready steps. */
    juce::Value presetIconSizeValue;
    /** Whether in-editor alerts are held back (until the sign-in completes). */
    bool alertsBlocked = true;

private:
    void currentPresetPageReadyPosted (juce::uint32 generation, NativeCompletion completion);
    void presetBrowserPageReadyPosted (juce::uint32 generation, NativeCompletion completion);
    /** A view was replaced, or the holder gave up: the page it showed is ready no more. */
    void viewGone (bool currentPreset);

    template <typename Function, typename... Args>
    static void callIfSet (const Function& function, Args&&... args)
    {
        if (function)
            function (std::forward<Args> (args)...);
    }

    std::shared_ptr<void> span (const juce::String& name) const;
    PageViewOptions makeBaseOptions() const;

    RecoverableWebView::ViewFactory viewFactory;
    RecoverableWebView::InWindowTest inWindowTest;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorPages)
    JUCE_DECLARE_NON_COPYABLE (EditorPages)
};
}
