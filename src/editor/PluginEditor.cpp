/*
 * Builds the plug-in editor, joins its parts by callbacks and takes those ties apart again on
 * destruction. Both constructors end in build(), which binds the page functions before the views
 * are created, adds the children in stacking order, restores the stored column widths, and makes
 * the menu near the end. Functions that run earlier therefore meet null members and test for them.
 * Much of the behaviour is reached through the hooks handed in with the environment. A successful
 * sign-in goes through onLoginComplete(), which lets the pages finish first and then continues the
 * start-up sequence if it was waiting at stage 1.
 */
#include "editor/PluginEditor.h"
#include "editor/PluginEditorAmbience.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/WebServiceAddresses.h"
#include "library/ContentLibraryComponent.h"
#include "library/PackageRequiredPrompt.h"
#include "content/packages/PackageInstaller.h"
#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/LoginTrace.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/ThemeTable.h"
#include "editor/EditorDrawings.h"
#include "editor/EditorNotices.h"
#include "editor/sounds/EditorSounds.h"
#include "framework/Vwidget.h"
#include "panels/VwidgetGUI.h"
#include "onboarding/DragAndDropReminderManager.h"
#include "onboarding/QuickTipManager.h"
#include "recorder/RecorderContainerArea.h"
#include "recorder/hostsend/HostSender.h"
#include "web/User.h"

namespace layout = vardel::editor_layout;

namespace
{
    const juce::Identifier presetBrowserHiddenKey { settings_keys::presetBrowserHidden };
    const juce::Identifier presetBrowserWidthKey { settings_keys::presetBrowserWidth };
    const juce::Identifier editColumnWidthKey { settings_keys::editColumnWidth };
    const juce::Identifier sendHostKey { settings_keys::sendHost };

    void logEvent (int number, const char* key, const juce::String& value)
    {
        juce::StringPairArray properties;
        properties.set (key, value);
        logAnalyticsEvent (number, properties);
    }
}

// An empty environment selects the defaults: JUCE decides whether this is the standalone
// application, and the real sign-in window is created.
PluginEditor::PluginEditor (VardelStudioAudioProcessor& p, WebManager& web)
    : PluginEditor (p, web, Environment {})
{
}

// The view factory is copied into pages, not moved, because the choice of sign-in window still
// tests it. An explicit maker comes first, then a maker that returns null when a view factory is
// given, then the real window. loginWindow can thus be null for the editor's whole life.
PluginEditor::PluginEditor (VardelStudioAudioProcessor& p, WebManager& web, Environment environment)
    : juce::AudioProcessorEditor (p),
      processor (p),
      webManager (web),
      pages (environment.viewFactory, environment.inWindowTest),
      hooks (std::move (environment.hooks)),
      standalone (environment.standalone.value_or (juce::JUCEApplicationBase::isStandaloneApp())),
      // An editor whose pages are scripted gets no real sign-in page either, unless it asks for one.
      makeLoginWindow (environment.makeLoginWindow != nullptr ? environment.makeLoginWindow
                       : environment.viewFactory != nullptr  ? [] (WebManager&) { return std::unique_ptr<LoginEditorBase>(); }
                                                             : [] (WebManager& w) { return createLoginWindow (w); })
{
    build();
}

// Runs only if no hook supplies the preset browser's natives. With such a hook the objects made
// here are not created, which is why later code tests them for null.
void PluginEditor::bindPresetFunctions()
{
    presetFunctions = std::make_unique<vardel::PresetBrowserFunctions>();
    // The provider is fetched from the web manager at each use instead of being held here.
    presetPageFunctions = std::make_unique<vardel::PresetPageFunctions> ([&web = webManager] { return web.getPresetBrowserProvider(); },
                                                                        FavouritesStore::getInstance());

    presetPageFunctions->isWalkthroughRunning = [this] { return isWalkthroughRunning(); };
    // The views are created long before the menu, so an early request gets an empty name.
    presetPageFunctions->getFilterName = [this] { return menu != nullptr ? menu->currentBrowserTabLabel : juce::String(); };
    presetPageFunctions->showMissingAssets = [this] (const juce::String& missing)
    {
        // The text holds one missing file per line and is split into an array for the hook.
        callHook (hooks.menu.showMissingAssets, *this, juce::StringArray::fromLines (missing));
    };
    presetPageFunctions->sendPresetListChanged = [this] { sendToPresetBrowser ("presetListChanged"); };
    presetPageFunctions->showPackageRequiredPopup = [this] (const juce::String& slug)
    {
        if (auto packages = processor.getPackageManager())
            showPackageRequiredPopup (slug, this, *packages, [this] (const juce::String& s) { showPackageInContentLibrary (s); });
    };

    presetFunctions->openLibrarySettings = [this] { showSettingsPage (1); };
    presetFunctions->isEditorBlocked = [this] { return isCovered(); };
    presetFunctions->soundsTabFractionsChanged = [this] { placeSoundsTabTarget(); };

    presetPageFunctions->bind (*presetFunctions);
    presetPageFunctions->bindPages (pages, *presetFunctions);
    ambience = bindEditorAmbience (*this, *presetFunctions);
    presetPageFunctions->getFavourites().addListener (this);
    bindSounds();
}

