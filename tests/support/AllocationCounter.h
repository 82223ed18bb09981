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

    private:
        size_t startCount;
        bool wasCounting;
    };
}
