#pragma once

#include "platform/ThreadChecks.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel
{
    /** A timer that calls a std::function on the message thread.

        JUCE 7 has no such class of its own; this one offers the same few operations.
        The callback may be set before the timer starts and is never called after
        stopTimer() returns on the message thread or after destruction. */
    class TimedCallback final : private juce::Timer
    {
    public:
        TimedCallback() = default;
        explicit TimedCallback (std::function<void()> callbackToUse) : callback (std::move (callbackToUse)) {}
        ~TimedCallback() override { juce::Timer::stopTimer(); }

        using juce::Timer::getTimerInterval;
        using juce::Timer::isTimerRunning;

        /** Message thread (or a thread holding it) only. */
        void startTimer (int intervalMs)
        {
            platform::checkTimerCallThread();
            juce::Timer::startTimer (intervalMs);
        }

        void startTimerHz (int timerFrequencyHz)
        {
            platform::checkTimerCallThread();
            juce::Timer::startTimerHz (timerFrequencyHz);
        }

        void stopTimer()
        {
            platform::checkTimerCallThread();
            juce::Timer::stopTimer();
        }

        std::function<void()> callback;

    private:
        void timerCallback() override
        {
            if (callback)
                callback();
        }

        JUCE_DECLARE_NON_COPYABLE (TimedCallback)
    };
}
