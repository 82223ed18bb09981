#include "support/ChildLockHolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vardel::test
{
ChildLockHolder::ChildLockHolder (const juce::File& lockFile, int holdMs)
{
    int ready[2];
    if (::pipe (ready) != 0)
        return;

    const auto path = lockFile.getFullPathName().toStdString();
    child = ::fork();

    if (child == 0)
    {
        // Only system calls in the child: it was forked from a threaded process.
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);

        // Ready only once the lock is really held; a child that failed ends without a word.
        if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
            ::_exit (1);

        const char byte = 1;
        (void) ::write (ready[1], &byte, 1);
        ::usleep ((useconds_t) holdMs * 1000);
        ::_exit (0);
    }

    // With our own write end closed, a child that ended without a word reads as the end of the pipe.
    ::close (ready[1]);

    char byte = 0;
    if (child > 0 && ::read (ready[0], &byte, 1) != 1)
    {
        ::waitpid (child, nullptr, 0);
        child = -1;
    }

    ::close (ready[0]);
}

ChildLockHolder::~ChildLockHolder()
{
    if (child <= 0)
        return;

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
}
}
