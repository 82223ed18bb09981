/*
 * Runs the editor's burger menu and keyboard shortcuts and connects them to the editor. A snapshot
 * of the editor's state feeds functions that decide which entries exist and which shortcut a key
 * means; the chosen action then goes through performMenuAction or a method shared with it. System
 * dialogs, folders and the program window are reached through replaceable function hooks. The
 * constructor installs callbacks on the editor's parts that hold a pointer to this object, and the
 * destructor takes them off. The static hook set finds the right menu through the editor it is
 * given.
 */
#include "editor/EditorMenu.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/WebServiceAddresses.h"
#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/PresetFolders.h"
#include "core/SettingsStore.h"
#include "editor/MissingAssetsPopup.h"
#include "editor/PluginEditor.h"
#include "onboarding/WalkthroughManager.h"
#include "recorder/RecorderContainerArea.h"
#include "settings/LibrarySettings.h"
#include "settings/SettingsViewComponent.h"
#include "views/ModulationAssigner.h"

namespace vardel
{
namespace
{

    // The order here does not matter, since item() searches by action. An action used in the menu
    // needs a row here.
    const std::vector<std::pair<MenuAction, const char*>>& menuTexts()
    {
        static const std::vector<std::pair<MenuAction, const char*>> texts {
            { MenuAction::savePreset, "Save Preset As..." },
            { MenuAction::exportPreset, "Export User Preset / Bundle" },
            { MenuAction::loadFactoryPreset, "Load Factory Preset" },
            { MenuAction::loadUserPreset, "Load User Preset / Bundle" },
            { MenuAction::removeAllEngines, "Remove All Engines" },
            { MenuAction::readManual, "Read Manual" },
            { MenuAction::referAFriend, "Refer A Friend" },
            { MenuAction::settings, "Settings" },
            { MenuAction::startWalkthrough, "Start Walkthrough" },
            { MenuAction::audioMidiSettings, "Audio/MIDI Settings..." },
            { MenuAction::alwaysOnTop, "Always On Top" },
            { MenuAction::resetWindowSize, "Reset Window Size" },
            { MenuAction::togglePerformEdit, "Toggle Perform/Edit View" },
            { MenuAction::browser, "Browser" },
            { MenuAction::togglePresetSounds, "Toggle Preset/Sounds Browser" },
        };
        return texts;
    }

    MenuEntry item (MenuAction action)
    {
        for (const auto& [id, text] : menuTexts())
            if (id == action)
                return { (int) id, text };
        // An action without a row yields the same empty entry that separator() adds, so in a
        // release build it shows as a separator line.
        jassertfalse;
        return {};
    }

