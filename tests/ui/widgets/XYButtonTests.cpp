/*
 * Drives the XY pad widget and its parameter attachment with synthetic mouse input, then checks
 * values, callbacks, painting and parameter traffic. Pad-only tests install callbacks and either
 * call the mouse handlers directly or send gestures through a simulated desktop mouse. Attachment
 * tests bind the pad to parameters held by a processor, and put listeners on those parameters to
 * record what a press, drag or automation change writes. Thumb geometry is read only after a
 * snapshot, because painting is what brings it up to date.
 */
#include "support/DesktopMouse.h"
#include "ui/widgets/XYButtonParameterAttachment.h"

#include <gtest/gtest.h>

using vardel::XYButton;
using vardel::test::DesktopMouse;

namespace
{
    // Builds a single-click, undragged event whose press position equals its current position, so
    // a handler can be called directly with points the desktop would not deliver to the component.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false };
    }

    /** Records the gestures and values a parameter reports. */
    struct ParameterLog final : juce::AudioProcessorParameter::Listener
    {
        // Listens for as long as it lives, so the parameter must outlive the log; the tests
        // declare the log after the parameters for that reason.
        explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~ParameterLog() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float value) override { values.push_back (value); }
        void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        std::vector<bool> gestures;
    };

    /** The pad's four parameters, in a processor so that they can report gestures. */
    struct PadParameters
    {
        // Runs after the member initialisers have created the parameters. Adding them hands
        // ownership to the processor, which is why the members are plain references and nothing
        // here deletes them.
        PadParameters()
        {
            for (juce::AudioProcessorParameter* p : { &x, &y, &gate, &noteSwitch })
                host.addParameter (p);
        }

        static juce::AudioParameterFloat& make (const char* id)
        {
            return *new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.0f);
        }

        juce::AudioProcessorGraph host;
        juce::AudioParameterFloat& x = make ("X");
        juce::AudioParameterFloat& y = make ("Y");
        juce::AudioParameterFloat& gate = make ("Gate");
        juce::AudioParameterFloat& noteSwitch = make ("Switch");
    };
}

TEST (XYButton, LaysOutItsValueAndDrawableAreas)
{
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    // An 8 pixel margin on each side leaves 200 - 16 = 184.
    EXPECT_EQ (pad.valueArea, juce::Rectangle<int> (8, 8, 184, 184));

    pad.setSize (200, 150);
    // The oversize area reaches 100 pixels past every edge: 200 + 200 = 400 wide and 150 + 200 =
    // 350 high.
    EXPECT_EQ (pad.drawableArea, juce::Rectangle<int> (-100, -100, 400, 350));

    pad.oversizeDrawable = false;
    // Changing the flag does not lay the pad out by itself and the size is unchanged, so the
    // layout is run by hand.
    pad.resized();
    EXPECT_EQ (pad.drawableArea, juce::Rectangle<int> (8, 0, 184, 135));

    pad.setSize (200, 200);
    pad.xValue = pad.yValue = 0.5f;
    // Painting places the thumb: 8 + 184 * 0.5 = 100 on both axes, with a 14 pixel square around
    // it starting at 100 - 7 = 93.
    pad.createComponentSnapshot (pad.getLocalBounds());
    EXPECT_EQ (pad.thumbCentre, juce::Point<float> (100.0f, 100.0f));
    EXPECT_EQ (pad.thumbArea, juce::Rectangle<float> (93.0f, 93.0f, 14.0f, 14.0f));
}

