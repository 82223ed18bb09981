#include "editor/PluginEditor.h"

#include "app/StandaloneAudioOutputs.h"
#include "app/VardelStudioAudioProcessor.h"
#include "editor/EditorMenu.h"
#include "content/packages/PackageInstaller.h"
#include "core/DataFolders.h"
#include "core/LoginTrace.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "editor/EditorNotices.h"
#include "web/User.h"
#include "web/WebRequest.h"

namespace
{
    /** The outcome of a token refresh whose request got no answer. */
    constexpr int refreshUnanswered = 0;

    std::int64_t freeSpaceForSamples()
    {
        const juce::File root (readSamplesPath());
        return root.getBytesFreeOnVolume();
    }
}

void PluginEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &processor.getPresetManager())
        return;

    // A hidden page is skipped without losing the change: updatePageVisibility sends
    // presetChanged, or answers the waiting call, when the page is next shown.
    auto* current = pages.currentPresetView.get();
    if (pages.currentPresetPageReady && current != nullptr && current->isVisible())
        if (auto* view = current->getCurrentView())
            view->dispatchEvent ("presetChanged", {});

    // The hook's reply wins when one is bound. The provider is asked only without it, and only
    // once presetFunctions exists.
    if (hooks.pages.getCurrentPresetReply)
        sendToPresetBrowser ("currentPresetChanged", hooks.pages.getCurrentPresetReply (*this));
    else if (presetFunctions != nullptr)
        if (auto* provider = webManager.getPresetBrowserProvider())
            sendToPresetBrowser ("currentPresetChanged", provider->getCurrentPreset());
}

// The text is dropped when the sign-in window is hidden and the menu offers no message box.
void PluginEditor::showMessage (const juce::String& text)
{
    // Without the sign-in window (a link opened after it closed) the message gets a box of its own.
    if (isLoginWindowVisible())
        loginWindow->showMessage (text);
    else if (menu != nullptr && menu->desktop.showMessage)
        menu->desktop.showMessage (juce::MessageBoxIconType::InfoIcon, "Sign In", text);
}

void PluginEditor::signInStarted()
{
    if (loginWindow != nullptr)
        loginWindow->signInStarted();
}

void PluginEditor::signInCompleted()
{
    if (popupGenerator.isVisible())
        popupGenerator.setVisible (false);

    if (isLoginWindowVisible())
        loginWindow->handleSuccessfulLogin();
}

void PluginEditor::fileDialogShownChanged (bool shown)
{
    fileDialogShown = shown;
    updatePageVisibility();
}

// Recomputes the visibility of both pages and their notices from the current state, so it can be
// called after any change and repeated without harm. It does nothing until both page holders
// exist.
void PluginEditor::updatePageVisibility()
{
    auto* current = pages.currentPresetView.get();
    auto* browser = pages.presetBrowserView.get();
    if (current == nullptr || browser == nullptr)
        return;

    // A page is watched, and its view replaced when it fails, only while its place shows.
    current->setPlaceShown (! isCovered());
    browser->setPlaceShown (isPresetBrowserPlaceShown());

    const auto currentShown = ! isCovered() && pages.currentPresetPageReady;
    // Read before setVisible so that a hidden-to-shown step can be told from a repeated call.
    // Uncovering a ready page gives wasVisible false and currentShown true, which sends
    // presetChanged; a second call finds wasVisible true and sends nothing.
    const auto wasVisible = current->isVisible();
    current->setVisible (currentShown);

    if (currentShown)
    {
        // A call the page left waiting is answered with the current preset state, so the
        // presetChanged event is sent only when no call is pending.
        if (pages.currentPresetPendingCall.has_value())
            pages.answerCurrentPresetPendingCall();
        else if (! wasVisible)
            if (auto* view = current->getCurrentView())
                view->dispatchEvent ("presetChanged", {});
    }

    const auto browserShown = isPresetBrowserShown();
    browser->setVisible (browserShown);

    // A holder that gave up leaves its place to the editor's own notice.
    pages.currentPresetNotice.setVisible (current->hasGivenUp() && ! isCovered());
    pages.presetBrowserNotice.setVisible (browser->hasGivenUp() && isPresetBrowserPlaceShown());
    updateSoundsTabLayout();

    if (browserShown)
        pages.answerPresetBrowserPendingCall();

    // Traced once per editor, on the first pass that finds both pages on screen together; the flag
    // keeps later passes out.
    if (! pagesShownTraced && current->isVisible() && browserShown)
    {
        pagesShownTraced = true;
        vardel_studio::LoginTrace::milestone ("pages.shown");
        vardel_studio::LoginTrace::recordElapsed ("editor_open", openedAt);
    }
}

