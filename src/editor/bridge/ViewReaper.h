#pragma once

#include "editor/bridge/PlatformBrowser.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Where page browsers go when their view leaves. A browser deleted while one of its callbacks
    is on its way deadlocks (its thread and the message thread wait for each other), and one
    whose child still runs a page when it is told to quit can spin for ever; so every browser
    is first sent to about:blank, and deleted from this timer once it has reported that blank
    page loaded. One that never reports stays undeleted. */
class ViewReaper : private juce::Timer,
                   private juce::DeletedAtShutdown
{
public:
    /** The process's reaper (message thread), deleted at JUCE's shut-down. */
    static ViewReaper& getInstance();
    ~ViewReaper() override;

    /** Takes the browser: hides it, takes it out of its parent and sends it to about:blank. */
    void retire (std::unique_ptr<PlatformBrowser> browser);

    /** Deletes the browsers whose blank page has loaded; the timer calls it. */
    void collect();

    /** Browsers taken and not deleted yet. */
    size_t getPendingCount() const noexcept { return retired.size(); }

private:
    struct Retired
    {
        std::unique_ptr<PlatformBrowser> browser;
        bool blank = false;
    };

    ViewReaper() = default;
    void timerCallback() override { collect(); }

    std::vector<std::unique_ptr<Retired>> retired;
    static inline ViewReaper* instance = nullptr;
};
