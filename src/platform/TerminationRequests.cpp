/*
 * Turns SIGTERM into a call on the message thread. The handler only sets a flag, which a 50 ms
 * timer polls, so signals that arrive within one tick merge into one call.
 */
#include "platform/TerminationRequests.h"

#include <csignal>

namespace vardel::platform
{
namespace
{
    volatile std::sig_atomic_t pendingRequests = 0;
    struct sigaction previousAction {};

    void onTerminate (int)
    {
        pendingRequests = 1;
    }
}

TerminationRequests::TerminationRequests (std::function<void()> onRequest)
    : callback (std::move (onRequest))
{
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    pendingRequests = 0;
    ::sigaction (SIGTERM, &action, &previousAction);
    startTimer (50);
}

TerminationRequests::~TerminationRequests()
{
    stopTimer();
    ::sigaction (SIGTERM, &previousAction, nullptr);
}

void TerminationRequests::timerCallback()
{
    if (pendingRequests == 0)
        return;

    // Cleared before the callback, so a signal arriving while it runs is kept for the next tick.
    pendingRequests = 0;

    if (callback)
        callback();
}
}
