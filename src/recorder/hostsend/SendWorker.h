#pragma once

#include "recorder/hostsend/HostSender.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace vardel
{
    /** A sender's one named worker thread: runs queued sends in call order and hands each
        result to the message thread. Destruction waits for the running job; jobs that have
        not started are dropped and call nothing. */
    class SendWorker final : private juce::Thread
    {
    public:
        using Job = std::function<HostSender::Result()>;
        /** Runs on the message thread after the callback. */
        using AfterCallback = std::function<void (const HostSender::Result&)>;

        explicit SendWorker (const juce::String& threadName);
        ~SendWorker() override;

        void queue (Job job, HostSender::Callback callback, AfterCallback after = {});

    private:
        struct Entry
        {
            Job job;
            HostSender::Callback callback;
            AfterCallback after;
        };

        void run() override;

        std::mutex lock;
        std::deque<Entry> entries;
        juce::WaitableEvent wake;

        JUCE_DECLARE_NON_COPYABLE (SendWorker)
    };

    /** A failed send for the error reports: a warning of the sender's logger with one context. */
    void reportSendFailure (const juce::String& logger, const juce::String& message, const juce::String& contextName,
                            std::map<juce::String, juce::String> context);
}
