/*
 * Runs queued jobs one at a time on a single thread and posts each result to the message thread.
 * The lock guards only the queue, so new sends can be added while a job runs. Destruction empties
 * the queue, then waits for the current job.
 */
#include "recorder/hostsend/SendWorker.h"

#include "core/ErrorReport.h"

#include <juce_events/juce_events.h>

namespace vardel
{
SendWorker::SendWorker (const juce::String& threadName)
    : juce::Thread (threadName)
{
    startThread();
}

SendWorker::~SendWorker()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        entries.clear();
    }

    signalThreadShouldExit();
    // Wakes a thread that is waiting for work, or the unlimited stopThread below would not return.
    wake.signal();
    stopThread (-1);
}

void SendWorker::queue (Job job, HostSender::Callback callback, AfterCallback after)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        entries.push_back ({ std::move (job), std::move (callback), std::move (after) });
    }

    wake.signal();
}

void SendWorker::run()
{
    while (! threadShouldExit())
    {
        Entry entry;
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (! entries.empty())
            {
                entry = std::move (entries.front());
                entries.pop_front();
            }
        }

        // An empty job means the queue was empty. A signal sent just before the wait is kept by
        // the event, so no entry is missed.
        if (entry.job == nullptr)
        {
            wake.wait (-1);
            continue;
        }

        const auto result = entry.job();

        // Everything is captured by value, since this may run after the worker is gone.
        juce::MessageManager::callAsync ([callback = std::move (entry.callback), after = std::move (entry.after), result]
        {
            if (callback != nullptr)
                callback (result);

            if (after != nullptr)
                after (result);
        });
    }
}

void reportSendFailure (const juce::String& logger, const juce::String& message, const juce::String& contextName,
                        std::map<juce::String, juce::String> context)
{
    ErrorReport report;
    report.level = ErrorReport::Level::warning;
    report.logger = logger;
    report.message = message;
    report.contexts[contextName] = std::move (context);
    ErrorReport::capture (std::move (report));
}
}