// Events are dropped, not queued, until the page has reported ready, and also while the holder has
// no current view.
void PluginEditor::sendToPresetBrowser (const juce::String& event, const juce::var& detail)
{
    if (pages.presetBrowserPageReady && pages.presetBrowserView != nullptr)
        if (auto* view = pages.presetBrowserView->getCurrentView())
            view->dispatchEvent (event, detail);
}

void PluginEditor::favouritesChanged()
{
    sendToPresetBrowser ("favouritesChanged");
}

void PluginEditor::bindPages()
{
    // One source of natives or the other: the built-in functions are bound only when the hook is
    // absent.
    if (! hooks.pages.addPresetBrowserNatives)
        bindPresetFunctions();

    pages.updatePageVisibility = [this] { updatePageVisibility(); };
    pages.sendThemeToPages = [this] { sendThemeToPages(); };
    pages.refreshWalkthroughHighlight = [this] { refreshWalkthroughHighlight(); };
    pages.recordMilestone = [] (const juce::String& name) { vardel_studio::LoginTrace::milestone (name); };
    // The span stays open until the last copy of the pointer is released; the void type keeps the
    // trace class out of the pages' interface.
    pages.openTraceSpan = [] (const juce::String& name) { return std::static_pointer_cast<void> (std::make_shared<vardel_studio::TraceSpan> (name)); };
    pages.isContentLibraryShowing = [this]
    {
        auto* library = getContentLibraryView();
        return library != nullptr && library->isShowing();
    };
    // Needs an existing library view, so it may be called only after isContentLibraryShowing has
    // returned true.
    pages.rebuildContentLibrary = [this] { getContentLibraryView()->librarySetup(); };
    pages.reloadState = [this] { processor.reloadState(); };
    pages.startUpdateCheck = [this] { startUpdateCheck(); };
    pages.wantsMarketingConsent = [this] { return webManager.shouldShowMarketingConsent; };
    pages.closeLoginWindow = [this]
    {
        if (loginWindow != nullptr)
            loginWindow->dismiss();
    };

    // Comes after bindPresetFunctions(), so a hook given by the environment replaces what was
    // bound there.
    if (hooks.pages.getCurrentPresetInfo)
        pages.getCurrentPresetInfo = [this] { return hooks.pages.getCurrentPresetInfo (*this); };
    if (hooks.pages.addPresetBrowserNatives)
        pages.addPresetBrowserNatives = [this] (PageViewOptions options) { return hooks.pages.addPresetBrowserNatives (*this, std::move (options)); };
}

