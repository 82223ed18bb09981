/*
 * Runs a function on a second thread while the caller dispatches messages in 5 ms slices.
 */
#include "support/HostThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace vardel::test
{
bool runOnHostThread (const std::function<void()>& function, int timeoutMs)
{
    std::atomic<bool> done { false };
    std::thread host ([&] { function(); done = true; });

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    const bool inTime = done.load();

    // Joining at once could deadlock if the function waits for the message thread, so dispatching
    // goes on; the result was already fixed above.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    return inTime;
}
}
