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
        since the last call. While a FrameDrive's frames come, they serve the notifiers
        instead, at no wake-ups of their own.

        Made and destroyed on the message thread or on a thread that holds it. */
    class MessageThreadNotifier
    {
        class Poller;

    public:
        static constexpr int pollIntervalMs = 10;
        /** While frames serve the notifiers, the timer only looks this often whether they still come. */
        static constexpr int frameWatchIntervalMs = 250;

        explicit MessageThreadNotifier (std::function<void()> functionOnMessageThread);
        ~MessageThreadNotifier();

        void notify() noexcept;
        bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }
        /** Drops a notification not yet delivered (for an owner that delivers itself). */
        void cancelPending() noexcept { pending.store (false, std::memory_order_release); }

        /** Message thread: calls the function now when a notification is pending. */
        void deliverPending();

        /** While one exists and its owner calls frame() on each frame of a display (an
            editor's), the frames serve every notifier as the timer's ticks would, and the timer
            only looks every frameWatchIntervalMs whether frames still come: when a look finds
            none since the last, it polls again until the next frame. Message thread. */
        class FrameDrive
        {
        public:
            FrameDrive();
            ~FrameDrive();

            void frame();

        private:
            juce::SharedResourcePointer<Poller> poller;

            JUCE_DECLARE_NON_COPYABLE (FrameDrive)
        };

        /** Whether the shared timer polls every pollIntervalMs: while a notifier exists and no
            FrameDrive's frames come. */
        static bool isPollTimerRunning();

    private:
        std::function<void()> function;
        std::atomic<bool> pending { false };
        juce::SharedResourcePointer<Poller> poller;

        JUCE_DECLARE_NON_COPYABLE (MessageThreadNotifier)
    };
}