void PluginEditor::build()
{
    // 1-4: the two pages, hidden until they report ready, and the sounds-tab target.
    bindPages();
    pages.presetIconSizeValue.referTo (processor.getPresetIconSizeValue());
    // The function members have to be bound by now, since the views' options are built from them.
    pages.createViews();
    addChildComponent (*pages.currentPresetView);
    pages.presetBrowserView->setComponentID ("Preset Browser Web View");
    pages.presetBrowserView->onFilesDropped = [this] (const juce::StringArray& files, juce::Point<int> position)
    {
        // Ambience is made together with the built-in preset functions, so it is null when the
        // natives come from a hook.
        if (ambience != nullptr)
            ambience->offerDroppedFiles (files, position);
    };
    addChildComponent (*pages.presetBrowserView);
    soundsTabTarget.setComponentID ("Preset Browser Sounds Tab");
    // The target only marks a place over the page; clicks go to whatever lies beneath it.
    soundsTabTarget.setInterceptsMouseClicks (false, false);
    addChildComponent (soundsTabTarget);

    processor.getPresetManager().addChangeListener (this);
    // Passing true also delivers the events of all nested children, which is how mouseEnter()
    // learns which control to show help for.
    addMouseListener (this, true);
    setLookAndFeel (&lookAndFeel);
    burgerMenu.setLookAndFeel (&lookAndFeel);

    if (auto packages = processor.getPackageManager())
        packages->addListener (this);

    webManager.updateBrowserData();

    // With the listener already added, referTo() calls valueChanged() at once, in the middle of
    // construction. The mode views do not exist yet at that point, and getEditView() and its
    // siblings then answer null.
    modeValue.addListener (this);
    modeValue.referTo (processor.getEditorModeValue());

    alertLookAndFeel = std::make_unique<VardelStudioAlertWindow::LAF>();

    themeValue.addListener (this);
    themeValue.referTo (processor.getThemeValue());
    applyTheme();
    sendThemeToPages();

    presetIconSizeValue.addListener (this);
    presetIconSizeValue.referTo (processor.getPresetIconSizeValue());

    // 15-20: the mode views, the shared area, the menu button, the sign-in window, Master.
    auto views = std::make_shared<vardel::ModeViews> (vardel::createModeViews (processor, modeValue));
    // The views are made together but handed over one by one. The factories share the bundle
    // through a shared_ptr, and each moves its view out, so it can deliver only once; a second
    // call would return null.
    vardel::SwitchModeTabbedComponent::ViewFactories factories;
    factories.createEditModeView = [views] (VardelStudioAudioProcessor&) { return std::unique_ptr<juce::Component> (std::move (views->edit)); };
    factories.createPerformModeView = [views] (VardelStudioAudioProcessor&, WebManager&) { return std::unique_ptr<juce::Component> (std::move (views->perform)); };
    factories.createContentLibraryView = [] (WebManager& web, std::shared_ptr<PackageManager> packages)
    {
        return std::unique_ptr<juce::Component> (std::make_unique<ContentLibraryComponent> (web, std::move (packages)));
    };
    // The library comes back as a plain component, so its own interface is found by a cast; a
    // component of another type is left as it is.
    factories.setOnOpenLibrarySettings = [] (juce::Component& library, std::function<void()> callback)
    {
        if (auto* view = dynamic_cast<vardel::ContentLibraryView*> (&library))
            view->onOpenLibrarySettings = std::move (callback);
    };
    factories.setOnDownloadsActiveChanged = [] (juce::Component& library, std::function<void (bool)> callback)
    {
        if (auto* view = dynamic_cast<vardel::ContentLibraryView*> (&library))
            view->onDownloadsActiveChanged = std::move (callback);
    };
    modeTabs = std::make_unique<vardel::SwitchModeTabbedComponent> (processor, webManager, modeValue, factories);
    modeTabs->setOnOpenLibrarySettings ([this] { showSettingsPage (1); });
    modeTabs->setOnDownloadsActiveChanged ([] (bool) {});
    applyPerformPageColour();
    // The third view of the same bundle is kept by the editor itself, because it lies over the
    // mode views instead of being one of the tabs.
    sharedModeArea = std::move (views->shared);

    burgerButton = std::make_unique<juce::DrawableButton> ("Burger Menu", juce::DrawableButton::ImageFitted);

    // The maker may return null, so each later use of the window is guarded. The window is not
    // added as a child here; showLoginWindow() does that.
    loginWindow = makeLoginWindow (webManager);
    if (loginWindow != nullptr)
    {
        loginWindow->onClose = [this] { updatePageVisibility(); };
        loginWindow->addComponentListener (this);
    }

    // Both the widget and its panel may be missing; the editor then has no Master panel.
    if (auto* master = processor.getVwidget ("Master"))
    {
        masterPanel = vardel::VwidgetGUI::createFor (*master);
        if (masterPanel != nullptr)
            addAndMakeVisible (*masterPanel);
    }

    // The shared area lies over the mode views, and the pages' notices over both, where the
    // pages' own windows would be.
    addAndMakeVisible (*modeTabs);
    addAndMakeVisible (*sharedModeArea);
    addChildComponent (pages.currentPresetNotice);
    addChildComponent (pages.presetBrowserNotice);

    makeDrawings();

    // 22-30: the top-bar buttons and the column handles.
    addAndMakeVisible (*burgerButton);
    burgerButton->onClick = [this] { callHook (hooks.menu.displayBurgerMenu, *this); };

    addAndMakeVisible (contentLibraryButton);
    contentLibraryButton.setUpdateAvailable (hasUninstalledContent());
    contentLibraryButton.onClick = [this]
    {
        // An empty name opens the library without scrolling to a package.
        showPackageInContentLibrary ({});
        logEvent (6, "Content Type", "Active");
    };

    addAndMakeVisible (editModeButton);
    editModeButton.onClick = [this]
    {
        setEditorMode (1);
        // A mode change leaves the editor's size alone, so the layout for the new mode has to be
        // requested.
        resized();
        logEvent (7, "Mode", "Edit");
    };
    addAndMakeVisible (performModeButton);
    performModeButton.onClick = [this] { switchToPerformMode (true); };
    updateModeButtons();

    addChildComponent (presetBrowserButton);
    presetBrowserButton.onClick = [this]
    {
        setPresetBrowserHidden (! presetBrowserHidden);
        logPresetBrowserToggled();
    };
    addChildComponent (presetBrowserResizeHandle);

    auto& settings = SettingsStore::getInstance();
    // A setting that was never stored is void, which converts to false, so the browser starts out
    // shown.
    presetBrowserHiddenSetting = (bool) settings.getValue (presetBrowserHiddenKey);
    updatePresetBrowserVisibility();

    if (const auto stored = settings.getValue (presetBrowserWidthKey); ! stored.isVoid())
    {
        // Only a stored width replaces the member's default, and it passes through the layout's
        // reader first. The member is assigned directly, so the page has to be told separately.
        presetBrowserWidth = layout::readStoredBrowserWidth ((int) stored);
        pushPresetBrowserState();
    }

    addChildComponent (editColumnResizeHandle);
    installHandles();

    if (const auto stored = settings.getValue (editColumnWidthKey); ! stored.isVoid())
        setEditColumnWidth (layout::readStoredEditWidth ((int) stored));

    addAndMakeVisible (learnPageButton);
    // JUCE flips the toggle before it calls onClick, so the handler reads the new state: on means
    // open, off means close.
    learnPageButton.setClickingTogglesState (true);
    learnPageButton.onClick = [this]
    {
        if (learnPageButton.getToggleState())
        {
            logEvent (8, "Popup Type", "Learn Page");
            // The pop-up can also be closed by other means, and the button must then go off.
            // Without dontSendNotification that change would run onClick again.
            popupGenerator.onClose = [this] { learnPageButton.setToggleState (false, juce::dontSendNotification); };
            popupGenerator.showPopup (vardel::constants::webServiceAddresses().learnPageUrl, this,
                                      layoutMetrics.learnPagePopupSize.x, layoutMetrics.learnPagePopupSize.y);
        }
        else
        {
            popupGenerator.closePopup();
        }
    };
    // isCovered() counts this pop-up, so the pages' visibility is worked out anew whenever it
    // comes or goes.
    popupGenerator.onVisibilityChanged = [this] { updatePageVisibility(); };

    // The icons come from makeDrawings(), which must have run before; the hover icon also serves
    // as the pressed one.
    m7rButton.setImages (m7rIconNormal.get(), m7rIconOver.get(), m7rIconOver.get());
    addAndMakeVisible (m7rButton);
    m7rButton.setEdgeIndent (0);
    m7rButton.setComponentID ("M7R Button");
    m7rButton.onClick = []
    {
        juce::URL (vardel::constants::webServiceAddresses().webServiceBaseUrl + "/voice-to-sound/")
            .withParameter ("utm_source", "vardel_studio_app")
            .withParameter ("utm_medium", "m7r_button")
            .launchInDefaultBrowser();
    };

    // 31-32: size, then the start-up sequence.
    if (standalone)
    {
        setResizable (true, false);
        setResizeLimits (minimumWidth, minimumHeight, 0x3FFFFFFF, 0x3FFFFFFF);
    }
    else
    {
        // Minimum and maximum are equal, so inside a host the editor keeps its default size. The
        // standalone window has a minimum and upper limits too large to matter.
        setResizable (false, false);
        setResizeLimits (defaultWidth, defaultHeight, defaultWidth, defaultHeight);
    }
    // Setting the size calls resized() at once, so whatever the layout uses without a null test
    // has to exist by now. The menu is still null here.
    setSize (defaultWidth, defaultHeight);
    startTimer (popupTimerId, 100);
    if (standalone)
        startTimer (audioOutputTimerId, 1000);

    // 33-40: the guides, the recorder area, the send host, the update window, the listeners.
    callHook (hooks.guides.create, *this);

    // Inside a host there are no senders, and the recorder area below is given null.
    hostSenders = standalone ? vardel::HostSenders::create() : nullptr;
    if (auto* recorderArea = sharedModeArea->getRecorderArea())
    {
        recorderArea->onRecordingAvailabilityChanged = [this] (bool ready)
        {
            if (dragAndDropReminder != nullptr)
                dragAndDropReminder->recordingCompleted (ready);
            callHook (hooks.guides.recordingAvailabilityChanged, *this, ready);
        };
        recorderArea->onIdleChanged = [this] (bool idle) { callHook (hooks.guides.recorderIdleChanged, *this, idle); };
        recorderArea->onRecordingUsed = [this]
        {
            recordingUsed();
            callHook (hooks.guides.recordingUsed, *this);
        };
        recorderArea->onRecordingDelivered = [this] { callHook (hooks.guides.recordingDelivered, *this); };
        recorderArea->setSender (hostSenders.get());
    }

    // Only a host that findSendHost() knows replaces the default, so an unknown stored name has no
    // effect. The editor listens to the value only after this assignment, so restoring it does not
    // count as a change.
    if (const auto host = settings.getValue (sendHostKey).toString(); vardel::findSendHost (host) != nullptr)
        sendHostValue = host;
    if (auto* recorderArea = sharedModeArea->getRecorderArea())
        recorderArea->bindSendHost (sendHostValue);
    sendHostValue.addListener (this);

    // The check ends in stage 4 when an update was found and in stage 5 otherwise; dismissing the
    // update window leads from 4 to 5.
    autoupdateWindow.onUpdateCheckFinished = [this] (bool updateFound) { popupState = updateFound ? 4 : 5; };
    autoupdateWindow.onDismissed = [this] { popupState = 5; };
    if (loginWindow != nullptr)
        loginWindow->onLoginSuccess = [this] { onLoginComplete(); };

    alertAnchor.setLookAndFeel (alertLookAndFeel.get());
    alertAnchor.setComponentID ("AlertWindowAssociatedComponent");
    addChildComponent (alertAnchor);

    addAndMakeVisible (bubbleMessage);
    bubbleMessage.setAllowedPlacement (juce::BubbleComponent::below);

    webManager.addListener (this);
    // Made last because it is given the editor itself, whose parts are complete by now.
    menu = std::make_unique<vardel::EditorMenu> (*this);
    bindOnboarding();
}