void PluginEditor::valueChanged (juce::Value& value)
{
    // The Value handed in may be another object sharing the same source, so the branches compare
    // sources and not addresses.
    if (value.refersToSameSourceAs (modeValue))
    {
        if (modeTabs == nullptr)
            return;   // the first notification, while the editor is still being built

        const auto mode = getEditorMode();
        updateModeButtons();
        presetBrowserButton.setVisible (false);
        layoutEditColumnHandle();
        updatePageVisibility();

        // Guides stop at once on leaving mode 0 but resume through a deferred call, which reads
        // the mode again. Going from 1 to 0 and on to 2 before that call runs leaves them
        // suspended, because it then finds 2.
        if (mode != 0)
            setGuidesSuspended (true);
        else
            postDeferred ([] (PluginEditor& editor)
                          {
                              if (editor.getEditorMode() == 0)
                                  editor.setGuidesSuspended (false);
                          });
    }
    else if (value.refersToSameSourceAs (themeValue))
    {
        if (modeTabs == nullptr)
            return;

        // The cached background has to go before the repaint, or the old theme's picture could be
        // drawn again.
        backgroundCache = {};
        applyTheme();
        sendLookAndFeelChange();
        updateModeButtons();
        repaint();
        sendThemeToPages();
    }
    else if (value.refersToSameSourceAs (presetIconSizeValue))
    {
        if (auto* browser = pages.presetBrowserView.get())
            browser->setPresetIconSize (presetIconSizeValue.getValue().toString());
    }
    else if (value.refersToSameSourceAs (sendHostValue))
    {
        // The choice is stored whether or not the page is ready; only the event depends on the
        // page. The ready flag also stands in for a null check on presetBrowserView below.
        SettingsStore::getInstance().setValue (settings_keys::sendHost, sendHostValue.getValue());
        if (pages.presetBrowserPageReady)
            if (auto* view = pages.presetBrowserView->getCurrentView())
                view->dispatchEvent ("sendHostChanged", sendHostValue.getValue());
    }
}

void PluginEditor::timerCallback (int timerId)
{
    if (timerId == popupTimerId)
        checkForPopups();
    else if (timerId == audioOutputTimerId)
        updateAudioOutputNotice();
}

void PluginEditor::updateAudioOutputNotice()
{
    if (sharedModeArea == nullptr)
        return;

    const auto& window = vardel::ProgramWindow::shared();
    auto* outputs = standalone && window.getOutputs ? window.getOutputs() : nullptr;
    // An empty string is set whenever there is nothing to report, so the notice clears on the
    // first tick after an output opens. Outside the standalone program outputs is null and the
    // text is empty too.
    sharedModeArea->setInfoNotice (outputs != nullptr && ! outputs->hasOpenOutput() ? noAudioOutputNotice : juce::String());
}

//==============================================================================
void PluginEditor::checkForPopups()
{
    if (startupRequestRunning)
        return;   // a token refresh or preset fetch is on its way; the stage waits for it

    switch (popupState)
    {
        case 0: stageZero(); break;
        case 2: stageTwo (true); break;
        case 4:
            if (! autoupdateWindow.isVisible())
                showModalPopup (autoupdateWindow, layoutMetrics.updateWindowBounds.getWidth(), layoutMetrics.updateWindowBounds.getHeight());
            break;
        case 5:
            if (hooks.menu.shouldShowWelcomeWalkthrough && hooks.menu.shouldShowWelcomeWalkthrough (*this))
                callHook (hooks.menu.startWelcomeWalkthrough, *this);
            else
                offerWebPopups();
            popupState = 6;
            // The sequence is over: nothing is left for the timer to look at.
            stopTimer (popupTimerId);
            break;
        default: break;
    }
}

void PluginEditor::offerWebPopups()
{
    // The generator asks its fetch function on a thread of its own that nothing waits for, so
    // the request runs on the web pool (drained when the web client goes) and the generator
    // gets only the copy it brought back.
    auto& web = webManager;
    web.runAsync ([&web, weak = juce::WeakReference<PluginEditor> (this)]
                  {
                      web.fetchPopups();
                      web.postToMessageThread ([weak, popups = web.getPopups()]
                                               {
                                                   // The weak reference is resolved only here, on the
                                                   // message thread. If the editor closed during the
                                                   // fetch, the popups are simply not shown.
                                                   if (auto* editor = weak.get())
                                                       editor->popupGenerator.checkAndShowPopup ([popups] { return popups; }, editor,
                                                                                                 1280, 720);
                                               });
                  });
}

