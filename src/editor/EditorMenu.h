#pragma once

#include "editor/EditorHooks.h"
#include "ui/widgets/InWindowFileDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PluginEditor;
class StandaloneAudioOutputs;

namespace vardel
{
namespace Walkthrough { class WalkthroughManager; }
class PresetBrowserFunctions;

/** The burger menu's item ids. */
enum class MenuAction
{
    savePreset = 1, exportPreset = 2, loadFactoryPreset = 3, loadUserPreset = 4, removeAllEngines = 5,
    readManual = 6, referAFriend = 7, settings = 9, startWalkthrough = 10, audioMidiSettings = 13,
    alwaysOnTop = 14, resetWindowSize = 15, togglePerformEdit = 16, browser = 17, togglePresetSounds = 18
};

/** What the menu's contents depend on at the moment it opens. */
struct MenuState
{
    bool standalone = true;
    bool blocked = false;
    int mode = 0;
    bool presetBrowserPageReady = false;
    bool soundsAvailable = false;
    bool presetBrowserHidden = false;
    bool mainWindowExists = false, alwaysOnTop = false, fullScreen = false;
};

struct MenuEntry
{
    int id = 0;   // 0: a separator
    juce::String text;
    bool enabled = true, ticked = false;
    juce::String shortcut;
};

/** The burger menu's entries in order, separators included. */
std::vector<MenuEntry> buildBurgerMenu (const MenuState& state);
bool isMenuActionAvailable (const MenuState& state, int id);
/** The text JUCE gives Ctrl+Tab after its "ctrl + " prefix is kept: "ctrl + tab". */
juce::String getCtrlTabShortcutText();

/** What a key press asks for. */
enum class ShortcutAction { none, toggleLibrary, focusSearch, viewToggle, send };

struct ShortcutState
{
    bool blocked = false;
    int mode = 0;
    bool presetBrowserPageReady = false, soundsAvailable = false, presetBrowserInteractive = true;
    bool typingInTextEditor = false;
    bool hasHostSenders = false;
};

ShortcutAction chooseShortcut (const juce::KeyPress& key, const ShortcutState& state);

/** The program window's share, bound by the program; unset in a plug-in. */
struct ProgramWindow
{
    std::function<bool()> exists;
    std::function<bool()> isAlwaysOnTop;
    std::function<void (bool)> setAlwaysOnTop;
    std::function<bool()> isFullScreen;
    std::function<void()> resetToDefaultSize;
    std::function<StandaloneAudioOutputs*()> getOutputs;

    static ProgramWindow& shared();
};

/** The list of missing samples shown after a load; made through EditorMenu::makeMissingAssetsWindow. */
class MissingSamplesWindow : public juce::Component
{
public:
    virtual void setMissingAssets (const juce::String& missing) = 0;
    virtual int getMissingFileCount() const = 0;
    virtual int getMessageHeight() const = 0;
    virtual int getFileListIdealHeight() const = 0;
    /** Run after the user relinked or installed files; gives the new missing list, if any. */
    std::function<std::optional<juce::String> (bool resetEmbeddings)> refresh;
};

/** An export's outcome: warnings when ok, the reason when not. */
struct PresetExportResult
{
    bool ok = false;
    juce::String message;
};

/** The editor's burger menu and what it leads to: keyboard shortcuts of the program window,
    the preset file actions, the settings window, the welcome walkthrough's hooks, catalogue
    alerts, hover help, the missing-samples window and the preset browser's log natives. One
    per editor, made last and gone first. Message thread. */
class EditorMenu : private juce::ComponentListener
{
public:
    explicit EditorMenu (PluginEditor& editor);
    ~EditorMenu() override;

    /** Puts the menu hooks, and the walkthrough's share of the guides, into the hooks: each
        reaches the editor's EditorMenu and does nothing before it exists. */
    static void bind (EditorHooks& hooks);

    /** What tests replace: the desktop's dialogs, boxes, folders and keys. */
    struct Desktop
    {
        std::function<void (juce::FileChooser&, int flags, std::function<void (const juce::File&)>)> launchChooser;
        std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& text)> showMessage;
        std::function<void (const juce::String& title, const juce::String& text, std::function<void (bool)>)> confirm;
        std::function<bool (const juce::File&)> openFolder;
        std::function<bool (int keyCode)> isKeyDown;
        std::function<std::unique_ptr<MissingSamplesWindow> (const juce::String& missing)> makeMissingAssetsWindow;
        /** Shows the menu at the button and hands the result on (0 when dismissed). */
        std::function<void (juce::PopupMenu&, juce::Component& button, std::function<void (int)>)> showMenu;

        static Desktop makeDefault();
    };

    Desktop desktop = Desktop::makeDefault();
    /** Lights the modulation assigner up while a draggable modulation source is dragged. */
    std::function<void (bool)> setModulationDragHighlight;
    /** Writes an export's bundle: true with any warnings in message, false with the reason;
        may throw. The preset bundler by default. */
    std::function<bool (const juce::ValueTree& state, const juce::File& file, juce::String& message)> writeBundle;
    /** The quick tips' share: a pending tip goes when the walkthrough starts; a user preset
        load names its preset. */
    std::function<void()> dismissQuickTip;
    std::function<void (const juce::String& presetName)> quickTipPresetLoaded;
    /** Extracts a bundle on the import thread; openBundle with progress and cancel when unset. */
    std::function<juce::File (const juce::File& bundle, const std::function<void (double)>& progress,
                              const std::function<bool()>& shouldStop)> openBundleFile;
    /** True from a bundle import's start until its outcome was handled. */
    bool isImportingBundle() const noexcept { return bundleImport != nullptr; }

