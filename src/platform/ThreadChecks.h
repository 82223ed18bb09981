#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vardel::platform
{
    /** Timers are started and stopped on the message thread only (or by a thread that holds
        it): the audio thread must never touch JUCE's timer list. Each of our timer calls goes
        through here; a call from anywhere else is counted (and asserted in debug builds), so
        that tests can show it never happens. */
    inline std::atomic<int>& timerCallsOffMessageThread() noexcept
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    inline void checkTimerCallThread() noexcept
    {
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            return;

        // Nothing runs timers before the message manager exists.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        ++timerCallsOffMessageThread();
        jassertfalse;
    }
}
