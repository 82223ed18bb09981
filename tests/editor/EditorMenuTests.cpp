/*
 * Tests the burger menu, its keyboard shortcuts and the windows it opens, first as plain tables
 * and then in a live editor. The table tests fill a state struct, pass it to the menu builder or
 * the shortcut chooser, and compare the outcome. The editor tests open an editor over fake pages,
 * usually make the pages ready, and then act through menu ids, key presses or page natives.
 * Results are read from what the fixture recorded: launches, addresses, folders, page events and
 * analytics names. Many steps are deferred, so messages must be pumped before their effect is
 * checked, and old events must be drained before new ones are counted.
 */
#include "EditorMenuFixture.h"
#include "constants/BuildStamp.h"

#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "settings/LibrarySettings.h"
#include "settings/SettingsViewComponent.h"

using vardel::MenuState;
using vardel::ShortcutAction;
using vardel::ShortcutState;

namespace
{
/** Entries as "1,3,4|9": "|" a separator, "*" ticked, "~" disabled, "[text]" a shortcut. */
juce::String describe (const std::vector<vardel::MenuEntry>& entries)
{
    juce::String text;
    for (const auto& entry : entries)
    {
        // Id 0 is the mark of a separator, here and in the entries rebuilt from the shown menu.
        if (entry.id == 0)
        {
            text << "|";
            continue;
        }
        // A comma goes only between two items of the same group, never at the start or straight
        // after a separator, so groups read as "3,4|9".
        if (text.isNotEmpty() && ! text.endsWith ("|"))
            text << ",";
        text << entry.id << (entry.ticked ? "*" : "") << (entry.enabled ? "" : "~");
        if (entry.shortcut.isNotEmpty())
            text << "[" << entry.shortcut << "]";
    }
    return text;
}

// The fullest case, a program with its window, a ready page and sounds. Rows then take away or
// change one condition at a time, and fields not set here keep their defaults.
MenuState programAt (int mode)
{
    MenuState s;
    s.standalone = true;
    s.mode = mode;
    s.presetBrowserPageReady = true;
    s.soundsAvailable = true;
    s.mainWindowExists = true;
    return s;
}

TEST (EditorMenuTable, ItemsFollowTheStateOfTheMomentTheMenuOpens)
{
    struct Row
    {
        const char* name;
        std::function<void (MenuState&)> change;
        const char* expected;
    };

    // A plug-in differs in two fields: it is not standalone and has no main window. Its rows lose
    // items 13 to 15 and the shortcut texts.
    const auto plugIn = [] (MenuState& s) { s.standalone = false; s.mainWindowExists = false; };
    // Blocking drops 2, 5, 7 and the view items 16 to 18. Item 17 needs mode 0 and is ticked while
    // the column shows; 18 also needs a ready page and sounds. Full screen disables 15 and staying
    // on top ticks 14, but only while the main window exists.
    const Row rows[] {
        { "program, mode 0", [] (MenuState&) {}, "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab],17*,18[ctrl + tab]" },
        { "program, blocked", [] (MenuState& s) { s.blocked = true; }, "1,3,4|9,10|6|13,14,15" },
        { "program, mode 1", [] (MenuState& s) { s.mode = 1; }, "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab]" },
        { "program, mode 2", [] (MenuState& s) { s.mode = 2; }, "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab]" },
        { "program, page not ready", [] (MenuState& s) { s.presetBrowserPageReady = false; }, "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab],17*" },
        { "program, no sounds", [] (MenuState& s) { s.soundsAvailable = false; }, "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab],17*" },
        { "program, column hidden", [] (MenuState& s) { s.presetBrowserHidden = true; }, "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab],17,18[ctrl + tab]" },
        { "program, full screen and on top", [] (MenuState& s) { s.fullScreen = s.alwaysOnTop = true; },
          "1,3,4,2|9,10,5|6,7|13,14*,15~|16[Tab],17*,18[ctrl + tab]" },
        { "program without its window", [] (MenuState& s) { s.mainWindowExists = false; s.fullScreen = s.alwaysOnTop = true; },
          "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab],17*,18[ctrl + tab]" },
        { "plug-in, mode 0", plugIn, "1,3,4,2|9,10,5|6,7|16,17*,18" },
        { "plug-in, blocked", [plugIn] (MenuState& s) { plugIn (s); s.blocked = true; }, "1,3,4|9,10|6" },
        { "plug-in, mode 1", [plugIn] (MenuState& s) { plugIn (s); s.mode = 1; }, "1,3,4,2|9,10,5|6,7|16" },
    };

    for (const auto& row : rows)
    {
        // A new state for each row keeps one row's change from leaking into the next.
        auto state = programAt (0);
        row.change (state);
        EXPECT_EQ (describe (vardel::buildBurgerMenu (state)), row.expected) << row.name;
    }
}

TEST (EditorMenuTable, ItemTextsAndTheCtrlTabDescription)
{
    std::map<int, juce::String> texts;
    // Separators are skipped because they share id 0 and would collide in the map. Comparing whole
    // maps also catches an item that is missing or extra.
    for (const auto& entry : vardel::buildBurgerMenu (programAt (0)))
        if (entry.id != 0)
            texts[entry.id] = entry.text;

    const std::map<int, juce::String> expected {
        { 1, "Save Preset As..." }, { 2, "Export User Preset / Bundle" }, { 3, "Load Factory Preset" },
        { 4, "Load User Preset / Bundle" }, { 5, "Remove All Engines" }, { 6, "Read Manual" }, { 7, "Refer A Friend" },
        { 9, "Settings" }, { 10, "Start Walkthrough" }, { 13, "Audio/MIDI Settings..." }, { 14, "Always On Top" },
        { 15, "Reset Window Size" }, { 16, "Toggle Perform/Edit View" }, { 17, "Browser" }, { 18, "Toggle Preset/Sounds Browser" },
    };
    EXPECT_EQ (texts, expected);
    EXPECT_EQ (vardel::getCtrlTabShortcutText(), "ctrl + tab");
}

TEST (EditorShortcutTable, KeysGiveTheirActionsOnlyWhenTheEditorAllows)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    const auto ctrl = ModifierKeys::ctrlModifier, shift = ModifierKeys::shiftModifier;

