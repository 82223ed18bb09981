/*
 * Tests the split control that sends audio to a host: one half sends, the other opens a menu to
 * choose the host. The chosen id lives in a juce::Value, and the tooltips, the menu tick and the
 * value all have to agree with it. Clicks and value changes travel through the message loop, so
 * the tests pump messages before they look at the outcome. The last test draws the control into
 * images and measures brightness in chosen rectangles to tell its states apart.
 */
#include "recorder/hostsend/SendToHostControl.h"
#include "support/DesktopMouse.h"
#include "support/Snapshots.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

using vardel::SendToHostControl;

namespace
{
    // The text is read from a component property; if the property was never set, this gives an
    // empty string.
    juce::String tooltipOf (const juce::Component& component)
    {
        return component.getProperties()["CustomTooltip"].toString();
    }

    // Both texts are spelled out in full instead of being built from the host table, so a change
    // to a host's name or landing description shows up here.
    const juce::String proToolsSend { "Send your performance or render to Pro Tools on the selected track at the edit cursor. Shortcut: S" };
    const juce::String resolveSend { "Send your performance or render to DaVinci Resolve at the playhead: first empty track on the Edit page, "
                                     "selected track in Fairlight. Shortcut: S" };
}

TEST (SendToHostControl, TooltipsAndMenuTicksFollowTheChosenHostWithUnknownIdsActingAsProTools)
{
    SendToHostControl control;

    struct Case { const char* chosen; const char* rowId; juce::String sendTip; const char* hostTip; };
    // The last two rows hold ids that match no host, one by its letter case and one by being
    // empty. Both must behave like the first host.
    for (const auto& c : { Case { "protools", "protools", proToolsSend, "Choose the app that Send places audio in. Currently Pro Tools" },
                           Case { "resolve", "resolve", resolveSend, "Choose the app that Send places audio in. Currently DaVinci Resolve" },
                           Case { "ProTools", "protools", proToolsSend, "Choose the app that Send places audio in. Currently Pro Tools" },
                           Case { "", "protools", proToolsSend, "Choose the app that Send places audio in. Currently Pro Tools" } })
    {
        SCOPED_TRACE (c.chosen);
        control.getChosenHostValue() = juce::String (c.chosen);
        // juce::Value informs its listeners asynchronously, so the tooltips are refreshed by hand
        // instead of running the message loop for each row.
        control.updateTooltips();

        EXPECT_EQ (control.getChosenHost().id, c.rowId);
        EXPECT_EQ (tooltipOf (control.getSendHalf()), c.sendTip);
        EXPECT_EQ (tooltipOf (control.getHostHalf()), c.hostTip);

        const auto menu = control.makeHostMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        juce::StringArray ticked, names;
        while (items.next())
        {
            names.add (items.getItem().text + "=" + juce::String (items.getItem().itemID));
            if (items.getItem().isTicked)
                ticked.add (items.getItem().text);
        }
        // The ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a
        // choice.
        EXPECT_EQ (names.joinIntoString (","), "Pro Tools=1,DaVinci Resolve=2");
        EXPECT_EQ (ticked, juce::StringArray (c.rowId == juce::String ("resolve") ? "DaVinci Resolve" : "Pro Tools"));
    }

    // The lookup still finds nothing for these ids, which shows that falling back to Pro Tools is
    // the control's own doing.
    EXPECT_EQ (vardel::findSendHost ("ProTools"), nullptr);
    EXPECT_EQ (vardel::findSendHost (""), nullptr);
}

TEST (SendToHostControl, ChoosingResolveInTheMenuUpdatesTheBoundValueAndBothTooltips)
{
    SendToHostControl control;
    juce::Value setting (juce::var ("protools"));
    // After referTo both values share one source, so a choice made in the control is written
    // straight into the setting.
    control.getChosenHostValue().referTo (setting);

    control.hostMenuItemChosen (0);
    EXPECT_EQ (setting.toString(), "protools") << "a dismissed menu changes nothing";

    // 2 is the item id of the second menu row, DaVinci Resolve.
    control.hostMenuItemChosen (2);
    EXPECT_EQ (setting.toString(), "resolve");
    // The result of the wait is not checked, because the comparison below reports the actual text
    // if the time runs out.
    vardel::test::pumpMessagesUntil ([&] { return tooltipOf (control.getSendHalf()) == resolveSend; }, 1000);
    EXPECT_EQ (tooltipOf (control.getSendHalf()), resolveSend);
    EXPECT_TRUE (tooltipOf (control.getHostHalf()).endsWith ("DaVinci Resolve"));
}

TEST (SendToHostControl, TheSendHalfIsAtMost28WideAndTakesEverythingOfA20PixelControl)
{
    SendToHostControl control;
    control.setSize (40, 32);
    // The send half takes the smaller of 28 and the full width, and the host half gets the rest:
    // 40 gives 28 and 12, while 20 gives 20 and 0.
    EXPECT_EQ (control.getSendHalf().getBounds(), juce::Rectangle<int> (0, 0, 28, 32));
    EXPECT_EQ (control.getHostHalf().getBounds(), juce::Rectangle<int> (28, 0, 12, 32));

    control.setSize (20, 32);
    EXPECT_EQ (control.getSendHalf().getWidth(), 20);
    EXPECT_EQ (control.getHostHalf().getWidth(), 0);
}

