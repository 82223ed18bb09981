#pragma once

#include <cstddef>

namespace vardel::test
{
    /** Counts the heap allocations made on the calling thread while it is alive
        (the test executables replace the global operator new to count). */
    class AllocationCounter
    {
    public:
        AllocationCounter();
        ~AllocationCounter();

        size_t getCount() const noexcept;
        /** The size of the largest allocation counted since this counter was made. */
        size_t getLargestBytes() const noexcept;

        /** From now on only the allocations for which the filter returns true are counted
            (nullptr: all of them). It runs inside the allocator: it must not allocate. */
        static void setFilter (bool (*filter)());

    private:
        size_t startCount, outerLargest;
        bool wasCounting;
    };
}