// Binds the two column handles. Drag distances count from where the drag began, so every step is
// computed from the state saved at the start, not from the step before; otherwise the movement
// would add up twice. Widths are stored only when the drag ends.
void PluginEditor::installHandles()
{
    auto& browser = presetBrowserResizeHandle;
    browser.onDragStart = [this]
    {
        browserDrag = layout::startBrowserDrag (getWidth(), getHeight(), presetBrowserHidden, presetBrowserWidth);
    };
    browser.onDrag = [this] (int distance)
    {
        using Action = layout::BrowserDragStep::Action;
        // The step only decides; the switch below carries it out. One drag can collapse the column
        // and open it again, because the hidden state is passed in anew each time.
        const auto step = layout::browserDragStep (browserDrag, getWidth(), getHeight(), presetBrowserHidden,
                                                   presetBrowserWidth, distance);
        const auto relayout = [this] (int width)
        {
            presetBrowserWidth = width;
            pushPresetBrowserState();
            layoutPresetBrowserColumn();
        };

        switch (step.action)
        {
            case Action::collapse:
                // The width is applied before the column is hidden, so presetBrowserWidth already
                // holds the step's value in the hidden state.
                if (step.width != presetBrowserWidth)
                    relayout (step.width);
                setPresetBrowserHidden (true);
                break;
            case Action::resize:
                relayout (step.width);
                break;
            case Action::expand:
                // The width is set first so that the column appears at its new size.
                if (step.width != presetBrowserWidth)
                    relayout (step.width);
                setPresetBrowserHidden (false);
                break;
            case Action::none:
                break;
        }
    };
    browser.onDragEnd = [this]
    {
        SettingsStore::getInstance().setValue (presetBrowserWidthKey, presetBrowserWidth);
        // Compared with the start of the drag: a column that was closed and reopened in one
        // movement is not logged as toggled.
        if (presetBrowserHidden != browserDrag.hiddenAtStart)
            logPresetBrowserToggled();
    };
    browser.onClick = [this]
    {
        // A click only opens the column; when it is already shown, nothing happens.
        if (presetBrowserHidden)
        {
            setPresetBrowserHidden (false);
            // The state is read back, so the toggle is logged only if the column really opened.
            if (! presetBrowserHidden)
                logPresetBrowserToggled();
        }
    };
    browser.onDoubleClick = [this] { resetPresetBrowserWidth(); };

    auto& edit = editColumnResizeHandle;
    edit.onDragStart = [this] { editDragBaseWidth = layout::startEditDrag (getWidth(), getHeight(), editColumnWidth); };
    edit.onDrag = [this] (int distance) { setEditColumnWidth (layout::editDragStep (editDragBaseWidth, getWidth(), getHeight(), distance)); };
    edit.onDragEnd = [this] { SettingsStore::getInstance().setValue (editColumnWidthKey, editColumnWidth); };
    edit.onDoubleClick = [this] { resetEditColumnWidth(); };
}