    struct Row
    {
        const char* name;
        KeyPress key;
        std::function<void (ShortcutState&)> change;
        ShortcutAction expected;
    };

    const auto none = [] (ShortcutState&) {};
    // Ctrl+Tab needs every condition that item 18 needs in the menu. Ctrl+F accepts either letter
    // case but no added Shift. Plain Tab is withheld only from someone typing; when blocked it is
    // still passed on, since the toggle itself refuses.
    const Row rows[] {
        { "Ctrl+Tab", KeyPress (KeyPress::tabKey, ctrl, 0), none, ShortcutAction::toggleLibrary },
        { "Ctrl+Tab blocked", KeyPress (KeyPress::tabKey, ctrl, 0), [] (ShortcutState& s) { s.blocked = true; }, ShortcutAction::none },
        { "Ctrl+Tab in mode 1", KeyPress (KeyPress::tabKey, ctrl, 0), [] (ShortcutState& s) { s.mode = 1; }, ShortcutAction::none },
        { "Ctrl+Tab without sounds", KeyPress (KeyPress::tabKey, ctrl, 0), [] (ShortcutState& s) { s.soundsAvailable = false; }, ShortcutAction::none },
        { "Ctrl+Tab page not ready", KeyPress (KeyPress::tabKey, ctrl, 0), [] (ShortcutState& s) { s.presetBrowserPageReady = false; }, ShortcutAction::none },
        { "Ctrl+f as X11 gives it", KeyPress ('f', ctrl, 6), none, ShortcutAction::focusSearch },
        { "Ctrl+F", KeyPress ('F', ctrl, 6), none, ShortcutAction::focusSearch },
        { "Ctrl+F, page not interactive", KeyPress ('f', ctrl, 6), [] (ShortcutState& s) { s.presetBrowserInteractive = false; }, ShortcutAction::none },
        { "Ctrl+F in mode 1", KeyPress ('f', ctrl, 6), [] (ShortcutState& s) { s.mode = 1; }, ShortcutAction::none },
        { "Ctrl+Shift+F", KeyPress ('F', ctrl | shift, 6), none, ShortcutAction::none },
        { "Tab", KeyPress (KeyPress::tabKey), none, ShortcutAction::viewToggle },
        { "Tab while typing", KeyPress (KeyPress::tabKey), [] (ShortcutState& s) { s.typingInTextEditor = true; }, ShortcutAction::none },
        { "Tab blocked goes on to the view toggle, which refuses", KeyPress (KeyPress::tabKey), [] (ShortcutState& s) { s.blocked = true; }, ShortcutAction::viewToggle },
        { "S with senders", KeyPress ('s', 0, 's'), [] (ShortcutState& s) { s.hasHostSenders = true; }, ShortcutAction::send },
        { "S without senders", KeyPress ('s', 0, 's'), none, ShortcutAction::none },
        { "Shift+S", KeyPress ('S', shift, 'S'), [] (ShortcutState& s) { s.hasHostSenders = true; }, ShortcutAction::none },
        { "another letter", KeyPress ('d', 0, 'd'), [] (ShortcutState& s) { s.hasHostSenders = true; }, ShortcutAction::none },
    };

