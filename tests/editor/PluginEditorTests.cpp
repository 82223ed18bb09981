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
    EXPECT_FALSE (e.presetBrowserHiddenSetting);
    EXPECT_FALSE (e.getPresetBrowserView()->isVisible());
    EXPECT_EQ (e.presetBrowserResizeHandle.getBounds(), juce::Rectangle<int> (0, 85, 20, 537));

    e.setSize (1144, 662);
    EXPECT_FALSE (e.presetBrowserHidden);
    EXPECT_EQ (e.getPresetBrowserView()->getBounds(), juce::Rectangle<int> (20, 85, 414, 537));
    EXPECT_EQ (e.presetBrowserResizeHandle.getBounds(), juce::Rectangle<int> (434, 85, 16, 537));
}

TEST_F (Editor, TheSoundsTabTargetFollowsThePageAndTheColumn)
{
    auto& e = open (true);
    bothPagesReady();
    ASSERT_NE (e.presetFunctions, nullptr);
    ASSERT_EQ (e.getPresetBrowserView()->getBounds(), juce::Rectangle<int> (20, 85, 414, 537));
    EXPECT_FALSE (e.soundsTabTarget.isVisible());

    // top, height, page height, left, width, page width: a tab at (41.4, 53.7) in the page.
    const juce::Array<juce::var> bounds { 53.7, 53.7, 537, 41.4, 207, 414 };
    e.presetFunctions->call ("setSoundsTabBounds", bounds, NativeCompletion ([] (const juce::var&) {}, [] {}));
    EXPECT_TRUE (e.soundsTabTarget.isVisible());
    EXPECT_EQ (e.soundsTabTarget.getBounds(), juce::Rectangle<int> (61, 139, 207, 54));

    e.setPresetBrowserHidden (true);
    EXPECT_FALSE (e.soundsTabTarget.isVisible());
    e.setPresetBrowserHidden (false);
    EXPECT_TRUE (e.soundsTabTarget.isVisible());

    e.presetFunctions->call ("setSoundsTabBounds", { 0, 0, 0, 0, 0, 0 }, NativeCompletion ([] (const juce::var&) {}, [] {}));
    EXPECT_FALSE (e.soundsTabTarget.isVisible()) << "a tab of no height is not shown";
}

TEST_F (Editor, OpeningTheColumnWidensTheProgram)
{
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
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (e.getEditorMode(), 1);
    EXPECT_EQ (e.modeTabs->getCurrentTabIndex(), 1);
    EXPECT_FALSE (e.getPresetBrowserView()->isVisible());
    EXPECT_TRUE (e.editColumnResizeHandle.isVisible());
    EXPECT_EQ (e.editColumnResizeHandle.getBounds(), juce::Rectangle<int> (772, 48, 6, 360));

    e.setSize (1144, 331);
    e.setEditColumnWidth (900);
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
    handle.onDrag (-130);
    EXPECT_TRUE (e.presetBrowserHidden);
    EXPECT_EQ (e.presetBrowserWidth, 414);
    handle.onDragEnd();
    EXPECT_TRUE ((bool) SettingsStore::getInstance().getValue (settings_keys::presetBrowserHidden));

    handle.onDragStart();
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
    factory.events.clear();

    processor->getThemeValue() = "halloween";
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
                const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
                EXPECT_EQ (image.getWidth(), width);
                // The top bar's perform button is drawn where the layout puts it.
                const auto perform = e.performModeButton.getBounds().getCentre();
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
    e.updatePageVisibility();
    EXPECT_FALSE (e.getCurrentPresetView()->isVisible());
    factory.events.clear();
    e.changeListenerCallback (&processor->getPresetManager());
    EXPECT_FALSE (factory.events.contains ("presetChanged"));
    e.settingsView->setVisible (false);
    e.updatePageVisibility();
    EXPECT_TRUE (e.getCurrentPresetView()->isVisible());
    EXPECT_TRUE (factory.events.contains ("presetChanged"));
}

TEST_F (Editor, ResettingTheWindowRestoresSizeColumnAndWidths)
{
    auto& e = open (true);
    bothPagesReady();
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
