#pragma once

#include <sys/types.h>

namespace vardel::platform
{
    /** Ties this process to its parent: the kernel sends it SIGKILL when the parent ends. The
        parent may have ended before that was asked for (this process then has another parent
        already), so this is true only while the parent is still the expected one. */
    bool endWithParent (pid_t expectedParent);
}