    for (const auto& row : rows)
    {
        // Only the page and sounds flags are switched on. The other fields rest on the struct's
        // defaults: the Ctrl+F rows count on an interactive page, and "S without senders" on there
        // being no host senders.
        ShortcutState state;
        state.presetBrowserPageReady = state.soundsAvailable = true;
        row.change (state);
        EXPECT_EQ (vardel::chooseShortcut (row.key, state), row.expected) << row.name;
    }
}
}

namespace vardel::test
{
namespace
{
// Adds two helpers to the menu fixture: one speaks as the page, the other filters the events the
// page received.
class EditorMenuInEditor : public MenuEditor
{
protected:
    // Reports sounds the way the page does, through its native function, and pumps so deferred
    // work is finished. Call it after an editor is open. Until it runs, item 18 is left out of the
    // menu.
    void pageSaysSoundsAvailable()
    {
        callNative ("setSoundsAvailable", { true });
        pump();
    }

    // Draining is part of the call: events with other names are thrown away too, so a second call
    // sees only what came after the first. The added space keeps a longer name with the same
    // beginning from matching.
    juce::StringArray eventsNamed (const juce::String& name)
    {
        juce::StringArray found;
        for (const auto& line : takeEvents())
            if (line == name || line.startsWith (name + " "))
                found.add (line);
        return found;
    }
};

TEST_F (EditorMenuInEditor, EveryCauseOfBlockingEmptiesTheMenuAndChoicesAfterItDoNothing)
{
    auto& e = open (true);
    bothPagesReady();
    pageSaysSoundsAvailable();
    ASSERT_FALSE (e.menu->isBlocked());

    struct Cause
    {
        const char* name;
        std::function<void()> on, off;
    };
    // Declared before the table because its lambdas hold references to it.
    juce::Component modal;
    juce::Component login;
    const Cause causes[] {
        { "settings", [&] { e.menu->openSettingsMenu(); }, [&] { e.settingsView->setVisible (false); } },
        { "pop-up", [&] { e.popupGenerator.setVisible (true); }, [&] { e.popupGenerator.setVisible (false); } },
        { "modal component", [&] { modal.enterModalState (false); }, [&] { modal.exitModalState (0); pump(); } },
    };

    AnalyticsRecorder analytics;
    for (const auto& cause : causes)
    {
        // Each cause is switched on alone and must block by itself, so the menu has to be free
        // again before the next one starts.
        cause.on();
        EXPECT_TRUE (e.menu->isBlocked()) << cause.name;
        // The text is cut before item 13 because this check is only about the part that a program
        // and a plug-in share.
        EXPECT_EQ (describe (buildBurgerMenu (e.menu->getMenuState())).upToFirstOccurrenceOf ("|13", false, false), "1,3,4|9,10|6")
            << cause.name;

        // Ids are sent directly, including those the blocked menu no longer lists, as happens when
        // blocking starts after the menu was opened. The recorders are not reset between causes,
        // so one stray action would show in every later round.
        for (int id : { 1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 14, 15, 16, 17, 18 })
            e.menu->performMenuAction (id);
        EXPECT_TRUE (launches.empty()) << cause.name;
        EXPECT_TRUE (openedAddresses.isEmpty()) << cause.name;
        EXPECT_EQ (e.getEditorMode(), 0) << cause.name;
        EXPECT_EQ (e.menu->getWalkthroughManager(), nullptr) << cause.name;
        EXPECT_TRUE (analytics.getNames().isEmpty()) << cause.name;
        cause.off();
        // This also catches a settings window opened by 9 or 13 under another cause, because a
        // visible settings window would keep the menu blocked.
        EXPECT_FALSE (e.menu->isBlocked()) << cause.name;
    }
}

TEST_F (EditorMenuInEditor, TheButtonOpensTheMenuAndItsChoiceIsCarriedOut)
{
    auto& e = open (true);
    bothPagesReady();
    // The click only schedules the menu. The desktop's showMenu hook stores the result callback
    // once messages are pumped, and calling that callback stands for the user's choice.
    e.burgerButton->onClick();
    EXPECT_EQ (menuResult, nullptr);   // shown from a deferred call
    pump();
    ASSERT_NE (menuResult, nullptr);

    // The menu shown holds the table's entries for this moment.
    std::vector<MenuEntry> shown;
    for (juce::PopupMenu::MenuItemIterator it (e.burgerMenu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are given id 0 so that describe treats the real popup and the built table
        // alike.
        shown.push_back ({ item.isSeparator ? 0 : item.itemID, item.text, item.isEnabled, item.isTicked, item.shortcutKeyDescription });
    }
    EXPECT_EQ (describe (shown), describe (buildBurgerMenu (e.menu->getMenuState())));
    // Item 18 is absent because the page has not reported sounds in this test.
    EXPECT_EQ (describe (shown), "1,3,4,2|9,10,5|6,7|13,14,15|16[Tab],17*");

    // Created after the menu is open, so it hears only the analytics caused by the choice.
    AnalyticsRecorder analytics;
    menuResult (1);
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0].title, "Save Preset As...");
    EXPECT_EQ (analytics.getNames(), juce::StringArray ("Saved Preset"));