TEST (XYButton, PressesAndDragsSetValuesClampedIntoTheMargin)
{
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    std::vector<juce::Point<float>> reported;
    int starts = 0, ends = 0;
    pad.onValueChange = [&] (juce::Point<float> p) { reported.push_back (p); };
    pad.onDragStart = [&] { ++starts; };
    pad.onDragEnd = [&] { ++ends; };

    // The two presses outside the pixels of the pad, as the pad's own press handler sees them.
    for (auto [point, expected] : { std::pair { juce::Point<float> (8.0f, 200.0f), juce::Point<float> (0.0f, 0.0f) },
                                    std::pair { juce::Point<float> (300.0f, -5.0f), juce::Point<float> (1.0f, 1.0f) } })
    {
        // A direct handler call bypasses the desktop's input handling, so the global button state
        // is set here and cleared again after the loop.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
        pad.mouseDown (eventAt (pad, point, juce::ModifierKeys::leftButtonModifier));
        // Y grows upwards while pixels grow downwards. The point (8, 200) is on the left margin
        // and below the bottom one at 192, giving (0, 0); (300, -5) is beyond the right and top
        // margins, giving (1, 1).
        EXPECT_EQ (juce::Point<float> (pad.xValue, pad.yValue), expected) << point.toString();
        pad.mouseUp (eventAt (pad, point, juce::ModifierKeys::leftButtonModifier));
    }
    juce::ModifierKeys::currentModifiers = {};

    DesktopMouse mouse (pad);
    mouse.press ({ 100.0f, 100.0f });
    EXPECT_TRUE (pad.isMouseDownOnPad);
    EXPECT_EQ (pad.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    mouse.dragTo ({ 300.0f, -5.0f }, 4);
    EXPECT_EQ (juce::Point<float> (pad.xValue, pad.yValue), juce::Point<float> (1.0f, 1.0f));
    mouse.dragTo ({ 8.0f, 200.0f }, 4);
    EXPECT_EQ (juce::Point<float> (pad.xValue, pad.yValue), juce::Point<float> (0.0f, 0.0f));
    mouse.release ({ 8.0f, 200.0f });

    EXPECT_FALSE (pad.isMouseDownOnPad);
    EXPECT_EQ (pad.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Two direct presses plus one mouse gesture; the two drags within that gesture start nothing
    // new.
    EXPECT_EQ (starts, 3);
    EXPECT_EQ (ends, 3);
    ASSERT_FALSE (reported.empty());
    EXPECT_EQ (reported.back(), juce::Point<float> (0.0f, 0.0f));
}

TEST (XYButton, RightPressOnlyRunsOnMouseDown)
{
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    pad.xValue = pad.yValue = 0.5f;
    int starts = 0, ends = 0, values = 0;
    std::vector<juce::ModifierKeys> downs;
    pad.onDragStart = [&] { ++starts; };
    pad.onDragEnd = [&] { ++ends; };
    pad.onValueChange = [&] (juce::Point<float>) { ++values; };
    pad.onMouseDown = [&] (juce::ModifierKeys mods) { downs.push_back (mods); };

    DesktopMouse mouse (pad);
    mouse.press ({ 20.0f, 30.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (pad.isMouseDownOnPad);
    EXPECT_EQ (pad.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    mouse.dragTo ({ 150.0f, 150.0f }, 3);
    mouse.release ({ 150.0f, 150.0f });

    ASSERT_EQ (downs.size(), 1u);
    EXPECT_TRUE (downs[0].isRightButtonDown());
    EXPECT_EQ (juce::Point<float> (pad.xValue, pad.yValue), juce::Point<float> (0.5f, 0.5f));
    // Summing the counters checks in one go that a right press, drag and release ran none of the
    // three callbacks.
    EXPECT_EQ (starts + ends + values, 0);

    mouse.click ({ 100.0f, 100.0f });
    // The press callback runs for a left click too, whereas the drag callbacks count just this
    // one.
    EXPECT_EQ (downs.size(), 2u);
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (ends, 1);
}

TEST (XYButton, HoverZoneIsThePadMarginAroundTheThumb)
{
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    pad.xValue = pad.yValue = 0.5f;
    // The hover check measures from the thumb's painted centre, so the pad has to paint once
    // before the moves.
    pad.createComponentSnapshot (pad.getLocalBounds());

    // The limit is inclusive: 8.0 pixels from the centre still counts and 8.1 does not. The last
    // entry shows that the flag comes back on after having gone off.
    for (auto [distance, over] : { std::pair { 8.0f, true }, std::pair { 8.1f, false }, std::pair { 0.0f, true } })
    {
        pad.mouseMove (eventAt (pad, { 100.0f + distance, 100.0f }, {}));
        EXPECT_EQ (pad.isMouseOverThumb, over) << distance;
    }
}

TEST (XYButton, PadSmallerThanItsMarginsReportsTheMiddle)
{
    XYButton pad ("X", "Y");
    // Two 8 pixel margins need 16 pixels, more than the width of 12, so x has no range to divide
    // by and falls back to 0.5. The height leaves 40 - 16 = 24 pixels, so y still works and a
    // point above the top margin gives 1.
    pad.setSize (12, 40);
    pad.setPositionFromPoint ({ 3, 0 });
    EXPECT_FLOAT_EQ (pad.xValue, 0.5f);
    EXPECT_FLOAT_EQ (pad.yValue, 1.0f);
}

TEST (XYButton, UnreadableBackgroundDataLeavesNoDrawable)
{
    XYButton pad ("X", "Y");
    const char junk[] = "not an image";
    pad.setBackgroundDrawable (junk, sizeof (junk));
    EXPECT_EQ (pad.backgroundDrawable, nullptr);

    const juce::String svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#fff"/></svg>)";
    pad.setBackgroundDrawable (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    EXPECT_NE (pad.backgroundDrawable, nullptr);
}

TEST (XYButtonParameterAttachment, PressWritesGesturesAndTheGateWhenTheSwitchIsOn)
{
    PadParameters params;
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    // Set before the attachment exists, so the pad can only learn it from the value read at
    // construction.
    params.noteSwitch.setValueNotifyingHost (1.0f);
    vardel::XYButtonParameterAttachment attachment (params.x, params.y, params.gate, params.noteSwitch, pad);
    EXPECT_TRUE (pad.noteTriggerEnabled);

    ParameterLog xLog (params.x), gateLog (params.gate);
    DesktopMouse mouse (pad);
    mouse.press ({ 100.0f, 100.0f });
    EXPECT_FLOAT_EQ (params.gate.get(), 1.0f);
    // The value area's top-right corner: 8 + 184 = 192 across and 8 down, which is 1 on both axes.
    mouse.dragTo ({ 192.0f, 8.0f }, 4);
    EXPECT_FLOAT_EQ (params.x.get(), 1.0f);
    EXPECT_FLOAT_EQ (params.y.get(), 1.0f);
    EXPECT_FLOAT_EQ (params.gate.get(), 1.0f);
    mouse.release ({ 192.0f, 8.0f });

    EXPECT_FLOAT_EQ (params.gate.get(), 0.0f);
    // One gesture spans the press, the drag and the release, so a host records a single edit.
    EXPECT_EQ (xLog.gestures, (std::vector<bool> { true, false }));
    // The gate instead gets two short gestures, one for raising it and one for lowering it; the
    // drag between them writes nothing to it.
    EXPECT_EQ (gateLog.gestures, (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ (gateLog.values, (std::vector<float> { 1.0f, 0.0f }));
}

TEST (XYButtonParameterAttachment, SwitchOnlyTakesZeroOrOne)
{
    PadParameters params;
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    vardel::XYButtonParameterAttachment attachment (params.x, params.y, params.gate, params.noteSwitch, pad);
    EXPECT_FALSE (pad.noteTriggerEnabled);

    params.noteSwitch.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pad.noteTriggerEnabled);
    // A value strictly between the ends is ignored and the previous state stays, here on.
    params.noteSwitch.setValueNotifyingHost (0.5f);
    EXPECT_TRUE (pad.noteTriggerEnabled);
    params.noteSwitch.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (pad.noteTriggerEnabled);

    ParameterLog gateLog (params.gate);
    DesktopMouse mouse (pad);
    mouse.click ({ 50.0f, 50.0f });
    EXPECT_TRUE (gateLog.values.empty());
}

TEST (XYButtonParameterAttachment, AReleaseLowersTheGateItsPressRaisedWhateverTheSwitchSaysBy)
{
    PadParameters params;
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    params.noteSwitch.setValueNotifyingHost (1.0f);
    vardel::XYButtonParameterAttachment attachment (params.x, params.y, params.gate, params.noteSwitch, pad);
    ParameterLog gateLog (params.gate);
    DesktopMouse mouse (pad);

    // Switched off while held: the release still lowers the gate.
    mouse.press ({ 60.0f, 60.0f });
    // The release has to go by what its own press did, not by the switch's present state, or the
    // gate would stay raised.
    params.noteSwitch.setValueNotifyingHost (0.0f);
    mouse.release ({ 60.0f, 60.0f });
    EXPECT_EQ (gateLog.values, (std::vector<float> { 1.0f, 0.0f }));

    // Switched on while held: the press raised nothing, so the release writes nothing.
    mouse.press ({ 60.0f, 60.0f });
    params.noteSwitch.setValueNotifyingHost (1.0f);
    mouse.release ({ 60.0f, 60.0f });
    // The log still holds the first round's two entries; the second press and release added none.
    EXPECT_EQ (gateLog.values, (std::vector<float> { 1.0f, 0.0f }));
}

TEST (XYButtonParameterAttachment, AutomationMovesThePadWithoutWritingBack)
{
    PadParameters params;
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    vardel::XYButtonParameterAttachment attachment (params.x, params.y, params.gate, params.noteSwitch, pad);

    std::vector<juce::Point<float>> shown;
    // Keeps a copy of the attachment's callback and calls it from the recording one, so that any
    // write-back it made would still happen and show up in the logs.
    auto attached = pad.onValueChange;
    pad.onValueChange = [&] (juce::Point<float> p) { shown.push_back (p); attached (p); };

    ParameterLog xLog (params.x), yLog (params.y);
    params.x.setValueNotifyingHost (0.25f);
    params.y.setValueNotifyingHost (0.75f);

    EXPECT_FLOAT_EQ (pad.xValue, 0.25f);
    EXPECT_FLOAT_EQ (pad.yValue, 0.75f);
    // Each parameter change reports the whole position, so the first entry pairs the new x with
    // the old y.
    EXPECT_EQ (shown, (std::vector<juce::Point<float>> { { 0.25f, 0.0f }, { 0.25f, 0.75f } }));
    // The one entry is the automation change itself; a write-back could have added a second value
    // or a gesture.
    EXPECT_EQ (xLog.values.size(), 1u);
    EXPECT_EQ (yLog.values.size(), 1u);
    EXPECT_TRUE (xLog.gestures.empty());

    pad.createComponentSnapshot (pad.getLocalBounds());
    // Y is flipped, so 0.75 is drawn a quarter of the way down: both coordinates are 8 + 46 = 54.
    EXPECT_EQ (pad.thumbCentre, juce::Point<float> (8.0f + 184.0f * 0.25f, 8.0f + 184.0f * 0.25f));
}

TEST (XYButtonParameterAttachment, DestructionDetachesThePad)
{
    PadParameters params;
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    {
        vardel::XYButtonParameterAttachment attachment (params.x, params.y, params.gate, params.noteSwitch, pad);
        EXPECT_TRUE (pad.onValueChange != nullptr);
    }
    EXPECT_TRUE (pad.onValueChange == nullptr && pad.onDragStart == nullptr && pad.onDragEnd == nullptr);

    // The parameter outlives the attachment, so a listener left registered would still move the
    // pad here.
    params.x.setValueNotifyingHost (0.6f);
    EXPECT_FLOAT_EQ (pad.xValue, 0.0f);
}

TEST (XYButton, WithoutItsOwnBackgroundWhatLiesBehindShowsThrough)
{
    struct Behind : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } behind;

    XYButton pad ("X", "Y");
    behind.setSize (100, 100);
    behind.addAndMakeVisible (pad);
    pad.setBounds (behind.getLocalBounds());
    // With a value area of 84 pixels the thumb is centred near (84, 16), well clear of (40, 60).
    pad.xValue = pad.yValue = 0.9f; // the thumb away from the sampled point
    EXPECT_TRUE (pad.drawsOwnBackground);

    // Renders the parent afresh on each call, because a snapshot of the pad alone would not
    // contain the red behind it.
    const auto sampled = [&] { return behind.createComponentSnapshot (behind.getLocalBounds()).getPixelAt (40, 60); };
    EXPECT_NE (sampled(), juce::Colours::red);

    pad.setDrawsOwnBackground (false);
    EXPECT_EQ (sampled(), juce::Colours::red);

    pad.setDrawsOwnBackground (true);
    EXPECT_NE (sampled(), juce::Colours::red);
}
