#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** Calls a function from the frames of the display its component is on, at most once per
        interval: a view that polls what the audio thread leaves for it without a timer, and so
        without wake-ups of its own (the frames come from the window's own timer, which runs
        anyway). Before the component is in a window nothing is called; one taken out of its
        window (an inactive tab's content) may or may not go on getting that window's frames
        (JUCE 7.0.5 leaves the attachment where it was), so an owner that must not miss what
        happened meanwhile catches up when it comes back. Message thread. */
    class DisplayTicker
    {
    public:
        DisplayTicker (juce::Component& owner, int intervalMs, std::function<void()> onTick);

        /** One display frame: calls the function when the interval has passed since the last call. */
        void frame();

        void setInterval (int newIntervalMs) noexcept { intervalMs = newIntervalMs; }
        int getInterval() const noexcept { return intervalMs; }

    private:
        int intervalMs;
        std::function<void()> onTick;
        double lastTickMs = 0.0;
        juce::VBlankAttachment frames;

        JUCE_DECLARE_NON_COPYABLE (DisplayTicker)
    };
}