    menuResult (0);   // dismissed
    EXPECT_EQ (launches.size(), 1u);
}

TEST_F (EditorMenuInEditor, ItemsCarryOutTheirActions)
{
    auto& e = open (true);
    bothPagesReady();
    pageSaysSoundsAvailable();
    AnalyticsRecorder analytics;

    e.menu->performMenuAction (7);
    EXPECT_EQ (openedAddresses, juce::StringArray (e.menu->referralFormUrl.toString (true)));
    EXPECT_EQ (analytics.getNames(), juce::StringArray ("Referral link clicked"));

    // Each of these ids opens one file dialog, so the launches line up with the ids in order: 2
    // exports, 3 loads a factory preset and 4 a user preset.
    for (int id : { 2, 3, 4 })
        e.menu->performMenuAction (id);
    ASSERT_EQ (launches.size(), 3u);
    EXPECT_EQ (launches[0].title, "Export User Preset / Bundle...");
    EXPECT_EQ (launches[1].title, "Load Factory Preset...");
    EXPECT_EQ (launches[2].title, "Load User Preset / Bundle...");

    // The manual folder opens only when it is there.
    e.menu->performMenuAction (6);
    EXPECT_TRUE (openedFolders.isEmpty());
    ASSERT_TRUE (getManualFolder().createDirectory());
    e.menu->performMenuAction (6);
    EXPECT_EQ (openedFolders, juce::StringArray (getManualFolder().getFullPathName()));

    // The second toggle matters for the steps below: it returns to mode 0, the mode in which the
    // menu offers 17 and 18.
    e.menu->performMenuAction (16);
    EXPECT_EQ (e.getEditorMode(), 1);
    e.menu->performMenuAction (16);
    EXPECT_EQ (e.getEditorMode(), 0);

    // Clears events left by the earlier items, so that exactly one toggle is expected. Its detail
    // names the source, "Menu" here and "Keyboard Shortcut" for the key.
    takeEvents();
    e.menu->performMenuAction (18);
    EXPECT_EQ (eventsNamed ("toggleLibrary"), juce::StringArray ("toggleLibrary \"Menu\""));

    // Compared with the value before, since the item flips the column whichever way it starts.
    const auto hiddenBefore = e.presetBrowserHidden;
    e.menu->performMenuAction (17);
    EXPECT_NE (e.presetBrowserHidden, hiddenBefore);
}

TEST_F (EditorMenuInEditor, WindowItemsReachTheProgramWindowAndNothingInAPlugIn)
{
    auto& window = ProgramWindow::shared();
    // The hooks belong to a shared object and the new ones refer to locals of this test, so the
    // copy has to be put back before the test ends. Keep to EXPECT until then: a failed ASSERT
    // would return early and leave dangling references behind.
    const auto saved = window;
    bool onTop = false;
    int resets = 0;
    window.exists = [] { return true; };
    window.isAlwaysOnTop = [&] { return onTop; };
    window.setAlwaysOnTop = [&] (bool b) { onTop = b; };
    window.isFullScreen = [] { return false; };
    window.resetToDefaultSize = [&] { ++resets; };

    auto& program = open (true);
    program.menu->performMenuAction (14);
    EXPECT_TRUE (onTop);
    EXPECT_EQ (SettingsStore::getInstance().getValue (juce::Identifier (settings_keys::standalone_always_on_top)), juce::var (true));
    program.menu->performMenuAction (15);
    EXPECT_EQ (resets, 1);

    // Opening this editor destroys the previous one, so the program reference must not be used
    // from here on.
    auto& plugIn = open (false);
    plugIn.menu->performMenuAction (14);
    plugIn.menu->performMenuAction (15);
    // A toggle that got through from the plug-in would have turned this back to false, and a reset
    // would have made the count 2.
    EXPECT_TRUE (onTop);
    EXPECT_EQ (resets, 1);

    window = saved;
}

TEST_F (EditorMenuInEditor, HeldCtrlTabTogglesOnceUntilReleased)
{
    auto& e = open (true);
    bothPagesReady();
    pageSaysSoundsAvailable();
    takeEvents();

    auto& listener = e.menu->shortcutListener;
    const juce::KeyPress ctrlTab (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0);

    // The listener asks the desktop which keys are down, and the fixture answers from this list.
    // Tab therefore counts as held through all the repeats below.
    keysDown.add (juce::KeyPress::tabKey);
    for (int repeat = 0; repeat < 20; ++repeat)
    {
        // Every repeat is reported as taken although only the first one toggles; otherwise the
        // held key would pass on to other listeners.
        EXPECT_TRUE (listener.keyPressed (ctrlTab, &e)) << repeat;
        listener.keyStateChanged (true, &e);   // repeats report downs only
    }
    EXPECT_EQ (eventsNamed ("toggleLibrary"), juce::StringArray ("toggleLibrary \"Keyboard Shortcut\""));

    keysDown.clear();
    // With no key down, this report clears the held key code, and that is what lets the next press
    // toggle again.
    listener.keyStateChanged (false, &e);
    EXPECT_EQ (listener.heldKeyCode, 0);
    EXPECT_TRUE (listener.keyPressed (ctrlTab, &e));
    EXPECT_EQ (eventsNamed ("toggleLibrary").size(), 1);

    // A key the editor does not take goes on to the window's other listeners.
    EXPECT_FALSE (listener.keyPressed (juce::KeyPress ('q', 0, 'q'), &e));
}

TEST_F (EditorMenuInEditor, CtrlFOpensTheColumnFocusesThePageAndTabTogglesTheView)
{
    auto& e = open (true);
    bothPagesReady();
    e.setPresetBrowserHidden (true);
    ASSERT_TRUE (e.presetBrowserHidden);
    // The events are drained and the recorder is made after the column was hidden, so the single
    // count below comes from the shortcut reopening it.
    takeEvents();
    AnalyticsRecorder analytics;

    EXPECT_TRUE (e.menu->handleShortcut (juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 6)));
    EXPECT_FALSE (e.presetBrowserHidden);
    EXPECT_EQ (eventsNamed ("focusSearch"), juce::StringArray ("focusSearch"));
    EXPECT_EQ (analytics.count ("Toggled Preset Browser"), 1);

