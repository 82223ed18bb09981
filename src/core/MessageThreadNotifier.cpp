#include "core/MessageThreadNotifier.h"

#include "platform/ThreadChecks.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vardel
{
class MessageThreadNotifier::Poller : private juce::Timer
{
public:
    Poller() = default;

    ~Poller() override
    {
        platform::checkTimerCallThread();
        stopTimer();
    }

    void add (MessageThreadNotifier* notifier)
    {
        notifiers.push_back (notifier);
        listed.insert (notifier);
        updateTimer();
    }

    void remove (MessageThreadNotifier* notifier)
    {
        notifiers.erase (std::remove (notifiers.begin(), notifiers.end(), notifier), notifiers.end());
        listed.erase (notifier);
        updateTimer();
    }

    void addDrive()
    {
        ++drives;
    }

    void removeDrive()
    {
        if (--drives == 0)
            framesCome = false;

        updateTimer();
    }

    /** A frame of a driving display: serves the notifiers, and the timer only watches. */
    void frame()
    {
        frameSinceWatch = true;

        if (! framesCome)
        {
            framesCome = true;
            updateTimer();
        }

        serve();
    }

    /** Any thread: some notifier has a notification to deliver. */
    void markPending() noexcept { anyPending.store (true, std::memory_order_release); }

    bool isPolling() const noexcept { return isTimerRunning() && getTimerInterval() == pollIntervalMs; }

    void serve()
    {
        // Most ticks nothing was notified: the walk over every notifier is skipped.
        if (! anyPending.exchange (false, std::memory_order_acq_rel))
            return;

        // A function may add or remove notifiers: each one still listed is served once.
        const auto snapshot = notifiers;

        for (auto* notifier : snapshot)
            if (listed.count (notifier) != 0)
                notifier->deliverPending();
    }

private:
    void timerCallback() override
    {
        // Frames that stopped while a drive lasts (a window gone without telling) leave the
        // notifiers to the timer again.
        if (framesCome && ! std::exchange (frameSinceWatch, false))
        {
            framesCome = false;
            updateTimer();
        }

        serve();
    }

    void updateTimer()
    {
        const int wanted = notifiers.empty() ? 0 : (drives > 0 && framesCome ? frameWatchIntervalMs : pollIntervalMs);
        if (wanted == (isTimerRunning() ? getTimerInterval() : 0))
            return;

        platform::checkTimerCallThread();
        if (wanted == 0)
            stopTimer();
        else
            startTimer (wanted);
    }

    std::vector<MessageThreadNotifier*> notifiers;
    std::unordered_set<MessageThreadNotifier*> listed;
    std::atomic<bool> anyPending { false };
    int drives = 0;
    bool framesCome = false, frameSinceWatch = false;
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
    if (pending.exchange (false, std::memory_order_acq_rel) && function)
        function();
}

bool MessageThreadNotifier::isPollTimerRunning()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    return juce::SharedResourcePointer<Poller>()->isPolling();
}

//==============================================================================
MessageThreadNotifier::FrameDrive::FrameDrive()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->addDrive();
}

MessageThreadNotifier::FrameDrive::~FrameDrive()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->removeDrive();
}

void MessageThreadNotifier::FrameDrive::frame()
{
    poller->frame();
}
}