    // Menu and shortcuts.
    MenuState getMenuState() const;
    bool isBlocked() const;
    void displayBurgerMenu();
    bool isMenuActionAvailable (int id) const;
    void performMenuAction (int id);
    bool handleShortcut (const juce::KeyPress& key);
    void attachShortcuts();
    void toggleLibrary (const juce::String& source);
    void focusSearch();
    void sendViewToggleAvailable();
    bool runViewToggleShortcut();
    bool runSendShortcut();
    void openSettingsMenu();
    void showSettingsPage (int page);
    juce::String getBuildInformation() const;
    void showMissingAssets (const juce::String& missing);
    std::optional<juce::String> recheckMissingSamples (bool resetEmbeddings);

    /** Holds the last handled key until it is released, so auto-repeat does nothing. */
    class WindowShortcutListener : public juce::KeyListener
    {
    public:
        std::function<bool (const juce::KeyPress&)> function;
        std::function<bool (int keyCode)> isKeyDown;
        int heldKeyCode = 0;

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    };

    // Preset file actions.
    void savePreset();
    void exportPreset();
    void loadFactoryPreset();
    void loadUserPreset();
    void saveCompleted (const juce::File& chosen);
    void exportCompleted (const juce::File& chosen);
    void loadFactoryCompleted (const juce::File& chosen);
    void loadUserCompleted (const juce::File& chosen);
    static bool writeBundleWithBundler (const juce::ValueTree& state, const juce::File& file, juce::String& message);
    static void reportPresetExportResult (const PresetExportResult& result);
    static void reportBundleOpenFailure (const juce::String& message, const juce::String& details, const juce::String& path);

    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int loadFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // Walkthrough, alerts, help and drags.
    void startWelcomeWalkthrough();
    bool shouldShowWelcomeWalkthrough() const;
    void walkthroughFinished();
    void updateBrowserForWalkthroughStep (const juce::ValueTree& step);
    void refreshWalkthroughHighlight();
    void setInteractive (bool interactive);
    void showPresetsTab();
    void showHelpFor (juce::Component* component);
    void setInfoText (const juce::String& text);
    void showAlert (int alertNumber, std::function<void (int)> result);
    void dragOperationStarted (const juce::Component* source);
    void dragOperationEnded (const juce::Component* source);
    bool isWalkthroughRunning() const;
    /** The recorder area went idle or busy: a drag-and-drop step offers "Next" only while idle. */
    void recorderIdleChanged (bool idle);
    /** The recording left the program in a drag or reached a host: a drag-and-drop step is done. */
    void recordingDelivered();
    /** A preset was loaded: the step that asks for one is done. */
    void walkthroughPresetLoaded();
    /** Escape: a shown walkthrough ends as its last step would. */
    bool endWalkthroughOnEscape();
    void setWalkthroughSuspended (bool suspended);

    // The preset browser's log natives and "setBrowserTab".
    void bindPageNatives (PresetBrowserFunctions& functions);
    void setBrowserTab (const juce::String& tabId);

    Walkthrough::WalkthroughManager* getWalkthroughManager() const noexcept { return walkthroughManager.get(); }
    MissingSamplesWindow* getMissingAssetsWindow() const noexcept { return missingAssetsWindow.get(); }
    juce::Component* getShortcutTarget() const noexcept { return shortcutTarget.getComponent(); }

    juce::ValueTree walkthroughSteps;
    juce::String currentBrowserTabLabel;
    bool presetBrowserInteractive = true;
    bool missingAssetsCheckPending = false;
    bool recorderIdle = true;
    juce::URL referralFormUrl;
    bool ambienceAvailable = true;
    WindowShortcutListener shortcutListener;
    /** The file dialog, inside the editor, with its title and the file or folder it started at. */
    InWindowFileDialog fileDialog;

    /** Where "Save Preset As..." starts: the current preset's name in the user preset folder. */
    juce::File getSuggestedSaveFile() const;

private:
    void sendToPresetBrowser (const juce::String& event, const juce::var& detail = {});
    void showResolvedHelp (juce::Component& component, const juce::String& name);
    /** Launches the dialog; its completion runs while this object lives. */
    void launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                 void (EditorMenu::*completion) (const juce::File&));
    void writeChosenFile (const juce::File& file, const juce::String& extension, std::function<void (const juce::File&)> write);
    void presetLoaded (const juce::File& file, const juce::StringPairArray& properties);
    void showPresetLoadFailure (const juce::String& message);
    void showBundleImportFailure (const juce::String& message, const juce::String& details, const juce::File& bundle);
    void bindSettingsCallbacks (juce::Component& settings);
    void postDeferred (std::function<void (EditorMenu&)> call);
    void applyRecorderIdle();
    /** The Library page's "Manage..." button is enabled only while no content package downloads
        or installs, whether or not the page shows. */
    void applyContentDownloadsIdle();
    /** A hidden missing-samples window goes; the update window's hiding runs a held-back check. */
    void componentVisibilityChanged (juce::Component&) override;
    /** The processor's current preset when it is a preset file. */
    std::optional<juce::File> currentPresetFile() const;

    PluginEditor& editor;
    std::unique_ptr<Walkthrough::WalkthroughManager> walkthroughManager;
    std::unique_ptr<MissingSamplesWindow> missingAssetsWindow;
    juce::Component::SafePointer<juce::Component> shortcutTarget;
    /** The running bundle import behind its progress box; stopped when the menu goes. */
    std::unique_ptr<juce::Thread> bundleImport;
    /** As the content library last reported it. */
    bool contentDownloadsIdle = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorMenu)
    JUCE_DECLARE_NON_COPYABLE (EditorMenu)
};
}
