/*
 * Collects timing records and counters from several threads into one instance guarded by a mutex.
 * Each thread keeps its own stack of open scope names; a ProfilerScope pushes its name, remembers
 * the joined path, and on end pops the name and hands a record to append. The switch, clock origin
 * and epoch are atomic, so they can be read without the mutex.
 */
#include "core/Profiler.h"

#include <juce_events/juce_events.h>

namespace
{
    std::vector<const char*>& threadScopeStack()
    {
        thread_local std::vector<const char*> stack;
        return stack;
    }

    // Joins outermost first: "apply" and "queue.wait" give "apply/queue.wait".
    juce::String joinPath (const std::vector<const char*>& names)
    {
        juce::String path;
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (i > 0)
                path << "/";
            path << names[i];
        }
        return path;
    }
}

std::atomic<bool> Profiler::enabled { false };

Profiler& Profiler::getInstance()
{
    static Profiler instance;
    return instance;
}

double Profiler::getTime()
{
    if (! isEnabled())
        return 0.0;

    return juce::Time::getMillisecondCounterHiRes() - getInstance().clockOrigin.load();
}

bool Profiler::isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void Profiler::addToCounter (const char* name, juce::uint64 amount)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (isEnabled())
        counters[juce::String (name)] += amount;
}

void Profiler::recordQueueWait (double queuedAt)
{
    if (! isEnabled())
        return;

    // A copy of the stack, so adding the extra name leaves the thread's open scopes unchanged.
    auto names = threadScopeStack();
    names.push_back ("queue.wait");
    // Read before taking the lock, so time spent waiting for the mutex is not counted as queue
    // time.
    const auto now = getTime();

    const std::lock_guard<std::mutex> guard (lock);
    if (isEnabled())
        records.push_back ({ joinPath (names), queuedAt, now - queuedAt, isMessageThread() });
}

void Profiler::append (Record record, int scopeEpoch, bool checkEpoch)
{
    const std::lock_guard<std::mutex> guard (lock);

    // The epoch is compared under the same lock that startMeasurement holds while raising it. A
    // scope opened in epoch 4 and ended in epoch 5 is therefore dropped and cannot mix into the
    // new measurement.
    if (isEnabled() && (! checkEpoch || scopeEpoch == epoch.load()))
        records.push_back (std::move (record));
}

void Profiler::startMeasurement()
{
    const std::lock_guard<std::mutex> guard (lock);
    records.clear();
    counters.clear();
    clockOrigin.store (juce::Time::getMillisecondCounterHiRes());
    epoch.fetch_add (1);
}

juce::uint64 Profiler::getCounter (const juce::String& name) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = counters.find (name);
    return found != counters.end() ? found->second : 0;
}

std::vector<Profiler::Record> Profiler::getRecords() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return records;
}

//==============================================================================
ProfilerScope::ProfilerScope (const char* name)
{
    if (! Profiler::isEnabled())
        return;

    auto& stack = threadScopeStack();
    stack.push_back (name);
    active = true;
    epoch = Profiler::getInstance().epoch.load();
    path = joinPath (stack);
    // The clock is read last, so building the path does not count towards the scope's time.
    startTime = Profiler::getTime();
}

ProfilerScope::~ProfilerScope()
{
    end();
}

void ProfilerScope::end()
{
    if (! active)
        return;

    // Cleared first, so the destructor does nothing after an explicit end().
    active = false;
    auto& stack = threadScopeStack();
    // The pop takes whichever name is on top, so scopes must end in reverse order on the thread
    // that opened them. It happens even if the switch went off meanwhile, which keeps the stack
    // balanced.
    if (! stack.empty())
        stack.pop_back();

    const auto now = Profiler::getTime();
    Profiler::getInstance().append ({ path, startTime, now - startTime, Profiler::isMessageThread() }, epoch, true);
}