void PluginEditor::makeDrawings()
{
    logoImage = vardel::editor_drawings::makeLogo();
    burgerIconNormal = vardel::editor_drawings::makeBurgerIcon (juce::Colour (0xff7f7f7f));
    burgerIconOver = vardel::editor_drawings::makeBurgerIcon (juce::Colour (0xffb2b2b2));
    burgerIconDown = vardel::editor_drawings::makeBurgerIcon (juce::Colours::white);
    m7rIconOver = vardel::editor_drawings::makeVoiceIcon (juce::Colours::white);
    m7rIconNormal = vardel::editor_drawings::makeVoiceIcon (juce::Colours::white.withAlpha (0.5f));
}

// Takes apart what build() joined. The processor, the web manager and the favourites store exist
// outside the editor, so each must drop its listener here, and callbacks that capture the editor
// are cleared before its members are destroyed.
PluginEditor::~PluginEditor()
{
    stopHostingFileDialogs();
    stopTimer (popupTimerId);
    stopTimer (previewTimerId);
    stopTimer (audioOutputTimerId);
    // The guides go first, while the components and the processor link they may use are still in
    // place.
    quickTips.reset();
    dragAndDropReminder.reset();

    if (loginWindow != nullptr)
        loginWindow->removeComponentListener (this);
    processor.getPresetManager().removeChangeListener (this);
    if (presetPageFunctions != nullptr)
        presetPageFunctions->getFavourites().removeListener (this);

    if (sharedModeArea != nullptr)
    {
        if (auto* recorderArea = sharedModeArea->getRecorderArea())
        {
            recorderArea->onRecordingAvailabilityChanged = nullptr;
            recorderArea->onIdleChanged = nullptr;
            recorderArea->onRecordingUsed = nullptr;
            recorderArea->onRecordingDelivered = nullptr;
            // The recorder area holds a plain pointer to the senders, so it is cleared before
            // either of them is destroyed.
            recorderArea->setSender (nullptr);
        }
    }

    autoupdateWindow.onUpdateCheckFinished = nullptr;
    autoupdateWindow.onDismissed = nullptr;
    autoupdateWindow.removeComponentListener (this);
    // JUCE requires that no component still uses a look-and-feel when that object is deleted, so
    // all of them are detached here.
    autoupdateWindow.setLookAndFeel (nullptr);
    alertAnchor.setLookAndFeel (nullptr);
    burgerMenu.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    if (auto packages = processor.getPackageManager())
        packages->removeListener (this);
    webManager.removeListener (this);

    callHook (hooks.guides.destroy, *this);
    popupGenerator.onVisibilityChanged = nullptr;
    popupGenerator.onClose = nullptr;
    sendHostValue.removeListener (this);
    modeValue.removeListener (this);
    themeValue.removeListener (this);
    presetIconSizeValue.removeListener (this);
    // The pages are still alive after this body; clearing the function keeps their teardown from
    // calling into a half-destroyed editor.
    pages.updatePageVisibility = nullptr;
}

