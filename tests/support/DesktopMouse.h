#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel::test
{
    /** Puts a component on the desktop (an Xvfb display in CI) as its own window and drives it
        with mouse events through its peer, as the windowing system would. Positions are in the
        component's own coordinates. The component leaves the desktop when this goes. */
    class DesktopMouse
    {
    public:
        explicit DesktopMouse (juce::Component& component, juce::Point<int> screenPosition = { 100, 100 });
        ~DesktopMouse();

        juce::ComponentPeer& peer() const;

        void move (juce::Point<float> position);
        void press (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
        /** Moves with the buttons of the last press held, in equal steps, pumping messages between
            them so that timers (drag images, auto-scroll) run. */
        void dragTo (juce::Point<float> position, int steps = 8);
        void release (juce::Point<float> position);
        void click (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
        void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8);
        /** One wheel notch is deltaY 1 / 8 of a turn, the size X11 gives. */
        void wheel (juce::Point<float> position, float deltaY, float deltaX = 0.0f);

        /** Runs the message loop for the given time. */
        static void pump (int milliseconds = 20);

    private:
        void send (juce::Point<float> position, juce::ModifierKeys modifiers);

        juce::Component& target;
        juce::ModifierKeys held;
        juce::Point<float> last;
        juce::int64 time { 0 };
    };
}
