#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace vardel::test
{
    /** Another process that holds an exclusive flock on a file, as another running instance
        would: taken before the constructor returns, let go after holdMs or when destroyed. */
    class ChildLockHolder
    {
    public:
        ChildLockHolder (const juce::File& lockFile, int holdMs);
        ~ChildLockHolder();

        bool isHolding() const noexcept { return child > 0; }

    private:
        pid_t child = -1;

        JUCE_DECLARE_NON_COPYABLE (ChildLockHolder)
    };
}
