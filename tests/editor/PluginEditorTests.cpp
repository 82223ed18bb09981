/*
 * Opens the editor as the standalone program and as a plug-in and checks where its parts lie, what
 * shows in each mode, which settings it stores and what it tells its two web pages. Fake page
 * views record the calls made to them as lines of text, so a test clears that log, acts, and then
 * looks for a line. Page views stay hidden until they report that they are ready, which is why
 * many tests make both ready first. A test that opens a second editor no longer uses the reference
 * to the first. The last test builds its own processors and editors, to control when a window
 * exists.
 */
#include "bridge/PageBridgeServer.h"
#include "panels/VwidgetGUI.h"
#include "support/Snapshots.h"

#include "EditorFixture.h"
#include "EditorLayoutTable.h"

using vardel::test::FakeViewFactory;
using vardel::test::pumpMessagesUntil;

namespace
{
using Editor = vardel::test::EditorFixture;

TEST_F (Editor, SizesOfTheProgramAndThePlugIn)
{
    auto& plugIn = open (false);
    EXPECT_EQ (plugIn.getBounds(), juce::Rectangle<int> (0, 0, 1144, 662));
    EXPECT_FALSE (plugIn.isResizable());
    EXPECT_EQ (plugIn.hostSenders, nullptr);

    auto& program = open (true);
    EXPECT_TRUE (program.isResizable());
    auto* constrainer = program.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 662);
    EXPECT_EQ (constrainer->getMaximumWidth(), 0x3FFFFFFF);
}

TEST_F (Editor, PagesStayHiddenUntilReadyThenShowInTheirPlaces)
{
    auto& e = open (true);
    EXPECT_FALSE (e.getCurrentPresetView()->isVisible());
    EXPECT_FALSE (e.getPresetBrowserView()->isVisible());

    bothPagesReady();
    EXPECT_TRUE (e.getCurrentPresetView()->isVisible());
    EXPECT_TRUE (e.getPresetBrowserView()->isVisible());
    EXPECT_TRUE (e.presetBrowserResizeHandle.isVisible());

    // Each row resizes the same editor, so the checks after the loop run at the width the last row
    // leaves behind. A row added at the end of the table would change what they see.
    for (const auto& row : vardel::test::topBarRows)
    {
        e.setSize (row.width, 662);
        EXPECT_EQ (e.getCurrentPresetView()->getBounds(), row.page) << row.width;
        EXPECT_EQ (e.performModeButton.getBounds(), row.perform) << row.width;
        ASSERT_NE (e.masterPanel, nullptr);
        EXPECT_EQ (e.masterPanel->getBounds(), row.master) << row.width;
    }

    // At 900 the column is hidden without changing the setting; its handle is a strip.
    EXPECT_TRUE (e.presetBrowserHidden);
    // Two separate states: whether the column is hidden now, which also depends on the room there
    // is, and what the user chose. Because the choice is untouched, widening the editor below
    // brings the column back by itself.
    EXPECT_FALSE (e.presetBrowserHiddenSetting);
    EXPECT_FALSE (e.getPresetBrowserView()->isVisible());
    EXPECT_EQ (e.presetBrowserResizeHandle.getBounds(), juce::Rectangle<int> (0, 85, 20, 537));

    e.setSize (1144, 662);
    EXPECT_FALSE (e.presetBrowserHidden);
    EXPECT_EQ (e.getPresetBrowserView()->getBounds(), juce::Rectangle<int> (20, 85, 414, 537));
    // The handle begins where the column ends: 20 + 414 = 434. Both share the top at 85 and the
    // height of 537.
    EXPECT_EQ (e.presetBrowserResizeHandle.getBounds(), juce::Rectangle<int> (434, 85, 16, 537));
}

