#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel
{
    /** Delivers listener calls on the message thread: post() from any thread replaces the one
        pending call and triggers one update, which calls it for every listener then in the list
        (once the list has ever had a listener). The call stays stored after delivery. */
    template <typename ListenerType>
    class AsyncListenerUpdater : public juce::AsyncUpdater
    {
    public:
        using Call = std::function<void (ListenerType&)>;

        explicit AsyncListenerUpdater (juce::ListenerList<ListenerType>& listenersToCall) : listeners (listenersToCall) {}
        ~AsyncListenerUpdater() override { cancelPendingUpdate(); }

        void post (Call call)
        {
            {
                const juce::ScopedLock scope (callLock);
                pending = std::move (call);
            }
            triggerAsyncUpdate();
        }

        /** Message thread, beside adding the listener to the list. */
        void listenerAdded() noexcept { everHadListener = true; }

        void handleAsyncUpdate() override
        {
            Call call;
            {
                const juce::ScopedLock scope (callLock);
                call = pending;
            }
            if (call && everHadListener)
                listeners.call ([&call] (ListenerType& l) { call (l); });
        }

    private:
        juce::ListenerList<ListenerType>& listeners;
        juce::CriticalSection callLock;
        Call pending;
        bool everHadListener = false;

        JUCE_DECLARE_NON_COPYABLE (AsyncListenerUpdater)
    };
}
