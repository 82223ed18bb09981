/*
 * Checks the title bar and the round trigger button by driving live widgets and reading back
 * bounds, flags and callback results. Clicks arrive in two ways: triggerClick() only posts a
 * message, so the loop is pumped before results are read, while DesktopMouse sends pointer input
 * through a component. The parameter attachment is checked through a host whose log keeps gesture
 * events in order. The last test paints both widgets under two themes and samples pixels of the
 * bar's outline.
 */
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestHostProcessor.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/TopBarComponent.h"
#include "ui/widgets/TriggerButton.h"

#include <gtest/gtest.h>

using vardel::TopBarComponent;
using vardel::TriggerButton;

namespace
{
    // Parent for the bars under test. It stores positions exactly as they arrive, so a test can
    // tell which component's coordinates the sender used.
    struct Panel final : juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override { presses.add (e.getPosition()); }
        void mouseDrag (const juce::MouseEvent& e) override { drags.add (e.getPosition()); }
        juce::Array<juce::Point<int>> presses, drags;
    };
}

TEST (TopBarComponent, LaysOutFromItsPositionInTheParent)
{
    Panel panel;
    panel.setSize (300, 100);
    TopBarComponent bar (true, "Filter0");
    panel.addAndMakeVisible (bar);
    EXPECT_EQ (bar.getComponentID(), "TopBar");
    EXPECT_TRUE (bar.isAlwaysOnTop());
    EXPECT_EQ (bar.titleLabel.getText(), "Filter0");

    // Buttons are 13 pixels square. The close button ends 6 pixels from the right edge (200 - 181
    // - 13), and the minimise button starts 20 pixels left of it.
    bar.setBounds (0, 0, 200, 20);
    EXPECT_EQ (bar.closeButton.getBounds(), juce::Rectangle<int> (181, 2, 13, 13));
    EXPECT_EQ (bar.minimiseButton.getBounds(), juce::Rectangle<int> (161, 2, 13, 13));
    EXPECT_EQ (bar.centreButton.getBounds(), juce::Rectangle<int> (101, 2, 13, 13));
    EXPECT_EQ (bar.titleLabel.getBounds(), juce::Rectangle<int> (6, 2, 83, 13));

    // Child bounds include the bar's own offset in its parent: with the bar at (5, 5), the close
    // button moves from (181, 2) to (186, 7) while all sizes stay the same.
    TopBarComponent shifted (true, "Filter0");
    panel.addAndMakeVisible (shifted);
    shifted.setBounds (5, 5, 200, 20);
    EXPECT_EQ (shifted.closeButton.getBounds(), juce::Rectangle<int> (186, 7, 13, 13));
    EXPECT_EQ (shifted.minimiseButton.getBounds(), juce::Rectangle<int> (166, 7, 13, 13));
    EXPECT_EQ (shifted.centreButton.getBounds(), juce::Rectangle<int> (106, 7, 13, 13));
    EXPECT_EQ (shifted.titleLabel.getBounds(), juce::Rectangle<int> (11, 7, 83, 13));
    EXPECT_EQ (shifted.boundsInParent, juce::Rectangle<int> (5, 5, 200, 20));

    // The expected title widths fit half the bar's width, rounded down, less 17: 200 gives 83, 36
    // gives 1 and 35 gives 0.
    bar.setBounds (0, 0, 35, 20);
    EXPECT_EQ (bar.titleLabel.getWidth(), 0);
    bar.setBounds (0, 0, 36, 20);
    EXPECT_EQ (bar.titleLabel.getWidth(), 1);
}

