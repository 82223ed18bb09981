/*
 * Drives a desktop component through simulated press, drag, release, click and wheel calls, then
 * checks what its JUCE mouse callbacks recorded: presses and releases as ordered text, drags as a
 * count with the last position, wheel movement as a sum.
 */
#include "support/DesktopMouse.h"

#include <gtest/gtest.h>

namespace
{
    struct Recorder final : juce::Component
    {
        Recorder() { setSize (200, 100); }

        void mouseDown (const juce::MouseEvent& e) override { events.add ("down " + describe (e)); }
        // Kept out of the event list, so the expected list doesn't depend on the number of drag
        // steps.
        void mouseDrag (const juce::MouseEvent& e) override { lastDrag = e.position; ++drags; }
        void mouseUp (const juce::MouseEvent& e) override { events.add ("up " + describe (e)); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override { wheelY += w.deltaY; }

        static juce::String describe (const juce::MouseEvent& e)
        {
            // The suffix comes from the event's own modifiers, so a mouse-up matches "left" only
            // if it still reports the button being released.
            return juce::String (e.position.x) + "," + juce::String (e.position.y)
                 + (e.mods.isRightButtonDown() ? " right" : "") + (e.mods.isLeftButtonDown() ? " left" : "");
        }

        juce::StringArray events;
        juce::Point<float> lastDrag;
        int drags = 0;
        float wheelY = 0.0f;
    };
}

TEST (DesktopMouse, DeliversPressDragReleaseAndWheelInComponentCoordinates)
{
    Recorder recorder;
    vardel::test::DesktopMouse mouse (recorder);
    ASSERT_TRUE (recorder.isOnDesktop());

    mouse.press ({ 10.0f, 20.0f });
    mouse.dragTo ({ 150.0f, 60.0f }, 4);
    mouse.release ({ 150.0f, 60.0f });
    mouse.click ({ 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier);
    mouse.wheel ({ 100.0f, 50.0f }, 0.25f);

    EXPECT_EQ (recorder.events, juce::StringArray ({ "down 10,20 left", "up 150,60 left", "down 5,5 right", "up 5,5 right" }));
    // Equals the 4 steps passed to dragTo; an extra drag caused by the release or the right click
    // would fail here.
    EXPECT_EQ (recorder.drags, 4);
    EXPECT_EQ (recorder.lastDrag, juce::Point<float> (150.0f, 60.0f));
    EXPECT_FLOAT_EQ (recorder.wheelY, 0.25f);
}
