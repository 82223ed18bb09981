#pragma once

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

/** A crash handler of a host's own, installed before the product's for each fatal signal, as a
    host installs one before it loads a plug-in: it appends "host <signal>" to a marker file (with
    " reports <count>" when given a counter), puts back the default action and raises the signal
    again, so that the process still ends by it. */
namespace vardel::test::host_crash_handler
{
    inline constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
    inline char markerPath[4096];
    inline int (*countReports)() = nullptr;

    inline void handle (int signalNumber)
    {
        char line[64];
        const int length = countReports != nullptr
                             ? std::snprintf (line, sizeof (line), "host %d reports %d\n", signalNumber, countReports())
                             : std::snprintf (line, sizeof (line), "host %d\n", signalNumber);
        const int marker = ::open (markerPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

        if (marker >= 0)
        {
            [[maybe_unused]] const auto written = ::write (marker, line, (size_t) length);
            ::close (marker);
        }

        ::signal (signalNumber, SIG_DFL);
        ::raise (signalNumber);
    }

    inline void install (const char* marker, int (*counter)() = nullptr)
    {
        std::snprintf (markerPath, sizeof (markerPath), "%s", marker);
        countReports = counter;

        for (const int signalNumber : fatalSignals)
            ::signal (signalNumber, handle);
    }

    /** True while every fatal signal's handler is this one. */
    inline bool isInPlace()
    {
        for (const int signalNumber : fatalSignals)
        {
            struct sigaction current {};
            if (::sigaction (signalNumber, nullptr, &current) != 0 || current.sa_handler != handle)
                return false;
        }

        return true;
    }
}