    // Calls a hook that may be unset. The fallback is converted to the hook's return type and is
    // the answer when there is no hook.
    template <typename Function, typename... Args>
    auto callOr (const Function& function, decltype (function (std::declval<Args>()...)) fallback, Args&&... args)
    {
        return function ? function (std::forward<Args> (args)...) : fallback;
    }
}

//==============================================================================
std::vector<MenuEntry> buildBurgerMenu (const MenuState& state)
{
    std::vector<MenuEntry> entries;
    // The reference points into the vector and is good until the next push_back, which may move
    // the entries; the callers below use it at once.
    const auto add = [&] (MenuAction action) { entries.push_back (item (action)); return std::ref (entries.back()); };
    const auto separator = [&] { entries.push_back ({}); };
    // Uses the same test as performMenuAction, so what is left out here would also be refused
    // there. While the editor is blocked these entries disappear.
    const auto addWhenAvailable = [&] (MenuAction action)
    {
        if (isMenuActionAvailable (state, (int) action))
            add (action);
    };

    add (MenuAction::savePreset);
    add (MenuAction::loadFactoryPreset);
    add (MenuAction::loadUserPreset);
    addWhenAvailable (MenuAction::exportPreset);

    separator();
    add (MenuAction::settings);
    add (MenuAction::startWalkthrough);
    addWhenAvailable (MenuAction::removeAllEngines);

    separator();
    add (MenuAction::readManual);
    addWhenAvailable (MenuAction::referAFriend);

    if (state.standalone)
    {
        separator();
        add (MenuAction::audioMidiSettings);
        add (MenuAction::alwaysOnTop).get().ticked = state.mainWindowExists && state.alwaysOnTop;
        // The entry is greyed out in full screen; without a main window it stays enabled.
        add (MenuAction::resetWindowSize).get().enabled = ! (state.mainWindowExists && state.fullScreen);
    }

    // A blocked editor gets no entries that change the view.
    if (state.blocked)
        return entries;

    separator();
    // The key is shown for the standalone program alone, because attachShortcuts adds its window
    // listener nowhere else.
    add (MenuAction::togglePerformEdit).get().shortcut = state.standalone ? "Tab" : "";

    // Mode 0 is the one that offers the edit button as its way out; the browser entries belong to
    // it.
    if (state.mode != 0)
        return entries;

    add (MenuAction::browser).get().ticked = ! state.presetBrowserHidden;

    if (state.presetBrowserPageReady && state.soundsAvailable)
        add (MenuAction::togglePresetSounds).get().shortcut = state.standalone ? getCtrlTabShortcutText() : "";

    return entries;
}

// The menu builder and performMenuAction both ask here. An id that is not listed passes unless the
// editor is blocked, so a new action with its own condition needs a line here.
bool isMenuActionAvailable (const MenuState& state, int id)
{
    if (state.blocked)
        return false;
    if (id == (int) MenuAction::browser)
        return state.mode == 0;
    if (id == (int) MenuAction::togglePresetSounds)
        return state.mode == 0 && state.presetBrowserPageReady && state.soundsAvailable;
    return true;
}

juce::String getCtrlTabShortcutText()
{
    return juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0).getTextDescription();
}

// Maps a key and a state snapshot to an action without touching the editor. The order matters: the
// Ctrl combinations come first, then other modified keys are turned away, so the tests at the end
// see plain keys.
ShortcutAction chooseShortcut (const juce::KeyPress& key, const ShortcutState& state)
{
    // A mouse button held during the key press would otherwise break the exact comparison with
    // Ctrl below.
    const auto modifiers = key.getModifiers().withoutMouseButtons();
    const auto onlyCtrl = modifiers == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto code = key.getKeyCode();

    // Decided here for good: when the library cannot be toggled, Ctrl+Tab gives none and does not
    // fall through to the plain Tab action.
    if (code == juce::KeyPress::tabKey && onlyCtrl)
        return (! state.blocked && state.mode == 0 && state.presetBrowserPageReady && state.soundsAvailable)
                   ? ShortcutAction::toggleLibrary : ShortcutAction::none;

    // X11 gives 'f' for Ctrl+F and 'F' with Shift held as well.
    if (onlyCtrl && (code == 'f' || code == 'F'))
        return (! state.blocked && state.mode == 0 && state.presetBrowserPageReady && state.presetBrowserInteractive)
                   ? ShortcutAction::focusSearch : ShortcutAction::none;

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return ShortcutAction::none;

    // While a text editor has the focus, Tab is left to it.
    if (code == juce::KeyPress::tabKey)
        return state.typingInTextEditor ? ShortcutAction::none : ShortcutAction::viewToggle;

    // Lower-casing lets the key work with Caps Lock on; with Shift held it was already turned away
    // above.
    const auto character = juce::String::charToString (key.getTextCharacter()).toLowerCase();
    return state.hasHostSenders && character == "s" ? ShortcutAction::send : ShortcutAction::none;
}

// One set of window hooks for the whole process. A hook may be unset, so readers go through callOr
// or test it first.
ProgramWindow& ProgramWindow::shared()
{
    static ProgramWindow window;
    return window;
}

