/*
 * Combines a recursive mutex for the threads of this process with flock on a lock file for other
 * processes. enter() takes the mutex first, then the file lock on the outermost entry only; exit()
 * undoes them in reverse. One deadline covers both waits.
 */
#include "platform/InterProcessFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>


namespace vardel::platform
{
InterProcessFileLock::InterProcessFileLock (juce::File lockFile)
    : file (std::move (lockFile))
{
}

InterProcessFileLock::~InterProcessFileLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool InterProcessFileLock::enter (int timeoutMs)
{
    const bool unlimited = timeoutMs < 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    // Polled rather than a timed lock: the timed lock of the C++ library goes through
    // pthread_mutex_clocklock, which ThreadSanitizer cannot see, so it would report every
    // unlock of a lock taken that way.
    if (unlimited)
    {
        threadLock.lock();
    }
    else
    {
        while (! threadLock.try_lock())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (1);
        }
    }

    // The mutex is recursive, so a depth above zero here means this same thread already holds the
    // file lock. Each nested entry locks the mutex once more and needs its own exit().
    if (depth > 0)
    {
        ++depth;
        return true;
    }

    if (! takeFileLock (deadline, unlimited))
    {
        threadLock.unlock();
        return false;
    }

    depth = 1;
    return true;
}

void InterProcessFileLock::exit()
{
    jassert (depth > 0);

    if (--depth == 0 && descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
        descriptor = -1;
    }

    // Matches one lock from enter(), so exit() must run on the thread that entered.
    threadLock.unlock();
}

bool InterProcessFileLock::takeFileLock (juce::uint32 deadline, bool unlimited)
{
    file.getParentDirectory().createDirectory();

    const auto path = file.getFullPathName().toStdString();
    descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (descriptor < 0)
        return false;

    for (;;)
    {
        // Tried before the deadline is looked at, so a timeout of 0 still gets one attempt.
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return true;

        if (! unlimited && juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (2);
    }

    ::close (descriptor);
    descriptor = -1;
    return false;
}
}
