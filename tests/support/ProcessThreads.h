#pragma once

#include <juce_core/juce_core.h>

namespace vardel::test
{
    /** The threads of this process, from its task list. */
    inline int countThreadsOfThisProcess()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    /** The thread count once it is at most limit, or after three seconds. JUCE's threads are
        detached: one that has stopped may take a moment to leave the task list. */
    inline int settledThreadCount (int limit)
    {
        for (int wait = 0; wait < 300 && countThreadsOfThisProcess() > limit; ++wait)
            juce::Thread::sleep (10);

        return countThreadsOfThisProcess();
    }

    /** The thread count once it has held for a fifth of a second, or after three seconds: a
        baseline that threads still on their way out do not inflate. */
    inline int steadyThreadCount()
    {
        int count = countThreadsOfThisProcess();

        for (int wait = 0, unchanged = 0; wait < 300 && unchanged < 20; ++wait)
        {
            juce::Thread::sleep (10);
            const int now = countThreadsOfThisProcess();
            unchanged = now == count ? unchanged + 1 : 0;
            count = now;
        }

        return count;
    }

    /** How often the threads of this process with that name have gone to sleep of their own
        accord so far (their voluntary context switches): each time one woke, it had slept. */
    inline juce::int64 voluntarySleepsOfThreadsNamed (const juce::String& name)
    {
        juce::int64 total = 0;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != name)
                continue;

            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        return total;
    }
}