// Leaves popupState at 0 until the web client has warmed up, so each tick tries again. A user who
// already has an access token goes straight to stage 2 without a request.
void PluginEditor::stageZero()
{
    if (! webManager.hasWarmedUp())
        return;

    vardel_studio::TraceSpan span ("startup.INIT");

    if (webManager.getUser()->getAccessToken().isNotEmpty())
    {
        popupState = 2;
        vardel_studio::LoginTrace::milestone ("visible");
        return;
    }

    // The refresh is a blocking request: it runs on the web pool and the stage waits.
    startupRequestRunning = true;
    auto& web = webManager;
    const auto queued = web.runAsync ([&web, weak = juce::WeakReference<PluginEditor> (this)]
                                      {
                                          auto outcome = refreshUnanswered;
                                          // A failed request must still reach the post below. If
                                          // the exception left this lambda, tokenRefreshFinished
                                          // would not run, startupRequestRunning would stay true
                                          // and the sequence would stand still.
                                          try
                                          {
                                              outcome = web.refreshTokens (nullptr, false);
                                          }
                                          catch (const vsweb::BadWebRequestException&)
                                          {
                                          }

                                          web.postToMessageThread ([weak, outcome]
                                                                   {
                                                                       if (auto* editor = weak.get())
                                                                           editor->tokenRefreshFinished (outcome);
                                                                   });
                                      });

    // When the pool refuses the job no callback will come to clear the flag. Clearing it here lets
    // the next tick try again, as popupState is still 0.
    if (! queued)
        startupRequestRunning = false;
}

void PluginEditor::tokenRefreshFinished (int outcome)
{
    startupRequestRunning = false;
    vardel_studio::TraceSpan span ("startup.INIT");

    // Busy leaves popupState at 0 with the flag already cleared, so the next timer tick asks
    // again.
    if (outcome == RefreshOutcome::Busy)
        return;

    if (outcome == RefreshOutcome::Refreshed || outcome == RefreshOutcome::AlreadyRefreshed)
    {
        popupState = 2;
        vardel_studio::LoginTrace::milestone ("visible");
        return;
    }

    // Reached by every outcome not handled above. State 1 has no case in checkForPopups, so the
    // timer does not open a second login window.
    showLoginWindow();
    popupState = 1;
}

// With advance false the catalogue and its page are brought up to date but popupState does not
// move; the timer passes true.
void PluginEditor::stageTwo (bool advance)
{
    alertsBlocked = false;
    pages.alertsBlocked = false;

    // The catalogue is loaded once, while signed in and allowed (the web client's own rule);
    // the request runs on the web pool and its result is applied here.
    const auto enabled = SettingsStore::getInstance().getValue ("enable_vswpb");
    // A setting that was never stored is void and counts as enabled; only a stored false value
    // turns the load off. A catalogue already held by the web client also skips the request.
    const auto wanted = webManager.getPresets().isVoid() && webManager.getUser()->getAccessToken().isNotEmpty()
                     && (enabled.isVoid() || (bool) enabled);

    if (! wanted)
    {
        finishStageTwo (false, advance);
        return;
    }

    startupRequestRunning = true;
    auto& web = webManager;
    const auto queued = web.runAsync ([&web, advance, weak = juce::WeakReference<PluginEditor> (this)]
                                      {
                                          auto loaded = web.loadPresetsList();
                                          web.postToMessageThread ([&web, weak, advance, loaded]
                                                                   {
                                                                       auto stored = false;
                                                                       // Checked again because another load may have stored
                                                                       // a catalogue while this one ran; the first one
                                                                       // stays. The result goes to the web client before
                                                                       // the editor is looked up, so it is kept even if the
                                                                       // editor has closed.
                                                                       if (! loaded.isVoid() && web.getPresets().isVoid())
                                                                       {
                                                                           web.setPresets (loaded);
                                                                           web.updateBrowserData();
                                                                           stored = true;
                                                                       }

                                                                       if (auto* editor = weak.get())
                                                                       {
                                                                           editor->startupRequestRunning = false;
                                                                           editor->finishStageTwo (stored, advance);
                                                                       }
                                                                   });
                                      });

    // Without a queued job finishStageTwo is not called, so popupState keeps its value, and a
    // sequence at stage 2 tries again on the next tick.
    if (! queued)
        startupRequestRunning = false;
}

