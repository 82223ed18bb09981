#pragma once

#include "bridge/PlatformBrowser.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Where page browsers go when their view leaves. Each is sent to about:blank, so that its page
    stops before its child is told to quit, and deleted from this timer (never from inside one
    of its own callbacks) once it has reported that blank page loaded, or once it has had
    blankPageWaitMs to do so. Deleting one ends its reader thread and its child process. */
class ViewReaper : private juce::Timer,
                   private juce::DeletedAtShutdown
{
public:
    /** The process's reaper (message thread), deleted at JUCE's shut-down. */
    static ViewReaper& getInstance();
    ~ViewReaper() override;

    /** Takes the browser: hides it, takes it out of its parent and sends it to about:blank. */
    void retire (std::unique_ptr<PlatformBrowser> browser);

    static constexpr juce::uint32 blankPageWaitMs = 2000;

    /** Deletes the browsers whose blank page has loaded or whose wait is over; the timer calls it. */
    void collect() { collect (juce::Time::getMillisecondCounter()); }
    /** The same at a given time of juce::Time::getMillisecondCounter(). */
    void collect (juce::uint32 nowMs);

    /** Browsers taken and not deleted yet. */
    size_t getPendingCount() const noexcept { return retired.size(); }

private:
    struct Retired
    {
        std::unique_ptr<PlatformBrowser> browser;
        juce::uint32 retiredAtMs = 0;
        bool blank = false;
    };

    ViewReaper() = default;
    void timerCallback() override { collect(); }

    std::vector<std::unique_ptr<Retired>> retired;
    static inline ViewReaper* instance = nullptr;
};