TEST (TopBarComponent, ButtonsRunTheirCallbacksOnlyWhenSet)
{
    TopBarComponent bar (false, "Sine0");
    // No callback is set yet, so these clicks must skip the empty functions; calling an empty
    // std::function would throw.
    bar.closeButton.triggerClick();
    bar.centreButton.triggerClick();
    // The posted clicks are handled only while messages are pumped.
    vardel::test::DesktopMouse::pump (30);

    EXPECT_FALSE (bar.minimiseButton.getToggleState());
    bar.minimiseButton.triggerClick();
    vardel::test::DesktopMouse::pump (30);
    // The button toggles even without a callback. It is on from here, which is why the next click
    // reports "minimise off".
    EXPECT_TRUE (bar.minimiseButton.getToggleState());

    juce::StringArray calls;
    bar.onCentreButtonClicked = [&calls] (const juce::String& name) { calls.add ("centre " + name); };
    bar.onMinimiseToggled = [&calls] (bool state) { calls.add (state ? "minimise on" : "minimise off"); };
    bar.onCloseClicked = [&calls] (const juce::String& name) { calls.add ("close " + name); };
    bar.centreButton.triggerClick();
    bar.minimiseButton.triggerClick();
    bar.closeButton.triggerClick();
    vardel::test::DesktopMouse::pump (30);
    EXPECT_EQ (calls, juce::StringArray ({ "centre Sine0", "minimise off", "close Sine0" }));
}

TEST (TopBarComponent, PressesAndDragsGoToTheParentInBarCoordinates)
{
    Panel panel;
    panel.setSize (300, 100);
    TopBarComponent bar (true, "Sine0");
    panel.addAndMakeVisible (bar);
    bar.setBounds (5, 5, 290, 20);

    vardel::test::DesktopMouse mouse (panel);
    mouse.press ({ 40.0f, 12.0f });
    mouse.dragTo ({ 60.0f, 14.0f }, 2);
    mouse.release ({ 60.0f, 14.0f });

    ASSERT_EQ (panel.presses.size(), 1);
    // (40, 12) in the panel less the bar's origin (5, 5) gives (35, 7). The end of the drag, (60,
    // 14), becomes (55, 9) the same way.
    EXPECT_EQ (panel.presses[0], juce::Point<int> (35, 7));
    // Contains, not last: the shared test display's real pointer, moved by other checks, can
    // add motion of its own while the test holds the button.
    EXPECT_TRUE (panel.drags.contains (juce::Point<int> (55, 9)));
}

TEST (TopBarComponent, TheCloseActionRunsAfterTheClickAndMayDeleteTheBar)
{
    Panel window;
    window.setSize (200, 40);
    auto bar = std::make_unique<TopBarComponent> (true, juce::String ("Filter") + "0");
    window.addAndMakeVisible (*bar);
    bar->setBounds (0, 0, 200, 20);

    juce::String closed;
    bool ranDuringClick = false;
    bool clicking = false;
    bar->onCloseClicked = [&] (const juce::String& name)
    {
        // clicking is true only while mouse.click() runs, so this records whether the callback was
        // called from inside the click.
        ranDuringClick = clicking;
        bar.reset();
        // The bar is already destroyed here, so the caller must keep both the name and this
        // closure alive outside the bar.
        closed = name;
    };

    vardel::test::DesktopMouse mouse (window);
    clicking = true;
    // The button's bounds are in bar coordinates. They also work as window coordinates because the
    // bar sits at (0, 0).
    mouse.click (bar->closeButton.getBounds().getCentre().toFloat());
    clicking = false;
    // The click has returned and the bar still exists; its deletion has to come from a later
    // message, pumped for next.
    EXPECT_NE (bar, nullptr);
    vardel::test::pumpMessagesUntil ([&] { return bar == nullptr; }, 10000);

    EXPECT_EQ (bar, nullptr);
    EXPECT_FALSE (ranDuringClick);
    EXPECT_EQ (closed, "Filter0");
}

TEST (TriggerButton, CircleGeometryOfA40By30Button)
{
    TriggerButton button ("TriggerButton");
    button.setSize (40, 30);
    EXPECT_EQ (button.getCircleCentre(), juce::Point<float> (20.0f, 15.0f));
    // With centre (20, 15) this circle spans x 10 to 30 and y 5 to 25, while getCircleArea() is
    // the whole button.
    EXPECT_FLOAT_EQ (button.getCircleRadius(), 10.0f);
    EXPECT_EQ (button.getCircleArea(), juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 30.0f));
}

