#pragma once

#include <cstddef>

namespace vardel::test
{
    /** Counts the files opened, created, removed or renamed on the calling thread while it is
        alive (the test executables wrap the C library's calls to count). */
    class FileOperationCounter
    {
    public:
        FileOperationCounter();
        ~FileOperationCounter();

        size_t getCount() const noexcept;

    private:
        size_t startCount;
        bool wasCounting;
    };
}
