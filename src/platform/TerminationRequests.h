#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel::platform
{
    /** The system's polite quit request here is SIGTERM: while this object lives, each one
        reaches the callback on the message thread. The handler only sets a flag and writes a
        byte to a pipe whose other end the message loop watches, so nothing polls for it. The
        previous handler comes back at destruction. */
    class TerminationRequests
    {
    public:
        explicit TerminationRequests (std::function<void()> onRequest);
        ~TerminationRequests();

    private:
        void deliver();

        std::function<void()> callback;
        int wakeRead = -1;

        JUCE_DECLARE_NON_COPYABLE (TerminationRequests)
    };
}
