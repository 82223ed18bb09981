/*
 * Counts file operations by defining the C library's own entry points in the program, so that
 * calls to them land here first. Each wrapper notes the call in a thread-local tally and passes it
 * on to the real function, found with dlsym. A FileOperationCounter switches the tally on for its
 * thread, remembers where it stood and reports the difference. Since the state is per thread, a
 * counter must be created, read and destroyed on the same thread.
 */
#include "support/FileOperationCounter.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>

namespace
{
    thread_local size_t operationsOnThisThread = 0;
    thread_local bool countingOnThisThread = false;

    // Runs before the real call, so an attempt that fails, such as opening a missing file, counts
    // as well.
    inline void noteOperation() noexcept
    {
        if (countingOnThisThread)
            ++operationsOnThisThread;
    }

    // RTLD_NEXT searches the libraries after this object, which skips the wrappers below; looking
    // the name up from the start would find the wrapper again and recurse without end.
    template <typename Function>
    Function next (const char* name) noexcept
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    using OpenFunction = int (*) (const char*, int, ...);
    using OpenAtFunction = int (*) (int, const char*, int, ...);
    using PathFunction = int (*) (const char*);
    using RenameFunction = int (*) (const char*, const char*);
    using FopenFunction = FILE* (*) (const char*, const char*);

    // Each is looked up on first use, which may come before this file's static initialisation.
    #define VARDEL_NEXT(type, name) \
        type next_##name() noexcept { static const auto function = next<type> (#name); return function; }

    VARDEL_NEXT (OpenFunction, open)
    VARDEL_NEXT (OpenFunction, open64)
    VARDEL_NEXT (OpenAtFunction, openat)
    VARDEL_NEXT (OpenAtFunction, openat64)
    VARDEL_NEXT (PathFunction, unlink)
    VARDEL_NEXT (PathFunction, remove)
    VARDEL_NEXT (PathFunction, rmdir)
    VARDEL_NEXT (RenameFunction, rename)
    VARDEL_NEXT (FopenFunction, fopen)
    VARDEL_NEXT (FopenFunction, fopen64)
    #undef VARDEL_NEXT

    // All looked up before any test runs, so that no lookup happens on a counted thread.
    [[maybe_unused]] const bool lookedUp = next_open() && next_open64() && next_openat() && next_openat64()
                                        && next_unlink() && next_remove() && next_rmdir() && next_rename()
                                        && next_fopen() && next_fopen64();
}

// The mode argument is there only when a file may be created.
#define VARDEL_MODE_OF(flags) \
    va_list arguments; \
    va_start (arguments, flags); \
    const int mode = ((flags) & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (arguments, int) : 0; \
    va_end (arguments)

// C linkage keeps the names unmangled, so that they match the C library's symbols and take their
// place.
extern "C"
{
    int open (const char* path, int flags, ...)               { VARDEL_MODE_OF (flags); noteOperation(); return next_open() (path, flags, mode); }
    int open64 (const char* path, int flags, ...)             { VARDEL_MODE_OF (flags); noteOperation(); return next_open64() (path, flags, mode); }
    int openat (int at, const char* path, int flags, ...)     { VARDEL_MODE_OF (flags); noteOperation(); return next_openat() (at, path, flags, mode); }
    int openat64 (int at, const char* path, int flags, ...)   { VARDEL_MODE_OF (flags); noteOperation(); return next_openat64() (at, path, flags, mode); }
    int unlink (const char* path)                             { noteOperation(); return next_unlink() (path); }
    int remove (const char* path)                             { noteOperation(); return next_remove() (path); }
    int rmdir (const char* path)                              { noteOperation(); return next_rmdir() (path); }
    int rename (const char* from, const char* to)             { noteOperation(); return next_rename() (from, to); }
    FILE* fopen (const char* path, const char* mode)          { noteOperation(); return next_fopen() (path, mode); }
    FILE* fopen64 (const char* path, const char* mode)        { noteOperation(); return next_fopen64() (path, mode); }
}

namespace vardel::test
{
// The tally is not reset, so counters can nest: if the outer starts at 5 and the inner at 7, three
// more operations give 3 for the inner and 5 for the outer.
FileOperationCounter::FileOperationCounter()
    : startCount (operationsOnThisThread), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

FileOperationCounter::~FileOperationCounter()
{
    // Puts back the earlier state instead of false, or the end of an inner counter would stop the
    // outer one.
    countingOnThisThread = wasCounting;
}

size_t FileOperationCounter::getCount() const noexcept
{
    return operationsOnThisThread - startCount;
}
}
