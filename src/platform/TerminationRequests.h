#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel::platform
{
    /** The system's polite quit request here is SIGTERM: while this object lives, each one
        reaches the callback on the message thread (a signal only sets a flag, which a
        message-thread timer reads). The previous handler comes back at destruction. */
    class TerminationRequests : private juce::Timer
    {
    public:
        explicit TerminationRequests (std::function<void()> onRequest);
        ~TerminationRequests() override;

    private:
        void timerCallback() override;

        std::function<void()> callback;

        JUCE_DECLARE_NON_COPYABLE (TerminationRequests)
    };
}
