#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

/** Process-wide recorder of named timing scopes and counters.

    Everything sits behind one switch, off at start: while it is off a scope or a counter
    costs one flag test, with no lock, no allocation and no clock reading. */
class Profiler
{
public:
    struct Record
    {
        juce::String path;
        double start = 0.0;
        double duration = 0.0;
        bool onMessageThread = false;
    };

    static Profiler& getInstance();

    /** The one switch; call sites test it before they work out what to record. */
    static bool isEnabled() noexcept { return enabled.load (std::memory_order_relaxed); }
    static void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }

    /** Milliseconds since the clock origin; 0.0 while the switch is off. */
    static double getTime();
    static bool isMessageThread();

    void addToCounter (const char* name, juce::uint64 amount);
    /** Records how long posted work waited, from a time read with getTime when it was posted. */
    void recordQueueWait (double queuedAt);

    /** Clears records and counters and starts a new epoch: scopes open across it record nothing. */
    void startMeasurement();

    juce::uint64 getCounter (const juce::String& name) const;
    std::vector<Record> getRecords() const;

private:
    friend class ProfilerScope;

    Profiler() = default;
    void append (Record record, int scopeEpoch, bool checkEpoch);

    static std::atomic<bool> enabled;

    mutable std::mutex lock;
    std::vector<Record> records;
    std::map<juce::String, juce::uint64> counters;
    std::atomic<double> clockOrigin { 0.0 };
    std::atomic<int> epoch { 0 };
};

/** Times the stretch of work from its construction to end() or its destruction. The name
    must outlive the scope (string literals are used throughout). */
class ProfilerScope
{
public:
    explicit ProfilerScope (const char* name);
    ~ProfilerScope();

    void end();

private:
    juce::String path;
    double startTime = 0.0;
    int epoch = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (ProfilerScope)
};
