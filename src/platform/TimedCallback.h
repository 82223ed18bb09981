#pragma once

#include "platform/ThreadChecks.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vardel
{
    /** A timer that calls a std::function on the message thread.

        JUCE 7 has no such class of its own; this one offers the same few operations.
        The callback may be set before the timer starts and is never called after
        stopTimer() returns on the message thread or after destruction.

        The owner may be destroyed on any thread (a host deletes its processor where it
        likes). Off the message thread the destructor waits for a callback under way to
        return, and the JUCE timer itself is deleted on the message thread, where JUCE
        reads it between taking it from its list and calling it. */
    class TimedCallback final
    {
    public:
        TimedCallback();
        explicit TimedCallback (std::function<void()> callbackToUse);
        ~TimedCallback();

        /** Message thread (or a thread holding it) only. */
        void startTimer (int intervalMs);
        void startTimerHz (int timerFrequencyHz);
        void stopTimer();

        bool isTimerRunning() const noexcept;
        int getTimerInterval() const noexcept;

        std::function<void()> callback;

    private:
        class Core;
        std::shared_ptr<Core> core;

        JUCE_DECLARE_NON_COPYABLE (TimedCallback)
    };
}
