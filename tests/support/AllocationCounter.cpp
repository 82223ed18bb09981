/*
 * Catches heap allocations, either through the sanitizer runtime's hooks or by defining malloc and
 * its relatives over glibc's own entry points, and passes each requested size to noteAllocation.
 * That updates tallies kept per thread, so threads don't disturb each other's numbers; only the
 * filter is shared between threads, hence atomic. A counter object saves the tallies when made and
 * reports against them, so counters may nest on one thread as long as the inner one is destroyed
 * first.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>

// AddressSanitizer and ThreadSanitizer own malloc: count through their hooks instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VARDEL_TEST_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VARDEL_TEST_ASAN 1
 #endif
#endif

namespace
{
    thread_local size_t allocationsOnThisThread = 0;
    thread_local size_t largestOnThisThread = 0;
    thread_local bool countingOnThisThread = false;
    thread_local bool insideFilter = false;
    std::atomic<bool (*)()> allocationFilter { nullptr };

    inline void noteAllocation (size_t size) noexcept
    {
        if (! countingOnThisThread || insideFilter)
            return;

        // Loaded once into a local, so a setFilter (nullptr) on another thread can't clear the
        // pointer between the test and the call.
        if (auto* filter = allocationFilter.load())
        {
            // Should the filter allocate after all, the nested call returns at the first check
            // instead of recursing without end.
            insideFilter = true;
            const bool counts = filter();
            insideFilter = false;

            if (! counts)
                return;
        }

        ++allocationsOnThisThread;
        if (size > largestOnThisThread)
            largestOnThisThread = size;
    }
}

#if VARDEL_TEST_ASAN
// Declared here: GCC's packages ship the runtime without its interface headers.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, size_t),
                                                         void (*onFree) (const volatile void*));

// The sanitizer's allocator serves malloc and operator new alike and calls this for both.
namespace
{
    void onSanitizerAllocation (const volatile void*, size_t size) { noteAllocation (size); }
    void onSanitizerFree (const volatile void*) {}

    // The runtime takes the pair only when both hooks are given.
    [[maybe_unused]] const bool hooksInstalled =
        __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerFree) != 0;
}
#else
// Without a sanitizer, glibc's allocator is wrapped; operator new reaches it through malloc.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) { noteAllocation (size); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { noteAllocation (count * size); return __libc_calloc (count, size); }
    // A resize counts as one allocation of the whole new size, even when the block shrinks or
    // stays in place.
    void* realloc (void* p, size_t size) { noteAllocation (size); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { noteAllocation (size); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation (size); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}
#endif

namespace vardel::test
{
AllocationCounter::AllocationCounter()
    : startCount (allocationsOnThisThread), outerLargest (largestOnThisThread), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
    largestOnThisThread = 0;
}

AllocationCounter::~AllocationCounter()
{
    // The outer counter gets the larger of both maxima: with 512 bytes seen before and 64 inside,
    // it reads 512 again; with 4096 inside, it reads 4096.
    countingOnThisThread = wasCounting;
    if (outerLargest > largestOnThisThread)
        largestOnThisThread = outerLargest;
}

size_t AllocationCounter::getLargestBytes() const noexcept
{
    return largestOnThisThread;
}

size_t AllocationCounter::getCount() const noexcept
{
    // The running total is never reset, so an enclosing counter also includes what inner ones
    // counted: started at 7 and now at 10 gives 3.
    return allocationsOnThisThread - startCount;
}

void AllocationCounter::setFilter (bool (*filter)())
{
    allocationFilter = filter;
}
}
