#include "platform/PageProcessLifetime.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace vardel::platform
{
bool endWithParent (pid_t expectedParent)
{
    // The signal follows the thread that started this process: the host's message thread,
    // which lives as long as the host.
    if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0)
        return false;

    return expectedParent > 1 && ::getppid() == expectedParent;
}
}