//==============================================================================
EditorMenu::Desktop EditorMenu::Desktop::makeDefault()
{
    Desktop d;
    d.launchChooser = [] (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> completion)
    {
        // The result is an empty file when the user cancels. The chooser belongs to the caller and
        // must live until the completion runs.
        chooser.launchAsync (flags, [completion] (const juce::FileChooser& c) { completion (c.getResult()); });
    };
    d.showMessage = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (icon, title, text, "Close", nullptr, nullptr);
    };
    d.confirm = [] (const juce::String& title, const juce::String& text, std::function<void (bool)> completion)
    {
        // With a callback given, the box returns at once and reports later; cancelling yields 0,
        // which becomes false.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, "OK", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([completion] (int result) { completion (result != 0); }));
    };
    d.openFolder = [] (const juce::File& folder) { return folder.startAsProcess(); };
    d.isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    d.makeMissingAssetsWindow = [] (const juce::String& missing) -> std::unique_ptr<MissingSamplesWindow>
    {
        return std::make_unique<MissingAssetsPopup> (missing);
    };
    d.showMenu = [] (juce::PopupMenu& menu, juce::Component& button, std::function<void (int)> result)
    {
        // The width 191 and height 36 are the same numbers as burgerMenuMinimumWidth and
        // burgerMenuItemHeight in EditorLayoutMetrics, so change them together.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button).withMinimumWidth (191).withStandardItemHeight (36),
                            [result] (int chosen) { result (chosen); });
    };
    return d;
}

EditorMenu::EditorMenu (PluginEditor& e)
    : editor (e)
{
    referralFormUrl = juce::URL (constants::webServiceAddresses().webServiceBaseUrl + "/refer-a-friend/");
    writeBundle = &EditorMenu::writeBundleWithBundler;
    // The dialog is launched through the desktop's hook, which tests replace.
    fileDialog.launcher = [this] (juce::FileChooser& chooser, int launchFlags, InWindowFileDialog::Completion done)
    {
        desktop.launchChooser (chooser, launchFlags, [done = std::move (done)] (const juce::File& file)
        {
            // Turns the empty file of a cancelled dialog into an empty list, so the dialog's
            // completion does not see a file that was not chosen.
            done (file == juce::File() ? juce::Array<juce::File>() : juce::Array<juce::File> { file });
        });
    };
    shortcutListener.function = [this] (const juce::KeyPress& key) { return handleShortcut (key); };
    // The hook is looked up at call time, so replacing desktop.isKeyDown later still takes effect.
    shortcutListener.isKeyDown = [this] (int code) { return callOr (desktop.isKeyDown, false, code); };
    // The area is tested on each call rather than here, so this can be set before the area exists.
    setModulationDragHighlight = [this] (bool on)
    {
        if (editor.sharedModeArea != nullptr)
            editor.sharedModeArea->setModulationDragHighlight (on);
    };

    if (editor.presetFunctions != nullptr)
    {
        bindPageNatives (*editor.presetFunctions);
        // The page's own toggle request takes the same route as the keyboard shortcut and gets its
        // true or false answer.
        editor.presetFunctions->toggleView = [this] { return runViewToggleShortcut(); };
    }
    editor.pages.sendViewToggleAvailable = [this] { sendViewToggleAvailable(); };
    editor.autoupdateWindow.addComponentListener (this);

    if (editor.modeTabs != nullptr)
        editor.modeTabs->setOnDownloadsActiveChanged ([this] (bool idle)
        {
            // The value is stored as well as applied, because applyContentDownloadsIdle does
            // nothing while there is no settings view.
            contentDownloadsIdle = idle;
            applyContentDownloadsIdle();
        });
}

