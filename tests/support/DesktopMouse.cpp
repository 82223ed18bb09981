/*
 * Shows a component in its own window and feeds synthetic mouse events to its peer. Every gesture
 * ends up in send or wheel, which share a clock, while held and last carry the buttons and
 * position from one call to the next. The component is only referenced, so it must outlive this
 * object.
 */
#include "support/DesktopMouse.h"

namespace vardel::test
{
    DesktopMouse::DesktopMouse (juce::Component& component, juce::Point<int> screenPosition)
        : target (component)
    {
        target.setTopLeftPosition (screenPosition);
        target.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        target.setVisible (true);
        time = juce::Time::currentTimeMillis();
        // Lets the message loop handle the new window's pending events before the first mouse
        // event is sent.
        pump (50);
    }

    DesktopMouse::~DesktopMouse()
    {
        if (target.isOnDesktop())
            target.removeFromDesktop();
    }

    juce::ComponentPeer& DesktopMouse::peer() const
    {
        auto* p = target.getPeer();
        jassert (p != nullptr);
        return *p;
    }

    void DesktopMouse::send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        // Event time advances by a fixed 10 ms per event, not by the real clock, so time stamps
        // always increase.
        time += 10;
        last = position;
        juce::ModifierKeys::currentModifiers = modifiers;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, time);
    }

    void DesktopMouse::move (juce::Point<float> position)
    {
        send (position, held);
    }

    void DesktopMouse::press (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        // The pointer arrives before the button goes down, as with a real mouse.
        send (position, held);
        held = buttons;
        send (position, held);
    }

    void DesktopMouse::dragTo (juce::Point<float> position, int steps)
    {
        // Copied first because send overwrites last. From x = 0 to 80 in 8 steps the pointer
        // visits 10, 20 and so on up to 80.
        const auto from = last;
        steps = juce::jmax (1, steps);
        for (int i = 1; i <= steps; ++i)
        {
            send (from + (position - from) * ((float) i / (float) steps), held);
            pump (5);
        }
    }

    void DesktopMouse::release (juce::Point<float> position)
    {
        // The move is sent with the button still down, so the component sees the drag reach this
        // position before the release.
        if (position != last)
            send (position, held);
        // Only the mouse buttons are dropped; key modifiers passed to press stay in held until the
        // next press replaces them.
        held = held.withoutMouseButtons();
        send (position, held);
        juce::ModifierKeys::currentModifiers = held;
    }

    void DesktopMouse::click (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        press (position, buttons);
        release (position);
    }

    void DesktopMouse::drag (juce::Point<float> from, juce::Point<float> to, int steps)
    {
        press (from);
        dragTo (to, steps);
        release (to);
    }

    void DesktopMouse::wheel (juce::Point<float> position, float deltaY, float deltaX)
    {
        send (position, held);
        time += 10;
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time, details);
    }

    void DesktopMouse::pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}