void PluginEditor::finishStageTwo (bool newPresets, bool advance)
{
    // Read and cleared in one step, so one request for the list leads to at most one
    // presetListChanged event, even when no new catalogue arrived.
    const auto requested = std::exchange (presetListRequested, false);

    if ((newPresets || requested) && pages.presetBrowserPageReady)
        if (auto* view = pages.presetBrowserView->getCurrentView())
            view->dispatchEvent ("presetListChanged", {});

    contentLibraryButton.setUpdateAvailable (hasUninstalledContent());

    if (! advance)
        return;

    if (auto* library = getContentLibraryView(); library != nullptr && library->isShowing())
        library->librarySetup();

    // The stage is set first: a check that ends at once moves it on to 4 or 5.
    popupState = 3;
    startUpdateCheck();
}

//==============================================================================
void PluginEditor::packageInstalled (std::weak_ptr<PackageInstaller> installer)
{
    // The installer is held weakly and may be gone by the time this runs; then there is nothing
    // left to report.
    const auto locked = installer.lock();
    if (locked == nullptr)
        return;

    const auto info = locked->getInfo();

    postDeferred ([] (PluginEditor& editor)
                  {
                      if (auto* view = editor.pages.presetBrowserView->getCurrentView())
                          view->refresh();
                  });

    // Recomputed and not just switched off, since other packages may still be waiting to be
    // installed.
    contentLibraryButton.setUpdateAvailable (hasUninstalledContent());
    showBubbleMessage (vardel::packageInstalledNotice (info.name, info.tags), contentLibraryButton);
}

void PluginEditor::packageInstallFailed (std::weak_ptr<PackageInstaller> installer)
{
    const auto locked = installer.lock();
    if (locked == nullptr)
        return;

    vardel::PackageFailure failure;
    failure.state = (int) locked->getState();
    failure.name = locked->getInfo().name;
    failure.httpStatus = locked->getLastHttpStatus();
    failure.requiredBytes = (std::int64_t) locked->getRequiredSpace();
    // Measured now, at the time of the report, so it can differ from the space there was when the
    // install began.
    failure.freeBytes = freeSpaceForSamples();
    failure.extractError = locked->getExtractError();
    failure.dataFolder = getProductDataFolder().getFullPathName();

    showBubbleMessage (vardel::packageFailureNotice (failure), contentLibraryButton);
}

void PluginEditor::showBubbleMessage (const juce::String& text, juce::Component& component)
{
    // A bubble needs a visible anchor with some area. Without one the message is dropped and
    // lastBubbleText keeps the previous text.
    if (! component.isVisible() || component.getBounds().isEmpty())
        return;

    juce::AttributedString message;
    message.append (text, lookAndFeel.getDefaultFont().withHeight (15.0f), juce::Colour (0xffb2b2b2));
    message.setWordWrap (juce::AttributedString::byWord);
    // A time of 0 means no timeout, so the bubble stays until a click removes it. The last
    // argument is false because the editor owns bubbleMessage and shows it again.
    bubbleMessage.showAt (&component, message, 0, true, false);
    lastBubbleText = text;
}

void PluginEditor::showModalPopup (juce::Component& component, int width, int height)
{
    if (component.isVisible())
        return;

    component.setLookAndFeel (&lookAndFeel);

    // The scale is handed over before the window joins the desktop. Components of other types give
    // a null cast and skip this.
    if (auto* popup = dynamic_cast<vardel::DesktopPopupWindow*> (&component))
        popup->scaleFactor = getApproximateScaleFactorForComponent (this);

    if (! component.isOnDesktop())
    {
        if (auto* popup = dynamic_cast<vardel::DesktopPopupWindow*> (&component))
            popup->addToDesktop();
        else
            component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }

    // This registration is what brings the window's later hiding to componentVisibilityChanged.
    component.addComponentListener (this);
    // The size comes before the centre, because the position is worked out from it: a 400 by 300
    // window centred on (960, 540) starts at (760, 390).
    component.setSize (width, height);
    component.setCentrePosition (getScreenBounds().getCentre());
    component.setVisible (true);
    // Returns at once without waiting for the window to close. The last argument is false, so
    // dismissing the window does not delete it and it can be shown again.
    component.enterModalState (true, nullptr, false);
    component.toFront (true);
    setInteractive (false);
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    // Only hiding matters here; showing is handled by showModalPopup itself.
    if (component.isVisible())
        return;

    refreshWalkthroughHighlight();

    if (&component == loginWindow.get())
        updatePageVisibility();
}
