/*
 * Checks how the perform and edit views place their children for given window sizes and side
 * widths, and which new modules reach the edit view's tabs. Bounds are compared in unscaled design
 * units, with the scale checked separately as the child's transform.
 */
#include "support/TestModuleHost.h"
#include "views/EditModeComponent.h"
#include "views/PerformModeComponent.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree customDataOf (vardel::VwidgetAudioProcessor& host)
    {
        return host.getParameterManager().getState().getChildWithName ("CUSTOMDATA");
    }
}

TEST (ModeViewLayout, ThePerformViewPlacesTheQuickEffectsBesideTheBrowser)
{
    vardel::test::TestModuleHost host;
    vardel::PerformModeComponent view (host);

    struct Case { int w, h; bool hidden; int browserWidth; juce::Rectangle<int> panel, divider; float scale; };
    // The divider sits 211 right of the panel's left edge and 5 below its top, as in 485 + 211 =
    // 696. A browser width of 200 moves the panel by only 34, to 451, so it acts like a width of
    // 380.
    const Case cases[] = {
        { 1144, 614, false, 414, { 485, 415, 175, 123 }, { 696, 420, 2, 113 }, 1.0f },
        { 1144, 614, true, 414, { 20, 415, 175, 123 }, { 231, 420, 2, 113 }, 1.0f },
        { 1144, 614, false, 200, { 451, 415, 175, 123 }, { 662, 420, 2, 113 }, 1.0f },
        // Half height: s = 331 / 662, the design is 2288 x 566 units wide and high.
        { 1144, 283, false, 414, { 485, 367, 175, 123 }, { 696, 372, 2, 113 }, 0.5f },
    };

    for (const auto& c : cases)
    {
        view.setPresetBrowserState (c.hidden, c.browserWidth);
        view.setSize (c.w, c.h);
        // JUCE skips resized() when the size is unchanged, as in the first three rows, so the new
        // browser state needs this call to take effect.
        view.resized();
        EXPECT_EQ (view.fxPanel.getBounds(), c.panel) << c.h << " " << c.hidden;
        EXPECT_EQ (view.divider.getBounds(), c.divider);
        EXPECT_EQ (view.fxPanel.getTransform(), juce::AffineTransform::scale (c.scale));
    }

    view.setQuickFxShown (false);
    EXPECT_FALSE (view.fxPanel.isVisible());
    EXPECT_FALSE (view.divider.isVisible());
}

TEST (ModeViewLayout, TheEditViewSizesTheTabsLeftOfTheColumn)
{
    vardel::test::TestModuleHost host;
    vardel::EditModeComponent view (host, customDataOf (host));

    struct Case { int w, h, column; juce::Rectangle<int> tabs; float scale; };
    // The tabs get the view width less the column and 8: 1600 - 500 - 8 = 1092. Columns of 200 and
    // 900 both give 766 at width 1144, the result for 370, so the column is held at that value
    // from both sides.
    const Case cases[] = {
        { 1144, 614, 370, { 6, 0, 766, 576 }, 1.0f },
        { 1144, 614, 200, { 6, 0, 766, 576 }, 1.0f },
        { 1600, 614, 500, { 6, 0, 1092, 576 }, 1.0f },
        // The column is kept at most W - 774 wide.
        { 1144, 614, 900, { 6, 0, 766, 576 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        view.setEditColumnWidth (c.column);
        view.setSize (c.w, c.h);
        view.resized();
        EXPECT_EQ (view.getEngineTabs().getBounds(), c.tabs) << c.w << " " << c.column;
        EXPECT_EQ (view.getEngineTabs().getTransform(), juce::AffineTransform::scale (c.scale));
    }
}

TEST (ModeViewLayout, OnlyEngineAndEnvelopeTypesReachTheTabs)
{
    vardel::test::TestModuleHost host;
    vardel::EditModeComponent view (host, customDataOf (host));
    auto& tabs = view.getEngineTabs();

    // Both modules are created after the view, so the tabs must pick them up from the host's
    // changes.
    auto* slider = host.createVwidget ("MacroSlider", "Tab1");
    auto* envelope = host.createVwidget ("Adsr", "Tab1");
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (envelope, nullptr);

    EXPECT_EQ (tabs.getTabOf (slider->getId()), -1);
    EXPECT_EQ (tabs.getTabOf (envelope->getId()), 0);
    EXPECT_NE (tabs.getLayout (0)->getPanel (envelope->getId()), nullptr);
    EXPECT_EQ (tabs.getLayout (0)->getPanel (slider->getId()), nullptr);
}