EditorMenu::~EditorMenu()
{
    // The listeners and callbacks removed from here on point at this object, while the parts that
    // hold them belong to the editor and may be called after it is gone.
    editor.autoupdateWindow.removeComponentListener (this);
    if (missingAssetsWindow != nullptr)
        missingAssetsWindow->removeComponentListener (this);
    // The window may have been deleted already, in which case the pointer reads as null and there
    // is nothing to remove.
    if (auto* target = shortcutTarget.getComponent())
        target->removeKeyListener (&shortcutListener);
    if (editor.presetFunctions != nullptr)
        editor.presetFunctions->toggleView = nullptr;
    editor.pages.sendViewToggleAvailable = nullptr;
    // An empty function replaces the callback, so a later report can still call it without effect.
    if (editor.modeTabs != nullptr)
        editor.modeTabs->setOnDownloadsActiveChanged ([] (bool) {});
    if (auto* settings = dynamic_cast<SettingsViewComponent*> (editor.settingsView.get()))
    {
        settings->onLogOut = nullptr;
        settings->onLibraryLocationChanged = nullptr;
        settings->onVisibilityChanged = nullptr;
    }
    fileDialog.close();
    // Reset by hand so that the walkthrough and then the window go while the menu's other members
    // still exist.
    walkthroughManager.reset();
    missingAssetsWindow.reset();
}

// Runs the call from a later message on the message thread. The weak reference drops it when the
// menu has been destroyed in the meantime, so callers need no check of their own.
void EditorMenu::postDeferred (std::function<void (EditorMenu&)> call)
{
    juce::MessageManager::callAsync ([weak = juce::WeakReference<EditorMenu> (this), call = std::move (call)]
                                     {
                                         if (auto* menu = weak.get())
                                             call (*menu);
                                     });
}

// The event is dropped when there is no browser or it has no current view; nothing is queued for
// later.
void EditorMenu::sendToPresetBrowser (const juce::String& event, const juce::var& detail)
{
    if (auto* browser = editor.getPresetBrowserView())
        if (auto* view = browser->getCurrentView())
            view->dispatchEvent (event, detail);
}

void EditorMenu::applyContentDownloadsIdle()
{
    // Hidden pages follow too: the page may be shown later without a new report.
    if (auto* settings = dynamic_cast<SettingsViewComponent*> (editor.settingsView.get()))
        settings->getLibraryPage().setManageButtonEnabled (contentDownloadsIdle);
}

//==============================================================================
bool EditorMenu::isBlocked() const
{
    // One true condition is enough: the login window, visible settings, an open pop-up or some
    // modal component. Both the menu and the shortcuts take their blocked state from here.
    return editor.isLoginWindowVisible() || (editor.settingsView != nullptr && editor.settingsView->isVisible())
           || editor.popupGenerator.isVisible() || juce::Component::getCurrentlyModalComponent() != nullptr;
}

MenuState EditorMenu::getMenuState() const
{
    MenuState state;
    const auto& window = ProgramWindow::shared();
    state.standalone = editor.isStandalone();
    state.blocked = isBlocked();
    state.mode = editor.getEditorMode();
    state.presetBrowserPageReady = editor.pages.presetBrowserPageReady;
    state.soundsAvailable = editor.presetFunctions != nullptr && editor.presetFunctions->soundsAvailable;
    state.presetBrowserHidden = editor.presetBrowserHidden;
    // Outside the standalone program this is false, which makes the two window flags below false
    // as well without asking the hooks.
    state.mainWindowExists = state.standalone && callOr (window.exists, false);
    state.alwaysOnTop = state.mainWindowExists && callOr (window.isAlwaysOnTop, false);
    state.fullScreen = state.mainWindowExists && callOr (window.isFullScreen, false);
    return state;
}

bool EditorMenu::isMenuActionAvailable (int id) const
{
    return vardel::isMenuActionAvailable (getMenuState(), id);
}

