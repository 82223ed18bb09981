/*
 * Carries notifications from any thread to functions run on the message thread, using two levels
 * of atomic flags. notify() marks its notifier and the shared poller; the poller's tick clears its
 * own flag, then lets each listed notifier clear its flag and call its function.
 */
#include "core/MessageThreadNotifier.h"

#include "platform/ThreadChecks.h"

#include <algorithm>
#include <unordered_set>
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

    void add (MessageThreadNotifier* notifier)
    {
        notifiers.push_back (notifier);
        listed.insert (notifier);
    }

    void remove (MessageThreadNotifier* notifier)
    {
        notifiers.erase (std::remove (notifiers.begin(), notifiers.end(), notifier), notifiers.end());
        listed.erase (notifier);
    }

    /** Any thread: some notifier has a notification to deliver. */
    void markPending() noexcept { anyPending.store (true, std::memory_order_release); }

private:
    void timerCallback() override
    {
        // Most ticks nothing was notified: the walk over every notifier is skipped.
        if (! anyPending.exchange (false, std::memory_order_acq_rel))
            return;

        // A function may add or remove notifiers: each one still listed is served once.
        const auto snapshot = notifiers;

        // An earlier function in this walk may have destroyed a later notifier; the lookup keeps
        // its stale pointer from being used.
        for (auto* notifier : snapshot)
            if (listed.count (notifier) != 0)
                notifier->deliverPending();
    }

    std::vector<MessageThreadNotifier*> notifiers;
    std::unordered_set<MessageThreadNotifier*> listed;
    std::atomic<bool> anyPending { false };
};

MessageThreadNotifier::MessageThreadNotifier (std::function<void()> functionOnMessageThread)
    : function (std::move (functionOnMessageThread))
{
    // The poller's list has no lock of its own, so adding and removing depend on this.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->add (this);
}

MessageThreadNotifier::~MessageThreadNotifier()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->remove (this);
}

void MessageThreadNotifier::notify() noexcept
{
    // Set before the poller's flag, so a tick that takes that flag also sees this one.
    pending.store (true, std::memory_order_release);
    poller->markPending();
}

void MessageThreadNotifier::deliverPending()
{
    // Cleared before the call, so a notification made during the function is kept for the next
    // tick.
    if (pending.exchange (false, std::memory_order_acq_rel) && function)
        function();
}
}
