#pragma once

#include "app/EditorDesignSize.h"
#include "app/WebPopupGenerator.h"
#include "constants/KeyCatalogues.h"
#include "content/PackageManager.h"
#include "core/LoginTrace.h"
#include "editor/EditorHooks.h"
#include "editor/EditorLayout.h"
#include "editor/EditorMenu.h"
#include "editor/EditorPages.h"
#include "bridge/PresetBrowserFunctions.h"
#include "editor/browser/FavouritesStore.h"
#include "editor/browser/PresetPageFunctions.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "ui/widgets/InWindowFileDialog.h"
#include "ui/widgets/NotifierFrameDrive.h"
#include "views/AutoupdateWindow.h"
#include "views/LoginEditorBase.h"
#include "views/ModeViews.h"
#include "views/SwitchModeTabbedComponent.h"
#include "views/ColumnResizeHandle.h"
#include "views/TopBarButtons.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class VardelStudioAudioProcessor;

namespace vardel
{
class VwidgetGUI;
class EditorSounds;
struct HostSenders;
class EditorAmbience;
class QuickTipManager;
class DragAndDropReminderManager;
}

/** The editor of the product processor, in the program's window and in a plug-in host: the
    top bar, the Master panel, the mode views, the shared area, the two pages (the current
    preset on the top bar, the preset browser in a resizable column), the sign-in window and
    the pop-ups. Message thread throughout. */
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::DragAndDropContainer,
                     public PackageManager::Listener,
                     public juce::Value::Listener,
                     public WebManager::Listener,
                     public juce::ChangeListener,
                     public juce::ComponentListener,
                     public FavouritesStore::Listener,
                     public juce::MultiTimer,
                     public vardel::FileDialogHost
{
public:
    /** What a test replaces: the page views and whether the editor is the program's. */
    struct Environment
    {
        RecoverableWebView::ViewFactory viewFactory;
        RecoverableWebView::InWindowTest inWindowTest;
        std::optional<bool> standalone;
        EditorHooks hooks = EditorHooks::shared();
        /** The login window (default: createLoginWindow). */
        std::function<std::unique_ptr<LoginEditorBase> (WebManager&)> makeLoginWindow;
    };

    static constexpr int defaultWidth = vardel::editor_design::width, defaultHeight = vardel::editor_design::height;
    static constexpr int minimumWidth = 720, minimumHeight = 662;
    static constexpr int popupTimerId = 0, previewTimerId = 3, audioOutputTimerId = 4;
    /** The info area's notice while the program has no audio output. */
    static inline const juce::String noAudioOutputNotice = "No audio output: choose a device in the menu, Settings > Audio";

    PluginEditor (VardelStudioAudioProcessor& processor, WebManager& webManager);
    PluginEditor (VardelStudioAudioProcessor& processor, WebManager& webManager, Environment environment);
    ~PluginEditor() override;

    //==============================================================================
    int getEditorMode() const { return (int) modeValue.getValue(); }
    void setEditorMode (int mode) { modeValue = mode; }
    bool isStandalone() const noexcept { return standalone; }

    // Layout and sizing.
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    void setPresetBrowserHidden (bool hidden);
    void logPresetBrowserToggled();
    void resetPresetBrowserWidth();
    void resetEditColumnWidth();
    void setEditColumnWidth (int width);
    bool isWideEnoughForBrowser() const;
    void updatePresetBrowserVisibility();
    bool isPresetBrowserShown() const;
    /** The column's place is on screen, whether its page is ready or not. */
    bool isPresetBrowserPlaceShown() const;
    void pushPresetBrowserState();
    void layoutPresetBrowserColumn();
    void layoutEditColumnHandle();
    void placeSoundsTabTarget();
    void updateSoundsTabLayout();
    void updateModeButtons();
    bool hasUninstalledContent() const;
    void applyTheme();
    void sendThemeToPages();
    /** Creates the seasonal theme's logo and decoration once; they stay for later switches. */
    void loadSeasonalImages();
    /** Repaints the decoration's corner while the theme is the seasonal one. */
    void repaintSeasonalDecoration();
    /** The perform page's colour: see-through under the seasonal theme, else the window's. */
    void applyPerformPageColour();
    /** The program window's size reset: the editor's steps. */
    void resetWindowToDefaultSize();

    // Notifications and the start-up sequence.
    void updatePageVisibility();
    /** The file dialogs of everything inside the editor open in the editor itself. */
    juce::Component& getFileDialogParent() override { return *this; }
    void fileDialogShownChanged (bool shown) override;
    void checkForPopups();
    void showBubbleMessage (const juce::String& text, juce::Component& component);
    void showModalPopup (juce::Component& component, int width, int height);
    void onLoginComplete();
    void showLoginWindow();
    void switchToPerformMode (bool log);
    void showPackageInContentLibrary (const juce::String& packageName);
    void showSettingsPage (int page);
    void setInteractive (bool interactive);
    void refreshWalkthroughHighlight();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void favouritesChanged() override;
    void valueChanged (juce::Value&) override;
    void packageInstalled (std::weak_ptr<PackageInstaller> installer) override;
    void packageInstallFailed (std::weak_ptr<PackageInstaller> installer) override;
    void showMessage (const juce::String& text) override;
    void signInCompleted() override;
    void signInStarted() override;
    void componentVisibilityChanged (juce::Component&) override;
    void timerCallback (int timerId) override;
    /** Shows or clears the no-output notice from the program window's outputs (none in a plug-in). */
    void updateAudioOutputNotice();

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;

    /** The largest width the program's window may take when the browser column opens. */
    int getWidestWindowWidth() const;

    //==============================================================================
    const vardel::EditorLayoutMetrics layoutMetrics;

    /** The start-up sequence's stage, read and set as an int. A stage can pass within one
        message, so whoever must see every stage listens rather than looks. */
    struct StartupStage
    {
        StartupStage& operator= (int stage)
        {
            if (std::exchange (value, stage) != stage && onChange)
                onChange (stage);
            return *this;
        }
        operator int() const noexcept { return value; }

        std::function<void (int)> onChange;

    private:
        int value = 0;
    };
    /** When the editor began, for the trace's time until both pages show: the first member. */
    double openedAt = vardel_studio::LoginTrace::now();
    StartupStage popupState;
    bool pagesShownTraced = false;

    std::unique_ptr<vardel::SwitchModeTabbedComponent> modeTabs;
    std::unique_ptr<vardel::SharedModeView> sharedModeArea;
    /** A file dialog is open inside the editor (the page views hide behind it). */
    bool fileDialogShown = false;

    VardelStudioAudioProcessor& processor;
    VardelStudio_LookAndFeel lookAndFeel;
    std::unique_ptr<vardel::VwidgetGUI> masterPanel;
    std::unique_ptr<juce::DrawableButton> burgerButton;
    juce::PopupMenu burgerMenu;
    std::unique_ptr<juce::Drawable> backgroundImage, burgerIconNormal, burgerIconOver, burgerIconDown, logoImage;
    juce::Image backgroundCache;
    /** Null until loadSeasonalImages. */
    std::unique_ptr<juce::Drawable> seasonalLogo, seasonalDecoration;
    int logoClickCount = 0;
    juce::uint32 lastLogoClickTime = 0;
    juce::Time lastMouseUpTime;

    vardel::EditModeButton editModeButton;
    vardel::PerformModeButton performModeButton;
    vardel::ContentLibraryButton contentLibraryButton;
    vardel::LearnPageButton learnPageButton;
    vardel::PresetBrowserButton presetBrowserButton;
    vardel::ColumnResizeHandle presetBrowserResizeHandle, editColumnResizeHandle;
    juce::DrawableButton m7rButton { "M7RButton", juce::DrawableButton::ImageOnButtonBackground };
    std::unique_ptr<juce::Drawable> m7rIconNormal, m7rIconOver;
    juce::BubbleMessageComponent bubbleMessage { 150 };

    std::unique_ptr<VardelStudioAlertWindow::LAF> alertLookAndFeel;
    vardel::AutoupdateWindow autoupdateWindow;
    juce::Component alertAnchor { "Alert Window Associated Component" };
    std::unique_ptr<LoginEditorBase> loginWindow;
    bool alertsBlocked = true;
    std::unique_ptr<juce::Component> alertWindow;
    /** Filled by the menu hooks' settings page. */
    std::unique_ptr<juce::Component> settingsView;

    WebManager& webManager;
    juce::Value modeValue, themeValue, presetIconSizeValue;

    std::unique_ptr<vardel::HostSenders> hostSenders;
    juce::Value sendHostValue { juce::var (vardel::constants::keyCatalogues().sendTargetProTools) };

    /** Placed from the preset functions' sounds-tab fractions. */
    juce::Component soundsTabTarget;
    bool presetListRequested = false;
    bool soundsTabActive = false;
    bool presetBrowserHiddenSetting = false, presetBrowserHidden = false;
    int presetBrowserWidth = vardel::editor_layout::defaultBrowserWidth;
    vardel::editor_layout::BrowserDrag browserDrag;
    int editColumnWidth = vardel::editor_layout::minimumEditWidth;
    int editDragBaseWidth = vardel::editor_layout::minimumEditWidth;
    /** Increased by jobs whose results come back later; a result of an older one is dropped. */
    int asyncGeneration = 0;

    vardel::WebPopupGenerator popupGenerator { "Vardel Studio" };

    /** The ambience generator's and image-to-preset natives (PluginEditorAmbience.cpp). */
    std::unique_ptr<vardel::EditorAmbience> ambience;
    friend std::unique_ptr<vardel::EditorAmbience> bindEditorAmbience (PluginEditor&, vardel::PresetBrowserFunctions&);

    /** The preset-browser page's natives and the preset functions bound into them; made before
        the views and gone after them. Null when the hooks give the natives. */
    std::unique_ptr<vardel::PresetBrowserFunctions> presetFunctions;
    std::unique_ptr<vardel::PresetPageFunctions> presetPageFunctions;
    /** The sounds tab's natives, bound with the preset functions. */
    std::unique_ptr<vardel::EditorSounds> sounds;

    /** The two pages, their readiness and the natives of their own. */
    vardel::EditorPages pages;
    const EditorHooks hooks;

    vardel::PerformView* getPerformView() const;
    vardel::EditView* getEditView() const;
    vardel::ContentLibraryView* getContentLibraryView() const;

    RecoverableWebView* getCurrentPresetView() const noexcept { return pages.currentPresetView.get(); }
    RecoverableWebView* getPresetBrowserView() const noexcept { return pages.presetBrowserView.get(); }

    /** The last notice shown beside a control. */
    juce::String lastBubbleText;

    /** The reminder, after the third and the tenth recording, that a recording drags out. */
    std::unique_ptr<vardel::DragAndDropReminderManager> dragAndDropReminder;
    /** One-time gesture tips after a preset load (PluginEditorOnboarding.cpp). */
    std::unique_ptr<vardel::QuickTipManager> quickTips;
    /** Whether the editor's walkthrough runs (false without the menu's hooks). */
    bool isWalkthroughRunning();
    /** Whether a quick tip may appear now: the start-up sequence is over, no walkthrough runs
        or is due, the perform mode shows and nothing modal is open. */
    bool canShowQuickTip();
    /** Whether the drag-and-drop reminder may appear now: the start-up sequence is over, no
        walkthrough runs, no quick tip is pending or showing and nothing modal is open. */
    bool canShowDragAndDropReminder();
    /** A user who dragged or sent a recording is reminded no more. */
    void recordingUsed();
    /** The quick tips follow the walkthrough's pause outside the perform mode. */
    void setGuidesSuspended (bool suspended);

    /** The burger menu, shortcuts, file actions, walkthrough and alerts; made last, gone first. */
    std::unique_ptr<vardel::EditorMenu> menu;

    template <typename Hook, typename... Args>
    static void callHook (const Hook& hook, Args&&... args)
    {
        if (hook)
            hook (std::forward<Args> (args)...);
    }

    /** The sign-in window is showing (a null window never shows). */
    bool isLoginWindowVisible() const { return loginWindow != nullptr && loginWindow->isVisible(); }

    /** While the editor is open, its window's frames serve the message-thread notifiers. */
    vardel::NotifierFrameDrive notifierFrames { *this };

private:
    void build();
    void bindPages();
    void bindPresetFunctions();
    void bindSounds();
    /** Quick tips, the preset loads' walkthrough step and the about page's refresh, once the menu exists. */
    void bindOnboarding();
    /** Sends the event to the preset-browser page once it is ready. */
    void sendToPresetBrowser (const juce::String& event, const juce::var& detail = {});
    void installHandles();
    void makeDrawings();
    bool isCovered() const;
    void startUpdateCheck();
    void offerWebPopups();
    void stageZero();
    void tokenRefreshFinished (int outcome);
    /** Stage 2's work; advance: also start the update check and move to stage 3. */
    void stageTwo (bool advance);
    void finishStageTwo (bool newPresets, bool advance);
    void postDeferred (std::function<void (PluginEditor&)> call);

    const bool standalone;
    const std::function<std::unique_ptr<LoginEditorBase> (WebManager&)> makeLoginWindow;
    /** A token refresh or a preset fetch of the start-up sequence runs on the web pool. */
    bool startupRequestRunning = false;
    juce::Component::SafePointer<juce::Component> shortcutTarget;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
