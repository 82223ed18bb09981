#include "core/MessageThreadNotifier.h"

#include "platform/ThreadChecks.h"

#include <algorithm>
#include <vector>

namespace vardel
{
class MessageThreadNotifier::Poller : private juce::Timer
{
public:
    Poller()
    {
        platform::checkTimerCallThread();
        startTimer (pollIntervalMs);
    }

    ~Poller() override
    {
        platform::checkTimerCallThread();
        stopTimer();
    }

    void add (MessageThreadNotifier* notifier) { notifiers.push_back (notifier); }

    void remove (MessageThreadNotifier* notifier)
    {
        notifiers.erase (std::remove (notifiers.begin(), notifiers.end(), notifier), notifiers.end());
    }

private:
    void timerCallback() override
    {
        // A function may add or remove notifiers: each one still listed is served once.
        const auto snapshot = notifiers;

        for (auto* notifier : snapshot)
            if (std::find (notifiers.begin(), notifiers.end(), notifier) != notifiers.end())
                notifier->deliverPending();
    }

    std::vector<MessageThreadNotifier*> notifiers;
};

MessageThreadNotifier::MessageThreadNotifier (std::function<void()> functionOnMessageThread)
    : function (std::move (functionOnMessageThread))
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->add (this);
}

MessageThreadNotifier::~MessageThreadNotifier()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->remove (this);
}

void MessageThreadNotifier::deliverPending()
{
    if (pending.exchange (false, std::memory_order_acq_rel) && function)
        function();
}
}
