#include "platform/TerminationRequests.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vardel::platform
{
namespace
{
    volatile std::sig_atomic_t pendingRequests = 0;
    volatile std::sig_atomic_t wakeWrite = -1;
    struct sigaction previousAction {};

    void onTerminate (int)
    {
        pendingRequests = 1;

        // write is safe in a handler; the handler must leave errno as it found it.
        const auto savedErrno = errno;
        const char byte = 1;
        if (wakeWrite >= 0)
            [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1);
        errno = savedErrno;
    }
}

TerminationRequests::TerminationRequests (std::function<void()> onRequest)
    : callback (std::move (onRequest))
{
    int ends[2] = { -1, -1 };
    if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) == 0)
    {
        wakeRead = ends[0];
        wakeWrite = ends[1];
        juce::LinuxEventLoop::registerFdCallback (wakeRead, [this] (int) { deliver(); }, POLLIN);
    }

    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    pendingRequests = 0;
    ::sigaction (SIGTERM, &action, &previousAction);
}

TerminationRequests::~TerminationRequests()
{
    ::sigaction (SIGTERM, &previousAction, nullptr);

    if (wakeRead >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (wakeRead);
        ::close (wakeWrite);
        wakeWrite = -1;
        ::close (wakeRead);
    }
}

void TerminationRequests::deliver()
{
    // Requests that arrived together are one.
    char bytes[64];
    while (::read (wakeRead, bytes, sizeof (bytes)) > 0) {}

    if (pendingRequests == 0)
        return;

    pendingRequests = 0;

    if (callback)
        callback();
}
}