    // Tab toggles the view, but typing in a text field keeps its Tab.
    EXPECT_TRUE (e.menu->handleShortcut (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (e.getEditorMode(), 1);
    // Back to mode 0, so that a Tab wrongly taken from the text field would show as mode 1 below.
    e.setEditorMode (0);

    // A component can take keyboard focus only while it is showing, so the editor needs a real
    // desktop window before the field can grab it.
    e.addToDesktop (0);
    e.setVisible (true);
    juce::TextEditor field;
    e.addAndMakeVisible (field);
    field.setBounds (0, 0, 100, 20);
    field.grabKeyboardFocus();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &field);
    EXPECT_FALSE (e.menu->handleShortcut (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (e.getEditorMode(), 0);
    e.removeChildComponent (&field);
}

TEST_F (EditorMenuInEditor, PageFunctionsRunTheViewToggleAndTheReadyStepSendsItsAvailability)
{
    auto& e = open (false);
    takeEvents();
    bothPagesReady();
    e.menu->sendViewToggleAvailable();
    // Looks for the event among those sent, so further events of the same name do not break the
    // check.
    EXPECT_TRUE (eventsNamed ("setViewToggleAvailable").contains ("setViewToggleAvailable true"));

    callNative ("toggleViewShortcut", {});
    EXPECT_EQ (e.getEditorMode(), 1);
}

TEST_F (EditorMenuInEditor, SettingsOpenOnceOnTheAskedTabWithTheBuildInformation)
{
    auto& e = open (false);
    e.menu->showSettingsPage (1);
    auto* settings = dynamic_cast<SettingsViewComponent*> (e.settingsView.get());
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->isVisible());
    EXPECT_EQ (settings->getBounds(), e.getLocalBounds());
    // The page constant is turned into a tab index first, because the two can differ: a plug-in
    // has no audio page, so its tabs are fewer.
    EXPECT_EQ (settings->getTabs().getCurrentTabIndex(), settings->getTabIndex (SettingsViewComponent::libraryTab));
    EXPECT_TRUE (e.menu->isBlocked());

    settings->setVisible (false);
    e.menu->performMenuAction (9);
    // The same object comes back, which shows that closing the settings only hides them and that
    // opening them again reuses the view.
    EXPECT_EQ (e.settingsView.get(), settings);
    EXPECT_TRUE (settings->isVisible());

    // A plug-in has no audio page: asking for it opens the window and leaves the tab.
    settings->setVisible (false);
    const auto tab = settings->getTabs().getCurrentTabIndex();
    e.menu->performMenuAction (13);
    EXPECT_TRUE (settings->isVisible());
    EXPECT_EQ (settings->getTabs().getCurrentTabIndex(), tab);
}

TEST_F (EditorMenuInEditor, ManageButtonFollowsTheContentDownloadsWhicheverTabShows)
{
    auto& e = open (false);
    auto* library = dynamic_cast<vardel::ContentLibraryView*> (e.modeTabs->contentLibraryView.get());
    ASSERT_NE (library, nullptr);
    ASSERT_TRUE (library->onDownloadsActiveChanged);

    // A download that started before the settings were made: they open with the button off.
    library->onDownloadsActiveChanged (false);
    e.menu->showSettingsPage (SettingsViewComponent::libraryTab);
    auto* settings = dynamic_cast<SettingsViewComponent*> (e.settingsView.get());
    ASSERT_NE (settings, nullptr);
    auto& manage = settings->getLibraryPage().getManageButton();
    EXPECT_FALSE (manage.isEnabled());

    // Each report reaches the button whatever the window shows; the Library tab shown again
    // finds what was reported last.
    struct Step { const char* when; int tab; bool windowShown; bool idle; };
    // The idle values alternate, starting from the false reported above, so every step is a real
    // change and a button that missed a report would hold the wrong state.
    const Step steps[] = {
        { "an install fails on the account tab",      SettingsViewComponent::userAccountTab, true,  true },
        { "an install starts on the appearance tab",  SettingsViewComponent::appearanceTab,  true,  false },
        { "it ends while the window is closed",       SettingsViewComponent::libraryTab,     false, true },
        { "another starts while the window is closed", SettingsViewComponent::helpTab,       false, false },
        { "it ends on the Library tab",               SettingsViewComponent::libraryTab,     true,  true },
    };

    for (const auto& step : steps)
    {
        // The tab and visibility are set before the report arrives, so it reaches the button in
        // exactly the situation the step names. Showing the Library tab afterwards must not
        // overwrite the result.
        ASSERT_TRUE (settings->showTab (step.tab)) << step.when;
        settings->setVisible (step.windowShown);
        library->onDownloadsActiveChanged (step.idle);
        EXPECT_EQ (manage.isEnabled(), step.idle) << step.when;

        e.menu->showSettingsPage (SettingsViewComponent::libraryTab);
        EXPECT_EQ (manage.isEnabled(), step.idle) << step.when << ", then the Library tab shown";
    }
}

TEST_F (EditorMenuInEditor, BuildInformationIsExact)
{
    auto& e = open (false);
    const auto cache = getEmbeddingsCacheFile();
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    // 3 x 1024 x 1024 bytes, which the text shows as 3.00 MB.
    juce::MemoryBlock bytes (3145728, true);
    ASSERT_TRUE (cache.replaceWithData (bytes.getData(), bytes.getSize()));
    // A fixed modification time makes the date line predictable. The expectation formats the same
    // value with the same call, so it holds in any time zone.
    const juce::Time stamp (2026, 8, 21, 14, 13, 20, 0, true);
    ASSERT_TRUE (cache.setLastModificationTime (stamp));

    // The build's own commit and date (checked against git and the clock in the constants suite).
    const auto& build = constants::buildStamp();
    EXPECT_EQ (e.menu->getBuildInformation(),
               "Plugin version: 3.2.1+" + build.commit + "\n\nHash: " + build.commit + "\nBranch: release\nBuilt on " + build.date
                   + " at " + build.time + "\n\n"
                   "User System OS: Linux\n\nAmbience Gen. Embeddings Cache Size: 3.00 MB\nAmbience Gen. Embeddings Date: "
                   + stamp.toString (true, true));
    EXPECT_FALSE (e.menu->getBuildInformation().contains ("Nov 24 2026 at 14:52:27"));

    // The cache file still exists at this point, so the flag alone decides that both lines read
    // "Generating...".
    e.menu->ambienceAvailable = false;
    EXPECT_TRUE (e.menu->getBuildInformation().endsWith ("Cache Size: Generating...\nAmbience Gen. Embeddings Date: Generating..."));
    cache.deleteFile();
}

/** Stands in for the content library's missing-assets window. */
class FakeMissingWindow : public MissingSamplesWindow
{
public:
    // Goes through the same setter as later updates, so a new window and a refreshed one split
    // their text alike.
    explicit FakeMissingWindow (const juce::String& missing) { setMissingAssets (missing); }
    // One file per line, with empty lines removed; a text of line breaks alone therefore counts as
    // no files.
    void setMissingAssets (const juce::String& missing) override { files = juce::StringArray::fromLines (missing); files.removeEmptyStrings(); }
    int getMissingFileCount() const override { return files.size(); }
    // Fixed heights, 40 for the message and 30 per file, make the window height below easy to work
    // out.
    int getMessageHeight() const override { return 40; }
    int getFileListIdealHeight() const override { return 30 * files.size(); }
    juce::StringArray files;
};

TEST_F (EditorMenuInEditor, MissingSamplesShowTheirWindowOnceWithItsHeightAndHoldBackForTheUpdateWindow)
{
    auto& e = open (false);
    int made = 0;
    // Counts how many windows are made, which tells a reused window from a new one.
    e.menu->desktop.makeMissingAssetsWindow = [&made] (const juce::String& missing)
    {
        ++made;
        return std::make_unique<FakeMissingWindow> (missing);
    };

    e.menu->showMissingAssets ({});
    e.menu->showMissingAssets ("\n\n");   // a text that makes an empty list
    pump();
    // The two empty results together make one window, and it is not kept because it lists no
    // files.
    EXPECT_EQ (made, 1);
    EXPECT_EQ (e.menu->getMissingAssetsWindow(), nullptr);

    // While the update window shows, the result is only marked as pending and no second window is
    // made.
    e.autoupdateWindow.setVisible (true);
    e.menu->showMissingAssets ("a.wav");
    pump();
    EXPECT_TRUE (e.menu->missingAssetsCheckPending);
    EXPECT_EQ (made, 1);
    e.autoupdateWindow.setVisible (false);

    e.menu->showMissingAssets ("a.wav\nb.wav");
    pump();
    auto* window = e.menu->getMissingAssetsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 560);
    // Message 40, two files at 30 plus 2, and 144 for the rest give 246.
    EXPECT_EQ (window->getHeight(), 40 + (60 + 2) + 144);
    ASSERT_NE (window->refresh, nullptr);

    // A second result goes to the window that shows; a hidden one goes.
    EXPECT_TRUE (window->isVisible());
    e.menu->showMissingAssets ("c.wav");
    pump();
    // The same pointer shows that the list was replaced in place, with "c.wav" instead of the
    // earlier two names.
    EXPECT_EQ (e.menu->getMissingAssetsWindow(), window);
    EXPECT_EQ (static_cast<FakeMissingWindow*> (window)->files, juce::StringArray ("c.wav"));

    // After the window is closed and messages are pumped the editor lets it go, so the local
    // pointer must not be used again.
    window->exitModalState (0);
    window->setVisible (false);
    pump();
    EXPECT_EQ (e.menu->getMissingAssetsWindow(), nullptr);

    // A tall list stops at 232.
    juce::StringArray many;
    for (int i = 0; i < 20; ++i)
        many.add ("s" + juce::String (i) + ".wav");
    e.menu->showMissingAssets (many.joinIntoString ("\n"));
    pump();
    ASSERT_NE (e.menu->getMissingAssetsWindow(), nullptr);
    // Twenty files would need 20 x 30 + 2 = 602, so the list is held at 232 and the window is 416
    // high.
    EXPECT_EQ (e.menu->getMissingAssetsWindow()->getHeight(), 40 + 232 + 144);
}
}
}