void EditorMenu::displayBurgerMenu()
{
    auto& menu = editor.burgerMenu;
    // The menu object is kept by the editor and reused, so the entries of the previous opening
    // must go first.
    menu.clear();
    juce::PopupMenu::dismissAllActiveMenus();

    for (const auto& entry : buildBurgerMenu (getMenuState()))
    {
        // Id 0 marks a separator. The popup also reports 0 when nothing is chosen, so no real
        // action may have the value 0.
        if (entry.id == 0)
        {
            menu.addSeparator();
            continue;
        }

        juce::PopupMenu::Item menuItem (entry.text);
        menuItem.itemID = entry.id;
        menuItem.isEnabled = entry.enabled;
        menuItem.isTicked = entry.ticked;
        menuItem.shortcutKeyDescription = entry.shortcut;
        menu.addItem (std::move (menuItem));
    }

    // The menu is filled now but opened from a later message, after the current call has returned.
    // The button and the hook are tested there, since either may be missing by then.
    postDeferred ([] (EditorMenu& self)
                  {
                      if (self.editor.burgerButton == nullptr || ! self.desktop.showMenu)
                          return;
                      self.desktop.showMenu (self.editor.burgerMenu, *self.editor.burgerButton,
                                             [weak = juce::WeakReference<EditorMenu> (&self)] (int chosen)
                                             {
                                                 // The choice arrives after the menu was shown, so
                                                 // the weak reference is tested again; 0 means it was
                                                 // dismissed.
                                                 if (auto* menu = weak.get(); menu != nullptr && chosen != 0)
                                                     menu->performMenuAction (chosen);
                                             });
                  });
}

void EditorMenu::performMenuAction (int id)
{
    // The state may have changed since the entries were built, for example by a dialog opening, so
    // availability is tested again with fresh values.
    if (! isMenuActionAvailable (id))
        return;

    auto& window = ProgramWindow::shared();
    switch ((MenuAction) id)
    {
        case MenuAction::savePreset:
            logAnalyticsEvent (10);
            savePreset();
            break;
        case MenuAction::exportPreset: exportPreset(); break;
        case MenuAction::loadFactoryPreset: loadFactoryPreset(); break;
        case MenuAction::loadUserPreset: loadUserPreset(); break;
        case MenuAction::removeAllEngines: editor.processor.removeAllEngines(); break;
        case MenuAction::readManual:
            // Without the folder or the hook the choice does nothing.
            if (const auto folder = getManualFolder(); folder.isDirectory() && desktop.openFolder)
                desktop.openFolder (folder);
            break;
        case MenuAction::referAFriend:
            if (editor.webManager.openInBrowser)
                editor.webManager.openInBrowser (referralFormUrl);
            logAnalyticsEvent (36);
            break;
        case MenuAction::settings: openSettingsMenu(); break;
        case MenuAction::startWalkthrough: startWelcomeWalkthrough(); break;
        case MenuAction::audioMidiSettings: showSettingsPage (2); break;
        case MenuAction::alwaysOnTop:
            if (editor.isStandalone() && callOr (window.exists, false) && window.setAlwaysOnTop)
            {
                // The new value is the opposite of what the window reports now, not of what was
                // saved. The same value goes to the window and the settings, so the two agree.
                const auto onTop = ! callOr (window.isAlwaysOnTop, false);
                window.setAlwaysOnTop (onTop);
                SettingsStore::getInstance().setValue (juce::Identifier ("standalone_always_on_top"), onTop);
            }
            break;
        case MenuAction::resetWindowSize:
            if (editor.isStandalone() && window.resetToDefaultSize)
                window.resetToDefaultSize();
            break;
        case MenuAction::togglePerformEdit:
        {
            // The toggle calls the click handler of the button that leads to the other mode, so
            // the menu, the shortcut and the button share one path.
            auto& button = editor.getEditorMode() == 0 ? static_cast<juce::Button&> (editor.editModeButton)
                                                       : static_cast<juce::Button&> (editor.performModeButton);
            if (button.onClick)
                button.onClick();
            break;
        }
        case MenuAction::browser:
            if (editor.presetBrowserButton.onClick)
                editor.presetBrowserButton.onClick();
            break;
        case MenuAction::togglePresetSounds: toggleLibrary ("Menu"); break;
    }
}