//==============================================================================
void PluginEditor::postDeferred (std::function<void (PluginEditor&)> call)
{
    // The call runs later on the message thread. The weak reference turns it into nothing if the
    // editor has been deleted in the meantime.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PluginEditor> (this), call = std::move (call)]
                                     {
                                         if (auto* editor = weak.get())
                                             call (*editor);
                                     });
}

// True while the sign-in window, the settings, a pop-up or a file dialog is in front; the preset
// browser functions use it as their blocked test.
bool PluginEditor::isCovered() const
{
    return isLoginWindowVisible() || (settingsView != nullptr && settingsView->isVisible()) || popupGenerator.isVisible()
        || fileDialogShown;
}

// Null has two causes: the tabs are not made yet, or the view in them does not implement this
// interface. The two getters below work alike.
vardel::PerformView* PluginEditor::getPerformView() const
{
    return modeTabs != nullptr ? dynamic_cast<vardel::PerformView*> (modeTabs->performModeView.get()) : nullptr;
}

vardel::EditView* PluginEditor::getEditView() const
{
    return modeTabs != nullptr ? dynamic_cast<vardel::EditView*> (modeTabs->editModeView.get()) : nullptr;
}

vardel::ContentLibraryView* PluginEditor::getContentLibraryView() const
{
    return modeTabs != nullptr ? dynamic_cast<vardel::ContentLibraryView*> (modeTabs->contentLibraryView.get()) : nullptr;
}

