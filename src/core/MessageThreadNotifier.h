#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vardel
{
    /** Hands a change made on any thread, the audio thread among them, to the message thread.
        notify() only sets an atomic flag: it takes no lock, allocates nothing and starts no
        timer. A message-thread timer shared by every notifier, running while any exists,
        calls each pending notifier's function there, once for any number of notifications
        since the last call.

        Made and destroyed on the message thread or on a thread that holds it. */
    class MessageThreadNotifier
    {
    public:
        static constexpr int pollIntervalMs = 10;

        explicit MessageThreadNotifier (std::function<void()> functionOnMessageThread);
        ~MessageThreadNotifier();

        void notify() noexcept;
        bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }
        /** Drops a notification not yet delivered (for an owner that delivers itself). */
        void cancelPending() noexcept { pending.store (false, std::memory_order_release); }

        /** Message thread: calls the function now when a notification is pending. */
        void deliverPending();

    private:
        class Poller;

        std::function<void()> function;
        std::atomic<bool> pending { false };
        juce::SharedResourcePointer<Poller> poller;

        JUCE_DECLARE_NON_COPYABLE (MessageThreadNotifier)
    };
}