//==============================================================================
bool EditorMenu::handleShortcut (const juce::KeyPress& key)
{
    // Escape is offered to the walkthrough before the blocked state is looked at. When it ends
    // nothing, the key goes on through the normal choice.
    if (key == juce::KeyPress::escapeKey && endWalkthroughOnEscape())
        return true;

    ShortcutState state;
    const auto menuState = getMenuState();
    state.blocked = menuState.blocked;
    state.mode = menuState.mode;
    state.presetBrowserPageReady = menuState.presetBrowserPageReady;
    state.soundsAvailable = menuState.soundsAvailable;
    state.presetBrowserInteractive = presetBrowserInteractive;
    state.typingInTextEditor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    state.hasHostSenders = editor.hostSenders != nullptr;

    // The result tells the caller whether the key was used. The library and search actions count
    // as used once chosen; the other two report whether they ran, so a refused key stays free for
    // others.
    switch (chooseShortcut (key, state))
    {
        case ShortcutAction::toggleLibrary: toggleLibrary ("Keyboard Shortcut"); return true;
        case ShortcutAction::focusSearch: focusSearch(); return true;
        case ShortcutAction::viewToggle: return runViewToggleShortcut();
        case ShortcutAction::send: return runSendShortcut();
        case ShortcutAction::none: break;
    }
    return false;
}

bool EditorMenu::WindowShortcutListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Swallows the repeats of a key that has already run its action: holding Tab toggles the view
    // once, not once per repeat.
    if (heldKeyCode != 0 && heldKeyCode == key.getKeyCode())
        return true;

    if (function && function (key))
    {
        // Keys that were not used are not remembered, so their repeats pass through as usual.
        heldKeyCode = key.getKeyCode();
        return true;
    }
    return false;
}

bool EditorMenu::WindowShortcutListener::keyStateChanged (bool, juce::Component*)
{
    // JUCE drops X's repeat releases: the key reads as down until it is really let go.
    if (heldKeyCode != 0 && ! (isKeyDown && isKeyDown (heldKeyCode)))
        heldKeyCode = 0;
    // The change is observed but not consumed, so other listeners still see it.
    return false;
}

void EditorMenu::attachShortcuts()
{
    if (! editor.isStandalone())
        return;

    auto* top = editor.getTopLevelComponent();
    // The listener is already on this window; going on would take it off and add it again for
    // nothing.
    if (top == shortcutTarget.getComponent())
        return;

    if (auto* previous = shortcutTarget.getComponent())
        previous->removeKeyListener (&shortcutListener);

    // An editor that is its own top-level component is not in a window yet. The target stays null,
    // and a later call attaches the listener once there is a window.
    shortcutTarget = top == &editor ? nullptr : top;
    if (auto* target = shortcutTarget.getComponent())
        target->addKeyListener (&shortcutListener);
}

void EditorMenu::toggleLibrary (const juce::String& source)
{
    if (editor.presetBrowserHidden)
    {
        editor.setPresetBrowserHidden (false);
        // The request to show the browser can be refused, so the flag is read again and the toggle
        // is logged only if it opened.
        if (! editor.presetBrowserHidden)
            editor.logPresetBrowserToggled();
    }
    // Sent whether or not the browser could be shown, unlike in focusSearch, which gives up in
    // that case.
    sendToPresetBrowser ("toggleLibrary", source);
}

void EditorMenu::focusSearch()
{
    if (editor.presetBrowserHidden)
    {
        editor.setPresetBrowserHidden (false);
        if (editor.presetBrowserHidden)
            return;
        editor.logPresetBrowserToggled();
    }

    // The view gets the keyboard focus before the page is told to focus its search field.
    if (auto* browser = editor.getPresetBrowserView())
        if (auto* view = browser->getCurrentView())
            view->focusGained (juce::Component::focusChangedDirectly);
    sendToPresetBrowser ("focusSearch");
}

void EditorMenu::sendViewToggleAvailable()
{
    sendToPresetBrowser ("setViewToggleAvailable", true);
}

