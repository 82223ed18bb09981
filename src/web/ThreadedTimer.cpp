#include "web/ThreadedTimer.h"

namespace vardel
{
ThreadedTimer::ThreadedTimer() : juce::Thread ("ThreadedTimer")
{
    addListener (this);
}

ThreadedTimer::~ThreadedTimer()
{
    stopAndWait();
    removeListener (this);
}

void ThreadedTimer::stopAndWait()
{
    stopTimer();

    // The exit signal cancels the job's request; then wait for the job, however long it takes,
    // rather than kill a thread that may hold locks.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void ThreadedTimer::timerCallback()
{
    if (! isThreadRunning())
    {
        cancelToken.reset();
        startThread (juce::Thread::Priority::normal);
    }

    if (onTimer)
        onTimer();
}

void ThreadedTimer::run()
{
    const vsweb::ScopedCancelToken cancellation (cancelToken);

    if (onThreadRun)
        onThreadRun();
}

void ThreadedTimer::exitSignalSent()
{
    cancelToken.cancel();
}
}
