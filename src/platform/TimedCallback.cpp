#include "platform/TimedCallback.h"

namespace vardel
{
    /** The JUCE timer, shared between its owner and a callback under way. */
    class TimedCallback::Core final : public juce::Timer,
                                      public std::enable_shared_from_this<Core>
    {
    public:
        explicit Core (TimedCallback& ownerToCall) : owner (&ownerToCall) {}

        /** From the owner's destructor: no callback starts after this, and off the message
            thread it returns only once a callback under way has returned. */
        void detach (bool waitForCallback)
        {
            std::unique_lock lock (mutex);
            owner = nullptr;

            if (waitForCallback)
                callbackEnded.wait (lock, [this] { return ! running; });
        }

    private:
        void timerCallback() override
        {
            // The callback may destroy the owner, and with it the owner's reference.
            const auto keepAlive = shared_from_this();
            TimedCallback* target = nullptr;

            {
                const std::lock_guard lock (mutex);
                if (owner == nullptr)
                    return;

                target = owner;
                running = true;
            }

            if (target->callback)
                target->callback();

            {
                const std::lock_guard lock (mutex);
                running = false;
            }

            callbackEnded.notify_all();
        }

        std::mutex mutex;
        std::condition_variable callbackEnded;
        TimedCallback* owner;
        bool running = false;
    };

    TimedCallback::TimedCallback() : core (std::make_shared<Core> (*this)) {}

    TimedCallback::TimedCallback (std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse)), core (std::make_shared<Core> (*this))
    {
    }

    TimedCallback::~TimedCallback()
    {
        const bool onMessageThread = juce::MessageManager::getInstanceWithoutCreating() == nullptr
                                  || juce::MessageManager::existsAndIsLockedByCurrentThread();

        // On the message thread no callback can be under way but one that destroys its own
        // owner, which must not wait for itself.
        core->detach (! onMessageThread);

        if (onMessageThread)
        {
            core->stopTimer();
            return;
        }

        // If the message loop has ended, the message is dropped and deletes the timer here.
        juce::MessageManager::callAsync ([timer = std::move (core)]() mutable
        {
            timer->stopTimer();
            timer.reset();
        });
    }

    void TimedCallback::startTimer (int intervalMs)
    {
        platform::checkTimerCallThread();
        core->startTimer (intervalMs);
    }

    void TimedCallback::startTimerHz (int timerFrequencyHz)
    {
        platform::checkTimerCallThread();
        core->startTimerHz (timerFrequencyHz);
    }

    void TimedCallback::stopTimer()
    {
        platform::checkTimerCallThread();
        core->stopTimer();
    }

    bool TimedCallback::isTimerRunning() const noexcept { return core->isTimerRunning(); }
    int TimedCallback::getTimerInterval() const noexcept { return core->getTimerInterval(); }
}
