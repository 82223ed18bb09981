#pragma once

#include "web/WebRequest.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel
{
    /** A timer whose job runs on a worker thread of its own: each tick on the message thread
        starts the worker unless the previous job still runs (ticks never queue), then calls
        onTimer. Asked to stop, the worker's web requests are cancelled; destruction waits for
        the job and never kills the thread. */
    class ThreadedTimer : public juce::Timer,
                          public juce::Thread,
                          private juce::Thread::Listener
    {
    public:
        ThreadedTimer();
        ~ThreadedTimer() override;

        /** Message thread, every tick, after the worker was started (or found running). */
        std::function<void()> onTimer;
        /** The worker's job; set before the first tick. */
        std::function<void()> onThreadRun;

        /** Stops the ticks, cancels the running job's requests and waits for the job to end.
            Message thread. */
        void stopAndWait();

        void timerCallback() override;
        void run() override;

    private:
        void exitSignalSent() override;

        vsweb::CancelToken cancelToken;

        JUCE_DECLARE_NON_COPYABLE (ThreadedTimer)
    };
}