// Shared by the Tab key and the page's toggleView. It returns false while blocked, so the caller
// knows the key was not used.
bool EditorMenu::runViewToggleShortcut()
{
    if (isBlocked())
        return false;
    performMenuAction ((int) MenuAction::togglePerformEdit);
    return true;
}

bool EditorMenu::runSendShortcut()
{
    if (editor.isLoginWindowVisible() || (editor.settingsView != nullptr && editor.settingsView->isVisible())
        || editor.popupGenerator.isVisible() || editor.sharedModeArea == nullptr)
        return false;

    auto* recorder = editor.sharedModeArea->getRecorderArea();
    // The shortcut follows the send control: hidden, disabled or already sending means no action.
    // The null test must come first, as the others read the recorder.
    if (recorder == nullptr || ! recorder->sendControl.isShowing() || ! recorder->sendControl.isEnabled()
        || recorder->isSending() || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    recorder->sendMixToHost ("Recording");
    return true;
}

//==============================================================================
void EditorMenu::bind (EditorHooks& editorHooks)
{
    // Wraps an action on a menu as a hook that takes an editor. The menu is looked up on each
    // call, so one set of hooks serves several editors, and an editor without a menu ignores the
    // call.
    const auto with = [] (auto call)
    {
        return [call] (PluginEditor& editor, auto&&... args)
        {
            if (editor.menu != nullptr)
                call (*editor.menu, std::forward<decltype (args)> (args)...);
        };
    };

    EditorHooks::Menu hooks;
    hooks.displayBurgerMenu = with ([] (EditorMenu& m) { m.displayBurgerMenu(); });
    // The wrapper above returns nothing, so hooks that must answer are written out; without a menu
    // they answer false.
    hooks.handleShortcut = [] (PluginEditor& editor, const juce::KeyPress& key) { return editor.menu != nullptr && editor.menu->handleShortcut (key); };
    hooks.attachShortcuts = with ([] (EditorMenu& m) { m.attachShortcuts(); });
    hooks.setInteractive = with ([] (EditorMenu& m, bool interactive) { m.setInteractive (interactive); });
    hooks.refreshWalkthroughHighlight = with ([] (EditorMenu& m) { m.refreshWalkthroughHighlight(); });
    hooks.showHelpFor = with ([] (EditorMenu& m, juce::Component* component) { m.showHelpFor (component); });
    // The menu takes the missing samples as one text with a name on each line.
    hooks.showMissingAssets = with ([] (EditorMenu& m, const juce::StringArray& missing) { m.showMissingAssets (missing.joinIntoString ("\n")); });
    hooks.shouldShowWelcomeWalkthrough = [] (PluginEditor& editor) { return editor.menu != nullptr && editor.menu->shouldShowWelcomeWalkthrough(); };
    hooks.startWelcomeWalkthrough = with ([] (EditorMenu& m) { m.startWelcomeWalkthrough(); });
    hooks.dragOperationStarted = with ([] (EditorMenu& m, const juce::Component* source) { m.dragOperationStarted (source); });
    hooks.dragOperationEnded = with ([] (EditorMenu& m, const juce::Component* source) { m.dragOperationEnded (source); });
    hooks.showSettingsPage = with ([] (EditorMenu& m, int page) { m.showSettingsPage (page); });
    // Replaces the whole group, so a menu hook set earlier by someone else is lost.
    editorHooks.menu = std::move (hooks);

    // The guides are set one by one instead: create, destroy, recordingAvailabilityChanged and
    // recordingUsed keep what they had.
    editorHooks.guides.isWalkthroughRunning = [] (PluginEditor& editor) { return editor.menu != nullptr && editor.menu->isWalkthroughRunning(); };
    editorHooks.guides.setSuspended = with ([] (EditorMenu& m, bool suspended) { m.setWalkthroughSuspended (suspended); });
    editorHooks.guides.recorderIdleChanged = with ([] (EditorMenu& m, bool idle) { m.recorderIdleChanged (idle); });
    editorHooks.guides.recordingDelivered = with ([] (EditorMenu& m) { m.recordingDelivered(); });
}
}
