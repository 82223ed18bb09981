/*
 * Checks a drag handle by playing mouse moves, presses and releases over its parent, then reading
 * back its state, callbacks and pixels. A fixture puts the handle at a known spot; tests that care
 * about callbacks first call record(), which turns them into an ordered list of strings. Mouse
 * positions are in the parent's coordinates, pixel positions in the handle's own. The last test
 * sends the enter event straight to a lone handle instead.
 */
#include "support/DesktopMouse.h"
#include "views/ColumnResizeHandle.h"

#include <gtest/gtest.h>

using vardel::ColumnResizeHandle;
using vardel::test::DesktopMouse;

namespace
{
    /** A handle at x 100 of a parent on the desktop, recording its callbacks in order. */
    struct HandleFixture : ::testing::Test
    {
        HandleFixture()
        {
            parent.setSize (300, 200);
            handle.setBounds (100, 20, 16, 160);
            parent.addAndMakeVisible (handle);
        }

        // Kept out of the constructor so that a test can also run the handle with empty callbacks.
        // The distance goes into the string, so one comparison checks order and values together.
        void record()
        {
            handle.onDragStart = [this] { events.add ("start"); };
            handle.onDrag = [this] (int distance) { events.add ("drag " + juce::String (distance)); };
            handle.onDragEnd = [this] { events.add ("end"); };
            handle.onClick = [this] { events.add ("click"); };
            handle.onDoubleClick = [this] { events.add ("double"); };
        }

        juce::Component parent;
        ColumnResizeHandle handle;
        juce::StringArray events;
    };

    /** The handle drawn alone, at its size. */
    juce::Image drawn (ColumnResizeHandle& handle)
    {
        return handle.createComponentSnapshot (handle.getLocalBounds(), false);
    }
}

TEST_F (HandleFixture, StartsIdleWithTheResizeCursor)
{
    EXPECT_EQ (handle.getComponentID(), "Column Resize Handle");
    EXPECT_EQ (handle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    EXPECT_EQ (handle.getDragStartX(), 0);
    EXPECT_FALSE (handle.isHovered());
    EXPECT_FALSE (handle.isDragging());
}

TEST_F (HandleFixture, AClickWithoutMovingStartsEndsAndClicks)
{
    record();
    DesktopMouse mouse (parent);
    mouse.click ({ 108.0f, 100.0f });
    EXPECT_EQ (events, juce::StringArray ({ "start", "end", "click" }));
    EXPECT_EQ (handle.getDragStartX(), 108);
    EXPECT_FALSE (handle.isDragging());
}

TEST_F (HandleFixture, DragsReportTheDistanceFromThePressInTheParent)
{
    record();
    DesktopMouse mouse (parent);
    mouse.press ({ 104.0f, 60.0f });
    EXPECT_TRUE (handle.isDragging());
    EXPECT_EQ (handle.getDragStartX(), 104);
    // Three steps from 104 to 164 land on 124, 144 and 164, hence 20, 40 and 60. The next goes to
    // 54, left of the press, and gives 54 - 104 = -50; its change in y does not count.
    mouse.dragTo ({ 164.0f, 60.0f }, 3);
    mouse.dragTo ({ 54.0f, 90.0f }, 1);
    mouse.release ({ 54.0f, 90.0f });

    EXPECT_EQ (events, juce::StringArray ({ "start", "drag 20", "drag 40", "drag 60", "drag -50", "end" }))
        << events.joinIntoString (", ").toStdString();
    EXPECT_FALSE (handle.isDragging());
}

TEST_F (HandleFixture, DoubleClickIsReported)
{
    record();
    DesktopMouse mouse (parent);
    mouse.click ({ 108.0f, 100.0f });
    mouse.click ({ 108.0f, 100.0f });
    const auto log = events.joinIntoString (", ").toStdString();
    // The second click may log other events first, so the double click is just required to come
    // last and once.
    EXPECT_EQ (events.indexOf ("double"), events.size() - 1) << log;
    EXPECT_EQ (std::count (events.begin(), events.end(), juce::String ("double")), 1) << log;
    for (const auto& event : events)
        EXPECT_FALSE (event.startsWith ("drag")) << log;
}

TEST_F (HandleFixture, WithoutCallbacksOnlyTheHoverDrawingChanges)
{
    const auto idle = drawn (handle);
    DesktopMouse mouse (parent);
    mouse.move ({ 108.0f, 100.0f });
    EXPECT_TRUE (handle.isHovered());
    const auto hovered = drawn (handle);

    // record() was not called, so the callbacks are empty. Calling an empty std::function throws,
    // so the handle has to check each one first.
    mouse.drag ({ 108.0f, 100.0f }, { 200.0f, 100.0f });
    mouse.click ({ 108.0f, 100.0f });
    mouse.click ({ 108.0f, 100.0f });
    mouse.move ({ 10.0f, 10.0f });
    EXPECT_FALSE (handle.isHovered());
    EXPECT_FALSE (handle.isDragging());

    // Pixel (8, 80) is the middle of the 16 by 160 handle, where the bar is. Once the pointer has
    // left, it must match the idle image exactly.
    EXPECT_LT (idle.getPixelAt (8, 80).getAlpha(), hovered.getPixelAt (8, 80).getAlpha());
    EXPECT_EQ (drawn (handle).getPixelAt (8, 80), idle.getPixelAt (8, 80));
}

TEST (ColumnResizeHandle, DrawsACentredBarAtTheHoverOpacity)
{
    ColumnResizeHandle handle;
    handle.setSize (16, 100);
    const auto idle = drawn (handle);

    // A bar 2 wide at x 7, from y 35 to 65 with corners of 1.
    EXPECT_NEAR (idle.getPixelAt (7, 50).getAlpha(), 0.1f * 255.0f, 2.0f);
    EXPECT_NEAR (idle.getPixelAt (8, 50).getAlpha(), 0.1f * 255.0f, 2.0f);
    EXPECT_EQ (idle.getPixelAt (7, 50).getRed(), 255);
    EXPECT_EQ (idle.getPixelAt (6, 50).getAlpha(), 0);
    EXPECT_EQ (idle.getPixelAt (9, 50).getAlpha(), 0);
    EXPECT_EQ (idle.getPixelAt (7, 33).getAlpha(), 0);
    EXPECT_EQ (idle.getPixelAt (7, 66).getAlpha(), 0);
    EXPECT_GT (idle.getPixelAt (7, 36).getAlpha(), 0);
    EXPECT_GT (idle.getPixelAt (7, 63).getAlpha(), 0);

    // The handle has no parent or window here, so the event is built by hand. The alpha rises from
    // about 25 to about 89 (0.35 * 255).
    handle.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &handle, &handle, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    EXPECT_NEAR (drawn (handle).getPixelAt (7, 50).getAlpha(), 0.35f * 255.0f, 2.0f);
}
