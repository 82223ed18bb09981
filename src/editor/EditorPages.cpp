/*
 * Owns the two web pages of the editor, the current preset page and the preset browser, and
 * follows each from creation through ready to lost. A page reports itself with "pageReady"; the
 * report is posted to the message loop, checked against the view's generation, and then the page
 * is marked ready and sent its theme and settings. The completion of that call is held back until
 * the native side has something to tell the page. When a view is replaced or given up, its ready
 * flag and held completion are cleared. Work due after login is also run from here, step by step.
 */
#include "editor/EditorPages.h"

#include "core/DataFolders.h"

namespace vardel
{
namespace
{
    constexpr const char* currentPresetRoute = "current-preset";
    constexpr const char* presetBrowserRoute = "preset-browser";
}

EditorPages::EditorPages (RecoverableWebView::ViewFactory factory, RecoverableWebView::InWindowTest inWindow)
    : viewFactory (std::move (factory)), inWindowTest (std::move (inWindow))
{
}

// The held completions are dropped unanswered before the views they came from are destroyed.
EditorPages::~EditorPages()
{
    currentPresetPendingCall.reset();
    presetBrowserPendingCall.reset();
    presetBrowserView.reset();
    currentPresetView.reset();
}

PageViewOptions EditorPages::makeBaseOptions() const
{
    return PageViewOptions (makeWebViewOptions())
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withNativeIntegrationEnabled()
        .withResourceProvider ([] (const juce::String& path) { return servePageResource (path); });
}

// The optional callbacks must be assigned before this runs, above all addPresetBrowserNatives,
// which is read once while the options are built.
void EditorPages::createViews()
{
    currentPresetView = std::make_unique<RecoverableWebView> (createCurrentPresetWebViewOptions(), viewFactory, inWindowTest);
    // Both handlers are in place before the page is opened, so a view lost during its first load
    // is noticed too.
    currentPresetView->onViewReplaced = [this] { viewGone (true); };
    currentPresetView->onGaveUp = [this] { viewGone (true); };
    currentPresetView->goToResource (currentPresetRoute);

    presetBrowserView = std::make_unique<RecoverableWebView> (createPresetBrowserWebViewOptions(), viewFactory, inWindowTest);
    presetBrowserView->onViewReplaced = [this] { viewGone (false); };
    presetBrowserView->onGaveUp = [this] { viewGone (false); };
    presetBrowserView->goToURL (PageViewOptions::getResourceProviderRoot() + "/" + presetBrowserRoute);
}

PageViewOptions EditorPages::createCurrentPresetWebViewOptions()
{
    return makeBaseOptions()
        .withNativeFunction ("getCurrentPresetInfo",
                             [this] (const juce::Array<juce::var>&, NativeCompletion completion)
                             {
                                 // A hidden page asks again after its next "presetChanged".
                                 if (currentPresetView != nullptr && currentPresetView->isVisible())
                                     completion (getCurrentPresetInfo ? getCurrentPresetInfo() : juce::var());
                             })
        .withNativeFunction ("pageReady",
                             [this] (const juce::Array<juce::var>&, NativeCompletion completion)
                             {
                                 // The generation is noted when the page calls and compared when
                                 // the posted message runs. If a view is at generation 3 when it
                                 // reports and has moved to 4 by then, the report is ignored.
                                 const auto generation = currentPresetView != nullptr ? currentPresetView->getPageGeneration() : 0u;
                                 juce::MessageManager::callAsync ([weak = juce::WeakReference<EditorPages> (this), generation, completion]
                                                                  {
                                                                      // The weak reference covers the time between posting
                                                                      // and running, in which this object may be
                                                                      // destroyed.
                                                                      if (weak != nullptr)
                                                                          weak->currentPresetPageReadyPosted (generation, completion);
                                                                  });
                             });
}

PageViewOptions EditorPages::createPresetBrowserWebViewOptions()
{
    auto options = makeBaseOptions();
    // The hook takes the options by value and must return them, as its result replaces the set
    // built so far.
    if (addPresetBrowserNatives)
        options = addPresetBrowserNatives (std::move (options));

    return options.withNativeFunction ("pageReady",
                                       [this] (const juce::Array<juce::var>&, NativeCompletion completion)
                                       {
                                           const auto generation = presetBrowserView != nullptr ? presetBrowserView->getPageGeneration() : 0u;
                                           juce::MessageManager::callAsync ([weak = juce::WeakReference<EditorPages> (this), generation, completion]
                                                                            {
                                                                                if (weak != nullptr)
                                                                                    weak->presetBrowserPageReadyPosted (generation, completion);
                                                                            });
                                       });
}

// The held completion belongs to the page that is gone, so it is discarded and not answered.
// Visibility is updated last, when the ready flag is already false.
void EditorPages::viewGone (bool currentPreset)
{
    if (currentPreset)
    {
        currentPresetPageReady = false;
        currentPresetPendingCall.reset();
    }
    else
    {
        presetBrowserPageReady = false;
        presetBrowserPendingCall.reset();
    }

    callIfSet (updatePageVisibility);
}

void EditorPages::currentPresetPageReadyPosted (juce::uint32 generation, NativeCompletion completion)
{
    if (currentPresetView == nullptr || currentPresetView->getPageGeneration() != generation)
        return;   // the reply of a replaced view is dropped

    currentPresetView->markPageShown();
    currentPresetPageReady = true;
    // Stored instead of called, which leaves the page's "pageReady" call open until
    // answerCurrentPresetPendingCall. A completion still held from before is replaced without an
    // answer.
    currentPresetPendingCall = std::move (completion);
    callIfSet (sendThemeToPages);
    callIfSet (updatePageVisibility);
}

void EditorPages::presetBrowserPageReadyPosted (juce::uint32 generation, NativeCompletion completion)
{
    if (presetBrowserView == nullptr || presetBrowserView->getPageGeneration() != generation)
        return;

    callIfSet (recordMilestone, "browser.pageReady");
    presetBrowserView->markPageShown();
    // Set before the calls that follow, so code they reach already sees the page as ready.
    presetBrowserPageReady = true;
    presetBrowserPendingCall = std::move (completion);
    callIfSet (sendThemeToPages);
    // A freshly loaded page knows nothing of earlier settings, so the icon size, the view toggle
    // and the walkthrough highlight are sent after every ready report.
    presetBrowserView->setPresetIconSize (presetIconSizeValue.getValue().toString());
    callIfSet (sendViewToggleAvailable);
    callIfSet (updatePageVisibility);
    callIfSet (refreshWalkthroughHighlight);
}

void EditorPages::answerCurrentPresetPendingCall()
{
    // The exchange empties the slot before the call, so each completion is answered at most once,
    // even if answering leads back here.
    if (auto pending = std::exchange (currentPresetPendingCall, std::nullopt))
        (*pending) (juce::var());
}

void EditorPages::answerPresetBrowserPendingCall()
{
    if (auto pending = std::exchange (presetBrowserPendingCall, std::nullopt))
        (*pending) (juce::var());
}

// The span lasts as long as the returned pointer, so callers keep it in a local for the length of
// a block. Without a tracer it is null and the block runs just the same.
std::shared_ptr<void> EditorPages::span (const juce::String& name) const
{
    return openTraceSpan ? openTraceSpan (name) : nullptr;
}

// The steps run in a fixed order, each in its own block so that its span closes before the next
// one opens, while the outer span covers them all.
void EditorPages::onLoginComplete()
{
    const auto whole = span ("onLoginComplete");

    alertsBlocked = false;

    {
        const auto step = span ("onLoginComplete.stateReload");
        callIfSet (reloadState);
    }

    {
        const auto step = span ("onLoginComplete.refreshContentLibrary");
        // A library that is not on screen is not rebuilt; an unset isContentLibraryShowing counts
        // as not showing.
        if (isContentLibraryShowing && isContentLibraryShowing())
            callIfSet (rebuildContentLibrary);
    }

    {
        const auto step = span ("onLoginComplete.presetBrowserRefresh");
        if (presetBrowserView != nullptr)
            presetBrowserView->reloadPage();
    }

    {
        const auto step = span ("onLoginComplete.checkForUpdates");
        callIfSet (startUpdateCheck);
    }

    // The login window stays open only if marketing consent is still to be asked for. With
    // wantsMarketingConsent unset it is closed.
    if (! (wantsMarketingConsent && wantsMarketingConsent()))
        callIfSet (closeLoginWindow);
}
}
