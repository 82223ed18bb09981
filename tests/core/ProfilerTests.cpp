/*
 * Drives the profiler through scopes, queue waits and counters and reads back what it recorded.
 * The profiler is one shared instance with an on/off switch, so the cases turn it off again when
 * they finish and start a new measurement before they look at records. A record's path joins the
 * names of the scopes open around it with slashes.
 */
#include "core/Profiler.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct ProfilerOn
{
    ProfilerOn() { Profiler::setEnabled (true); Profiler::getInstance().startMeasurement(); }
    ~ProfilerOn() { Profiler::setEnabled (false); }
};

std::vector<juce::String> paths()
{
    std::vector<juce::String> result;
    for (auto& r : Profiler::getInstance().getRecords())
        result.push_back (r.path);
    return result;
}
}

TEST (Profiler, OffCostsNothingAndRecordsNothing)
{
    Profiler::setEnabled (false);
    EXPECT_EQ (Profiler::getTime(), 0.0);
    {
        ProfilerScope scope ("vap.setState");
        Profiler::getInstance().recordQueueWait (0.0);
    }

    ProfilerOn on;
    EXPECT_TRUE (paths().empty());
}

TEST (Profiler, NestedScopesQueueWaitsAndCounters)
{
    ProfilerOn on;
    {
        ProfilerScope outer ("vap.setState");
        {
            ProfilerScope inner ("validate");
        }
        Profiler::getInstance().recordQueueWait (Profiler::getTime());
    }
    Profiler::getInstance().recordQueueWait (Profiler::getTime());

    // A scope is recorded when it ends, so validate comes before the vap.setState around it. The
    // first queue wait falls inside the outer scope and takes its prefix; the second has none.
    EXPECT_EQ (paths(), (std::vector<juce::String> { "vap.setState/validate", "vap.setState/queue.wait",
                                                     "vap.setState", "queue.wait" }));
    EXPECT_TRUE (Profiler::getInstance().getRecords().front().onMessageThread);

    Profiler::getInstance().addToCounter ("graph.ops", 3);
    Profiler::getInstance().addToCounter ("graph.ops", 3);
    EXPECT_EQ (Profiler::getInstance().getCounter ("graph.ops"), 6u);
    EXPECT_EQ (Profiler::getInstance().getCounter ("unknown"), 0u);

    // Other threads keep stacks of their own.
    std::thread other ([] { ProfilerScope s ("analysis.run"); });
    // Joining first makes sure the scope has ended and its record is in before back() is read.
    other.join();
    EXPECT_EQ (paths().back(), "analysis.run");
    EXPECT_FALSE (Profiler::getInstance().getRecords().back().onMessageThread);
}

TEST (Profiler, ScopesThatSpanASwitchOrANewMeasurementRecordNothing)
{
    Profiler::setEnabled (false);
    {
        ProfilerScope startedOff ("a");
        Profiler::setEnabled (true);
        Profiler::getInstance().startMeasurement();
    }
    EXPECT_TRUE (paths().empty());

    {
        ProfilerScope endedOff ("b");
        Profiler::setEnabled (false);
    }
    Profiler::setEnabled (true);
    {
        ProfilerScope acrossMeasurement ("c");
        Profiler::getInstance().startMeasurement();
    }
    {
        ProfilerScope balanced ("d");
    }
    // Had b or c been left on the stack, this path would read b/d or c/d.
    EXPECT_EQ (paths(), (std::vector<juce::String> { "d" })) << "the stack stayed balanced";
    Profiler::setEnabled (false);
}