TEST_F (Editor, TheSoundsTabTargetFollowsThePageAndTheColumn)
{
    auto& e = open (true);
    bothPagesReady();
    ASSERT_NE (e.presetFunctions, nullptr);
    // The target's expected position below is counted from this origin, so the test stops here if
    // the column lies elsewhere.
    ASSERT_EQ (e.getPresetBrowserView()->getBounds(), juce::Rectangle<int> (20, 85, 414, 537));
    EXPECT_FALSE (e.soundsTabTarget.isVisible());

    // top, height, page height, left, width, page width: a tab at (41.4, 53.7) in the page.
    const juce::Array<juce::var> bounds { 53.7, 53.7, 537, 41.4, 207, 414 };
    e.presetFunctions->call ("setSoundsTabBounds", bounds, NativeCompletion ([] (const juce::var&) {}, [] {}));
    EXPECT_TRUE (e.soundsTabTarget.isVisible());
    // The page reports its own size as 414 x 537, the same as the view's, so nothing is scaled.
    // The left edge is 20 + 41.4 = 61.4, giving 61, and the top is 85 + 53.7 = 138.7, giving 139.
    // The height 53.7 is rounded by itself to 54; rounding the bottom edge, 192.4, would have
    // given 53.
    EXPECT_EQ (e.soundsTabTarget.getBounds(), juce::Rectangle<int> (61, 139, 207, 54));

    // The page reports nothing between these steps, so the target must come back from the bounds
    // it reported earlier.
    e.setPresetBrowserHidden (true);
    EXPECT_FALSE (e.soundsTabTarget.isVisible());
    e.setPresetBrowserHidden (false);
    EXPECT_TRUE (e.soundsTabTarget.isVisible());

    e.presetFunctions->call ("setSoundsTabBounds", { 0, 0, 0, 0, 0, 0 }, NativeCompletion ([] (const juce::var&) {}, [] {}));
    EXPECT_FALSE (e.soundsTabTarget.isVisible()) << "a tab of no height is not shown";
}

TEST_F (Editor, OpeningTheColumnWidensTheProgram)
{
    // At 900 the column has no room, so opening it has to widen the window. What is needed beside
    // the column is the same in both rows: 1144 - 414 = 730 and 1110 - 380 = 730. The width is
    // stored before the editor is opened, since the editor takes it up then.
    for (auto [width, expected] : { std::pair { 414, 1144 }, std::pair { 380, 1110 } })
    {
        SettingsStore::getInstance().setValue (settings_keys::presetBrowserWidth, width);
        auto& e = open (true);
        e.setSize (900, 662);
        e.setPresetBrowserHidden (false);
        EXPECT_EQ (e.getWidth(), expected) << width;
        EXPECT_FALSE (e.presetBrowserHidden);
    }

    // A plug-in keeps its size.
    auto& plugIn = open (false);
    plugIn.setPresetBrowserHidden (false);
    EXPECT_EQ (plugIn.getWidth(), 1144);
}

TEST_F (Editor, StoredWidthsAreRaisedToTheirMinimum)
{
    // Both values lie under their minimum and come back as 380 and 370, while 500 further down
    // passes unchanged. Each new stored value needs a newly opened editor to be seen.
    SettingsStore::getInstance().setValue (settings_keys::presetBrowserWidth, 200);
    SettingsStore::getInstance().setValue (settings_keys::editColumnWidth, 0);
    EXPECT_EQ (open (true).presetBrowserWidth, 380);
    EXPECT_EQ (editor->editColumnWidth, 370);

    SettingsStore::getInstance().setValue (settings_keys::presetBrowserWidth, 500);
    EXPECT_EQ (open (true).presetBrowserWidth, 500);
}

TEST_F (Editor, ModesSwitchTheViewsAndTheEditHandle)
{
    auto& e = open (true);
    bothPagesReady();

    e.editModeButton.triggerClick();
    // A triggered click is delivered as a message, so the mode changes only once messages run. The
    // condition is never true, which makes the pump run for its whole time.
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (e.getEditorMode(), 1);
    EXPECT_EQ (e.modeTabs->getCurrentTabIndex(), 1);
    EXPECT_FALSE (e.getPresetBrowserView()->isVisible());
    EXPECT_TRUE (e.editColumnResizeHandle.isVisible());
    EXPECT_EQ (e.editColumnResizeHandle.getBounds(), juce::Rectangle<int> (772, 48, 6, 360));

    e.setSize (1144, 331);
    e.setEditColumnWidth (900);
    // The numbers agree with a scale of one half, 331 being half of 662. The handle's width goes
    // from 6 to 3 and its bottom edge from 48 + 360 = 408 to 48 + 156 = 204, while its top stays
    // at 48. A column of 900 then counts as 450 and begins at 1144 - 450 = 694, one pixel after
    // the handle's left edge.
    EXPECT_EQ (e.editColumnResizeHandle.getBounds(), juce::Rectangle<int> (693, 48, 3, 156));

    e.contentLibraryButton.triggerClick();
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (e.modeTabs->getCurrentTabIndex(), 2);
    EXPECT_FALSE (e.editColumnResizeHandle.isVisible());

    e.performModeButton.triggerClick();
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (e.modeTabs->getCurrentTabIndex(), 0);
    EXPECT_TRUE (e.getPresetBrowserView()->isVisible());

    // A plug-in never shows the edit handle.
    auto& plugIn = open (false);
    plugIn.setEditorMode (1);
    EXPECT_FALSE (plugIn.editColumnResizeHandle.isVisible());
}