TEST (SendToHostControl, ClicksSendOnlyWhileIdleAndBusySpinsWithTheWaitCursor)
{
    SendToHostControl control;
    int sends = 0;

    // No onSend is set yet, so this click must pass without calling an empty function.
    // triggerClick works through the message loop, hence the short pump after it.
    control.getSendHalf().triggerClick();
    vardel::test::pumpMessagesUntil ([] { return false; }, 30);

    control.onSend = [&sends] { ++sends; };
    control.getSendHalf().triggerClick();
    vardel::test::pumpMessagesUntil ([&] { return sends == 1; }, 1000);
    EXPECT_EQ (sends, 1);

    control.getSendHalf().setBusy (true);
    EXPECT_TRUE (control.getSendHalf().isSpinning());
    EXPECT_EQ (control.getSendHalf().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::WaitCursor));
    control.getSendHalf().triggerClick();
    // Waiting for the angle does two jobs: it proves that the spinner moves, and it gives the
    // click above time to arrive before the count is checked.
    ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return control.getSendHalf().getAngle() >= 0.5f; }, 2000));
    EXPECT_EQ (sends, 1);

    control.getSendHalf().setBusy (false);
    EXPECT_FALSE (control.getSendHalf().isSpinning());
    // Leaving the busy state also resets the angle, so the next spin starts from the same
    // position.
    EXPECT_FLOAT_EQ (control.getSendHalf().getAngle(), 0.0f);
    EXPECT_EQ (control.getSendHalf().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (SendToHostControl, DisablingDimsTheControlTo40Percent)
{
    juce::Component parent;
    SendToHostControl control;
    parent.addAndMakeVisible (control);
    // Disabling the parent, not the control, checks that the control also reacts to a state it
    // inherits.
    parent.setEnabled (false);
    EXPECT_FLOAT_EQ (control.getAlpha(), 0.4f);
    parent.setEnabled (true);
    EXPECT_FLOAT_EQ (control.getAlpha(), 1.0f);
}

//==============================================================================
namespace
{
    /** The control on a dark background, drawn as its parent draws it (its alpha included). */
    struct ControlSnapshot : public juce::Component
    {
        ControlSnapshot()
        {
            // The view is larger than the control, which leaves a black margin where stray drawing
            // would be noticed.
            setSize (60, 40);
            control.setBounds (10, 4, 40, 32);
            addAndMakeVisible (control);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        juce::Image take (const juce::String& name)
        {
            auto image = createComponentSnapshot (getLocalBounds());
            vardel::test::writeSnapshot (image, name);
            return image;
        }

        /** Brightest grey level inside the rectangle. */
        static int brightest (const juce::Image& image, juce::Rectangle<int> area)
        {
            int best = 0;
            // getBottom and getRight lie just outside the rectangle, so the loops stop before
            // them. Green alone is enough, since red, green and blue are equal in a grey.
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
            return best;
        }

        SendToHostControl control;
    };
}

TEST (SendToHostControl, SnapshotsOfIdleBusyDisabledAndHoveredStates)
{
    ControlSnapshot view;
    // These are the control's two halves moved by its position in the view: the chevron starts at
    // 10 + 28 = 38.
    const juce::Rectangle<int> sendArea { 10, 4, 28, 32 }, chevron { 38, 4, 12, 32 };

    const auto idle = view.take ("send-control-idle");
    EXPECT_NEAR (ControlSnapshot::brightest (idle, sendArea), 0xb2, 3);
    EXPECT_NEAR (ControlSnapshot::brightest (idle, chevron), 0xb2, 3);
    // The control starts at x = 10, so the columns 0 to 8 must stay black.
    EXPECT_EQ (ControlSnapshot::brightest (idle, { 0, 0, 9, 40 }), 0);

    // The arc's gap (the quarter it leaves out) turns with the angle: at 0 the upper-left quarter is open.
    auto& send = view.control.getSendHalf();
    send.setBusy (true);
    // The angle is set by hand and the image taken at once. The message loop does not run in
    // between, so no timer can turn the arc further.
    send.setAngle (0.0f);
    const auto busyA = view.take ("send-control-busy-0");
    send.setAngle (juce::MathConstants<float>::pi);
    const auto busyB = view.take ("send-control-busy-pi");
    send.setBusy (false);

    const auto centre = sendArea.getCentre();
    // With the centre at (24, 20), the squares start at (16, 12) and (27, 23), on opposite sides
    // of it. Half a turn moves the gap from one to the other, so the dark and bright squares swap.
    const juce::Rectangle<int> upperLeft { centre.x - 8, centre.y - 8, 5, 5 }, lowerRight { centre.x + 3, centre.y + 3, 5, 5 };
    EXPECT_LT (ControlSnapshot::brightest (busyA, upperLeft), 40);
    EXPECT_GT (ControlSnapshot::brightest (busyA, lowerRight), 80);
    EXPECT_GT (ControlSnapshot::brightest (busyB, upperLeft), 80);
    EXPECT_LT (ControlSnapshot::brightest (busyB, lowerRight), 40);

    view.control.setEnabled (false);
    const auto disabled = view.take ("send-control-disabled");
    // Over black, an alpha of 0.4 scales the brightness directly: 178 * 0.4 gives 71 after the
    // cast.
    EXPECT_NEAR (ControlSnapshot::brightest (disabled, sendArea), (int) (0xb2 * 0.4f), 4);
    view.control.setEnabled (true);

    // The hover state is set directly, so no mouse is needed. Only the send half may brighten, and
    // the chevron keeps its idle grey.
    send.setState (juce::Button::buttonOver);
    const auto hovered = view.take ("send-control-hovered");
    EXPECT_GE (ControlSnapshot::brightest (hovered, sendArea), 0xfc);
    EXPECT_NEAR (ControlSnapshot::brightest (hovered, chevron), 0xb2, 3);
}