void PluginEditor::startUpdateCheck()
{
    // A request made while a check is running is ignored, so a thread is never started twice.
    if (auto& checker = autoupdateWindow.versionChecker; checker != nullptr && ! checker->isThreadRunning())
        checker->startThread();
}

// The mode numbers used here are 0 for perform, 1 for edit and 2 for the content library. The log
// flag lets a caller switch without an analytics event.
void PluginEditor::switchToPerformMode (bool log)
{
    setEditorMode (0);
    resized();
    if (log)
        logEvent (7, "Mode", "Perform");
}

void PluginEditor::showPackageInContentLibrary (const juce::String& packageName)
{
    setEditorMode (2);
    // The library is laid out before the scroll, so that the package's position is looked up at
    // the final size.
    resized();
    if (packageName.isNotEmpty())
        if (auto* library = getContentLibraryView())
            library->scrollToPackage (packageName);
}

void PluginEditor::showSettingsPage (int page)
{
    callHook (hooks.menu.showSettingsPage, *this, page);
}

void PluginEditor::setInteractive (bool interactive)
{
    callHook (hooks.menu.setInteractive, *this, interactive);
}

void PluginEditor::refreshWalkthroughHighlight()
{
    // Without a walkthrough hook there is nothing to highlight, and the editor is simply made
    // interactive.
    if (hooks.menu.refreshWalkthroughHighlight)
        hooks.menu.refreshWalkthroughHighlight (*this);
    else
        setInteractive (true);
}

void PluginEditor::showLoginWindow()
{
    if (loginWindow == nullptr)
        return;

    // The window becomes a child at its first showing; later calls only resize it, show it and
    // bring it forward.
    if (loginWindow->getParentComponent() != this)
        addChildComponent (*loginWindow);

    loginWindow->setBounds (getLocalBounds());
    loginWindow->setVisible (true);
    loginWindow->toFront (true);
    updatePageVisibility();
}

void PluginEditor::onLoginComplete()
{
    // Read before the pages finish, because their steps start the update check and may close the
    // window, and either can move the sequence on.
    const auto interactive = popupState == 1;
    pages.onLoginComplete();
    alertsBlocked = false;

    // After a sign-in in the window the sequence stays at stage 1: the preset list and the
    // update marker of stage 2 come now (the update check already runs).
    if (interactive)
        stageTwo (false);
}

void PluginEditor::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    // The source is held weakly, so the hook receives null if that component no longer exists.
    callHook (hooks.menu.dragOperationStarted, *this, details.sourceComponent.get());
}

void PluginEditor::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
{
    callHook (hooks.menu.dragOperationEnded, *this, details.sourceComponent.get());
}

void PluginEditor::mouseEnter (const juce::MouseEvent& event)
{
    // The event's component is the child under the pointer, not the editor; leaving it passes
    // null, which clears the choice.
    callHook (hooks.menu.showHelpFor, *this, event.eventComponent);
}

void PluginEditor::mouseExit (const juce::MouseEvent&)
{
    callHook (hooks.menu.showHelpFor, *this, nullptr);
}

void PluginEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    // This runs at every change of parent, so the hook must cope with being called repeatedly.
    if (standalone)
        callHook (hooks.menu.attachShortcuts, *this);
}