TEST_F (Editor, DraggingTheBrowserHandleCollapsesAndRestores)
{
    auto& e = open (true);
    bothPagesReady();
    auto& handle = e.presetBrowserResizeHandle;

    handle.onDragStart();
    handle.onDrag (-20);
    EXPECT_EQ (e.presetBrowserWidth, 394);
    // 414 - 130 = 284 is far below the minimum of 380, so the column closes instead of stopping at
    // its minimum. The width goes back to the 414 it had when the drag began, not to the 394
    // passed on the way, so a column opened again has its former size.
    handle.onDrag (-130);
    EXPECT_TRUE (e.presetBrowserHidden);
    EXPECT_EQ (e.presetBrowserWidth, 414);
    handle.onDragEnd();
    EXPECT_TRUE ((bool) SettingsStore::getInstance().getValue (settings_keys::presetBrowserHidden));

    handle.onDragStart();
    // A drag that starts with the column closed counts from zero: 400 gives a width of 400, not
    // 414 + 400.
    handle.onDrag (400);
    EXPECT_FALSE (e.presetBrowserHidden);
    EXPECT_EQ (e.presetBrowserWidth, 400);
    handle.onDragEnd();
    EXPECT_EQ ((int) SettingsStore::getInstance().getValue (settings_keys::presetBrowserWidth), 400);
}

TEST_F (Editor, ThemeChangesReachBothPages)
{
    auto& e = open (true);
    bothPagesReady();
    // Drops what was recorded while the pages loaded, so that the lines found below come from the
    // theme changes.
    factory.events.clear();

    processor->getThemeValue() = "halloween";
    // A juce::Value tells its listeners through a message, so the pages hear of the new theme only
    // after the message loop has run.
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_TRUE (factory.events.contains ("setThemeAccent \"#FF7A1A\"")) << factory.events.joinIntoString ("\n");
    EXPECT_TRUE (factory.events.contains ("setThemeName \"halloween\"")) << factory.events.joinIntoString ("\n");

    processor->getThemeValue() = "classic";
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_TRUE (factory.events.contains ("setThemeAccent \"\"")) << factory.events.joinIntoString ("\n");
}

TEST_F (Editor, SnapshotsOfTheThreeModesInTwoThemes)
{
    auto& e = open (true);
    bothPagesReady();

    for (auto theme : { "classic", "halloween" })
    {
        processor->getThemeValue() = theme;
        pumpMessagesUntil ([] { return false; }, 30);
        for (auto width : { 1144, 2000 })
        {
            e.setSize (width, 662);
            for (auto mode : { 0, 1, 2 })
            {
                e.setEditorMode (mode);
                pumpMessagesUntil ([] { return false; }, 20);
                // A scale of 1 makes image pixels and editor coordinates the same, which both the
                // width check and the pixel lookup below rely on.
                const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
                EXPECT_EQ (image.getWidth(), width);
                // The top bar's perform button is drawn where the layout puts it.
                const auto perform = e.performModeButton.getBounds().getCentre();
                // The second point lies at the left edge, far below the top bar. Equal colours
                // would mean that nothing distinct was drawn at the button's centre.
                EXPECT_NE (image.getPixelAt (perform.x, perform.y), image.getPixelAt (5, 300)) << theme << " " << width << " " << mode;
                vardel::test::writeSnapshot (image, juce::String ("editor-") + theme + "-" + juce::String (width) + "-mode" + juce::String (mode));
            }
        }
    }
}
}

