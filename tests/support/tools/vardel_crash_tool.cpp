// A process that crashes on purpose, for the crash handler's tests.
//
//   vardel_crash_tool <crash> handler|sentry <folder> [<host marker file>]
//       installs the crash handler, either alone with the folder as its report folder or through
//       SentryConfig::initialise with no DSN and the folder as its handler folder (the reports
//       then go to its "Crash Reports"), and crashes:
//         segv      writes through a null pointer          abort     calls abort()
//         fpe       divides an integer by zero             ill       runs an undefined instruction
//         bus       reads a mapped page past its file's end
//         raise     raises SIGSEGV                         thread    writes through null on a thread "crasher"
//         overflow  recurses until the stack runs out
//       With a marker file, a handler of its own comes first for each fatal signal, as a host's
//       does: it appends "host <signal> reports <finished reports in the folder>" to the file,
//       puts back the default action and raises the signal again.

#include "platform/CrashHandler.h"
#include "support/HostCrashHandler.h"
#include "web/SentryConfig.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    char reportFolderPath[4096];

    int countReports()
    {
        int count = 0;
        if (auto* folder = ::opendir (reportFolderPath))
        {
            while (const auto* entry = ::readdir (folder))
            {
                const auto length = std::strlen (entry->d_name);
                count += entry->d_name[0] != '.' && length > 6 && std::strcmp (entry->d_name + length - 6, ".crash") == 0;
            }
            ::closedir (folder);
        }
        return count;
    }

    volatile std::uintptr_t nowhere = 0;
    volatile int zero = 0, dividend = 7;
    volatile int depthLimit = 1 << 30;

    __attribute__ ((noinline, no_sanitize ("address", "undefined"))) void crashByNullWrite()
    {
        *reinterpret_cast<volatile int*> (nowhere) = 1;
    }

    __attribute__ ((noinline, no_sanitize ("address", "undefined"))) void crashByDivision()
    {
        [[maybe_unused]] volatile int quotient = dividend / zero;
    }

    __attribute__ ((noinline, no_sanitize ("address", "undefined"))) int recurse (int depth)
    {
        volatile char frame[1024];
        frame[0] = (char) depth;
        return depth < depthLimit ? recurse (depth + 1) + frame[0] : 0;
    }

    __attribute__ ((noinline)) void crashByBusError (const char* folder)
    {
        char path[4200];
        std::snprintf (path, sizeof (path), "%s/.bus-error-file", folder);
        const int file = ::open (path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        [[maybe_unused]] const auto sized = ::ftruncate (file, 4096);
        auto* page = static_cast<volatile char*> (::mmap (nullptr, 4096, PROT_READ, MAP_SHARED, file, 0));
        [[maybe_unused]] const auto emptied = ::ftruncate (file, 0);
        ::unlink (path);
        [[maybe_unused]] const char byte = page[0];
    }

    int crash (const juce::String& how, const char* folder)
    {
        if (how == "segv")
            crashByNullWrite();
        else if (how == "abort")
            std::abort();
        else if (how == "fpe")
            crashByDivision();
        else if (how == "ill")
            __builtin_trap();
        else if (how == "bus")
            crashByBusError (folder);
        else if (how == "raise")
            ::raise (SIGSEGV);
        else if (how == "overflow")
            return recurse (0);
        else if (how == "thread")
            std::thread ([]
            {
                ::pthread_setname_np (::pthread_self(), "crasher");
                crashByNullWrite();
            }).join();

        std::fputs ("still alive\n", stderr);
        return 1;
    }
}

int main (int argc, char** argv)
{
    if (argc < 4 || argc > 5)
    {
        std::fputs ("usage: vardel_crash_tool <crash> handler|sentry <folder> [<host marker file>]\n", stderr);
        return 2;
    }

    const juce::String how (argv[1]), install (argv[2]);
    const juce::File folder (juce::String::fromUTF8 (argv[3]));
    const auto reportFolder = install == "sentry" ? folder.getChildFile (vardel::platform::crashReportFolderName) : folder;
    std::snprintf (reportFolderPath, sizeof (reportFolderPath), "%s", reportFolder.getFullPathName().toRawUTF8());

    if (argc == 5)
    {
        vardel::test::host_crash_handler::install (argv[4], countReports);
    }

    if (install == "sentry")
    {
        SentryConfig config ("", folder, folder, "3.2.1");
        config.initialise();
        return crash (how, reportFolderPath);
    }

    const vardel::platform::CrashHandler handler (folder, { "3.2.1", "3.2.1+a6f61a1", "a6f61a1" });
    return crash (how, reportFolderPath);
}
