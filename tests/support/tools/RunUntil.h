#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel::test
{
    /** Runs the message loop until the condition holds (true) or the time is up (false). */
    inline bool runUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }
}