namespace
{
TEST_F (Editor, PresetChangesReachOnlyReadyPages)
{
    auto& e = open (true);
    // Called directly instead of through the preset manager's change message, so the result can be
    // checked on the next line without pumping.
    e.changeListenerCallback (&processor->getPresetManager());
    EXPECT_FALSE (factory.events.contains ("presetChanged")) << factory.events.joinIntoString ("\n");

    // Ready and shown: the page is told of the preset it shows now, then of each change.
    pageReady (*e.getCurrentPresetView());
    EXPECT_TRUE (e.getCurrentPresetView()->isVisible());
    factory.events.clear();
    e.changeListenerCallback (&processor->getPresetManager());
    EXPECT_TRUE (factory.events.contains ("presetChanged")) << factory.events.joinIntoString ("\n");

    // Covered by the settings view: the page hides and hears nothing until it shows again.
    e.settingsView = std::make_unique<juce::Component>();
    e.addAndMakeVisible (*e.settingsView);
    // The test sets the settings view itself, so it must also ask the editor to work out anew
    // which pages show. The same holds after hiding that view below.
    e.updatePageVisibility();
    EXPECT_FALSE (e.getCurrentPresetView()->isVisible());
    factory.events.clear();
    e.changeListenerCallback (&processor->getPresetManager());
    EXPECT_FALSE (factory.events.contains ("presetChanged"));
    e.settingsView->setVisible (false);
    e.updatePageVisibility();
    EXPECT_TRUE (e.getCurrentPresetView()->isVisible());
    // No preset change is sent after the log was cleared and the page uncovered, so this line
    // comes from the page being shown again: it catches up on what it missed while hidden.
    EXPECT_TRUE (factory.events.contains ("presetChanged"));
}

TEST_F (Editor, ResettingTheWindowRestoresSizeColumnAndWidths)
{
    auto& e = open (true);
    bothPagesReady();
    // Moves everything the reset must restore away from its default first; otherwise the checks
    // would pass even if the reset did nothing. The live fields and the stored settings are both
    // checked, since a reset of the fields alone would be lost at the next opening.
    e.setSize (1500, 700);
    e.presetBrowserWidth = 600;
    e.setEditColumnWidth (500);
    e.setPresetBrowserHidden (true);

    e.resetWindowToDefaultSize();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1144, 662));
    EXPECT_EQ (e.presetBrowserWidth, 414);
    EXPECT_EQ (e.editColumnWidth, 370);
    EXPECT_FALSE (e.presetBrowserHidden);
    EXPECT_EQ ((int) SettingsStore::getInstance().getValue (settings_keys::presetBrowserWidth), 414);
    EXPECT_FALSE ((bool) SettingsStore::getInstance().getValue (settings_keys::presetBrowserHidden));
}
}

namespace
{
TEST_F (Editor, APageIsWatchedOnlyWhileItsPlaceShows)
{
    auto& e = open (true);
    e.setSize (1144, 662);
    auto& current = *e.getCurrentPresetView();
    auto& browser = *e.getPresetBrowserView();

    // The rows are steps, not independent cases: each starts from the state the row before it
    // left, so they cannot be reordered. The place of a page is a separate matter from its
    // visibility. No page is made ready here, so the views themselves are still hidden while their
    // places count as shown.
    struct Row { const char* what; std::function<void()> apply; bool currentPlace, browserPlace; };
    const Row rows[] {
        { "not ready yet, both places show and wait", [] {}, true, true },
        { "covered by the settings view", [&]
          {
              e.settingsView = std::make_unique<juce::Component>();
              e.addAndMakeVisible (*e.settingsView);
          }, false, false },
        { "uncovered", [&] { e.settingsView->setVisible (false); }, true, true },
        { "in the edit mode", [&] { e.setEditorMode (1); }, true, false },
        { "back in the perform mode, the column closed", [&] { e.setEditorMode (0); e.setPresetBrowserHidden (true); }, true, false },
        { "the column open again", [&] { e.setPresetBrowserHidden (false); }, true, true },
    };

    for (const auto& row : rows)
    {
        row.apply();
        e.updatePageVisibility();
        EXPECT_EQ (current.isPlaceShown(), row.currentPlace) << row.what;
        EXPECT_EQ (browser.isPlaceShown(), row.browserPlace) << row.what;
    }
}

TEST_F (Editor, HoldersThatGaveUpLeaveTheirPlacesToTheEditorsNotices)
{
    // Set before the editor opens, so that the first views also get the script and none of them
    // begins to load.
    factory.scriptFor = [] (juce::uint32)
    {
        vardel::test::FakeViewScript script;
        script.beginsLoading = false;
        return script;
    };
    auto& e = open (true);
    e.setSize (PluginEditor::defaultWidth, PluginEditor::defaultHeight);
    auto& current = *e.getCurrentPresetView();
    auto& browser = *e.getPresetBrowserView();
    auto& currentNotice = e.pages.currentPresetNotice;
    auto& browserNotice = e.pages.presetBrowserNotice;
    EXPECT_FALSE (currentNotice.isVisible());
    EXPECT_FALSE (browserNotice.isVisible());

    // The ticks are given by hand, so the test need not wait for the holders' own timing. The
    // assertions after the loop confirm that this many are enough for both holders to give up.
    for (int i = 0; i < 27; ++i)
    {
        current.tick();
        browser.tick();
    }
    ASSERT_TRUE (current.hasGivenUp());
    ASSERT_TRUE (browser.hasGivenUp());
    EXPECT_EQ (factory.views.size(), 2u * RecoverableWebView::viewLimit);

    EXPECT_FALSE (current.isVisible());
    EXPECT_FALSE (browser.isVisible());
    EXPECT_TRUE (currentNotice.isVisible());
    EXPECT_EQ (currentNotice.getBounds(), current.getBounds());
    EXPECT_TRUE (browserNotice.isVisible());
    EXPECT_EQ (browserNotice.getBounds(), juce::Rectangle<int> (20, 85, 414, 537));
    EXPECT_TRUE (e.presetBrowserResizeHandle.isVisible()) << "the column with its notice can be closed";
    vardel::test::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "editor-pages-gave-up");