TEST (TriggerButton, OnlyPressesInsideTheCircleReportAndTheReleaseFollowsWherever)
{
    TriggerButton button ("TriggerButton");
    button.setSize (40, 30);
    juce::StringArray calls;
    int clicks = 0;
    button.onPress = [&calls] { calls.add ("press"); };
    button.onRelease = [&calls] { calls.add ("release"); };
    button.onClick = [&clicks] { ++clicks; };

    vardel::test::DesktopMouse mouse (button);
    mouse.move ({ 2.0f, 2.0f });
    // (2, 2) is inside the button but about 22 pixels from the centre, beyond the radius of 10, so
    // neither onPress nor onClick may run.
    mouse.press ({ 2.0f, 2.0f });
    mouse.release ({ 2.0f, 2.0f });
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (clicks, 0);

    // The rim counts as inside.
    mouse.move ({ 30.0f, 15.0f });
    EXPECT_TRUE (button.isOverCircle);
    mouse.move ({ 20.0f, 15.0f });
    mouse.press ({ 20.0f, 15.0f });
    EXPECT_TRUE (button.isPressedInCircle);
    // (39, 1) is about 24 pixels from the centre. The release is still reported because the press
    // began inside the circle.
    mouse.dragTo ({ 39.0f, 1.0f }, 3);
    mouse.release ({ 39.0f, 1.0f });
    EXPECT_EQ (calls, juce::StringArray ({ "press", "release" }));
    EXPECT_FALSE (button.isPressedInCircle);
}

TEST (TriggerButtonParameterAttachment, PressAndReleaseAreCompleteGesturesOfOneAndZero)
{
    vardel::test::TestHostProcessor host;
    auto& slot = *host.parameterManager.getSlot (0);
    TriggerButton button ("TriggerButton");
    button.setSize (40, 30);

    {
        // The attachment lives in an inner scope so that it ends before the button, and the checks
        // after the scope can see that its handlers were removed.
        vardel::TriggerButtonParameterAttachment attachment (button, slot);
        vardel::test::HostEventLog log (host);
        vardel::test::DesktopMouse mouse (button);

        mouse.move ({ 20.0f, 15.0f });
        mouse.press ({ 20.0f, 15.0f });
        EXPECT_FLOAT_EQ (slot.getValue(), 1.0f);
        mouse.release ({ 20.0f, 15.0f });
        EXPECT_FLOAT_EQ (slot.getValue(), 0.0f);

        const auto id = host.parameterManager.getSlotId (0);
        // Press and release each form their own begin, value, end group, so no gesture stays open
        // while the button is held.
        EXPECT_EQ (log.events, (std::vector<juce::String> { "begin " + id, "value " + id + " 1.0000", "end " + id,
                                                            "begin " + id, "value " + id + " 0.0000", "end " + id }));

        log.events.clear();
        // Puts the slot at 1 in advance; the clear that follows drops the events this call causes.
        // A press then has no change to send and must not open a gesture.
        slot.setValueNotifyingHost (1.0f);
        log.events.clear();
        button.onPress();
        EXPECT_TRUE (log.events.empty());
    }

    EXPECT_FALSE ((bool) button.onPress);
    EXPECT_FALSE ((bool) button.onRelease);
}

TEST (TopBarAndTriggerButton, SnapshotsUnderClassicAndHalloween)
{
    juce::Component board;
    board.setSize (260, 80);
    TopBarComponent bar (true, "Filter0");
    board.addAndMakeVisible (bar);
    bar.setBounds (5, 5, 250, 20);
    TriggerButton trigger ("TriggerButton");
    trigger.setButtonText ("C3");
    board.addAndMakeVisible (trigger);
    trigger.setBounds (10, 30, 60, 45);

    const auto images = vardel::test::writeThemedSnapshots (board, "widgets-topbar-trigger");
    ASSERT_EQ (images.size(), 2);
    // The outline is magenta, 3 pixels inside the bar.
    for (const auto& image : images)
    {
        int magenta = 0;
        for (int y = 6; y <= 10; ++y)
        {
            const auto p = image.getPixelAt (105, y);
            // The smaller of red and blue, less green, is 255 for pure magenta and 0 for any grey.
            // Taking the maximum over rows 6 to 10 allows some slack around the expected row, 5 +
            // 3 = 8.
            magenta = juce::jmax (magenta, juce::jmin ((int) p.getRed(), (int) p.getBlue()) - (int) p.getGreen());
        }
        EXPECT_GT (magenta, 60);
    }
}