    // The smallest window has no room for the column: the top bar's notice says it alone.
    e.setSize (PluginEditor::minimumWidth, PluginEditor::minimumHeight);
    EXPECT_TRUE (currentNotice.isVisible());
    EXPECT_EQ (currentNotice.getBounds(), current.getBounds());
    EXPECT_FALSE (browserNotice.isVisible());
    vardel::test::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "editor-pages-gave-up-smallest");

    // Covered by the settings view, the notices hide as the pages would.
    e.setSize (PluginEditor::defaultWidth, PluginEditor::defaultHeight);
    e.settingsView = std::make_unique<juce::Component>();
    e.addAndMakeVisible (*e.settingsView);
    e.updatePageVisibility();
    EXPECT_FALSE (currentNotice.isVisible());
    EXPECT_FALSE (browserNotice.isVisible());
    // The same count as before the resizing and covering: a holder that has given up makes no
    // further view when its place changes or is shown again.
    EXPECT_EQ (factory.views.size(), 2u * RecoverableWebView::viewLimit);
}

TEST (EditorPageViews, AnEditorMadeWithoutAWindowStartsNoPageViewUntilItShows)
{
    auto author = vardel::test::makeProductProcessor();
    ASSERT_TRUE (vardel::test::waitForStartupLoad (*author));
    // The state is taken only once the startup load has ended, and is then given to a second
    // processor, as when a host restores a session.
    juce::MemoryBlock state;
    author->getStateInformation (state);

    auto processor = vardel::test::makeProductProcessor();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    auto& server = PageBridgeServer::getInstance();
    // The server is shared by the whole process, so the count is compared with its value before
    // the editor was made instead of with zero.
    const auto channels = server.getOpenChannelCount();

    {
        // A host restoring a session makes the editor with the product's own views and sign-in
        // page, and puts it in no window.
        std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
        auto* editor = dynamic_cast<PluginEditor*> (made.get());
        ASSERT_NE (editor, nullptr);
        // Time for a start that was merely put off to happen; without it the zero generations
        // would prove little.
        pumpMessagesUntil ([] { return false; }, 200);
        EXPECT_EQ (editor->getCurrentPresetView()->getPageGeneration(), 0u);
        EXPECT_EQ (editor->getPresetBrowserView()->getPageGeneration(), 0u);
        EXPECT_EQ (server.getOpenChannelCount(), channels) << "no page view has opened a bridge channel";
    }

    // Declared before the editor, so it outlives the editor and the views it hands out. The first
    // editor was destroyed at the end of the block above, so the processor has only one at a time.
    FakeViewFactory factory;
    PluginEditor::Environment environment;
    environment.viewFactory = factory.make();
    environment.standalone = false;
    environment.hooks = {};
    auto editor = std::make_unique<PluginEditor> (*processor, processor->webManager, std::move (environment));
    // This gives the editor a native window but does not show it, which separates having a window
    // from being seen. The views appear within the call to setVisible below, with no messages
    // pumped in between.
    editor->addToDesktop (0);
    EXPECT_TRUE (factory.views.empty()) << "a window that is not shown yet";

    editor->setVisible (true);
    EXPECT_EQ (factory.views.size(), 2u);
    EXPECT_EQ (editor->getCurrentPresetView()->getPageGeneration(), 1u);
    EXPECT_EQ (editor->getPresetBrowserView()->getPageGeneration(), 1u);

    // The order matters: the editor refers to the processor and must go first. The collection
    // comes after both are gone and while the factory is still alive.
    editor.reset();
    processor.reset();
    ViewReaper::getInstance().collect();
}
}
