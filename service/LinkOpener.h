#pragma once

#include <string>

namespace vardel::service
{
    /** Starts "<program> <link>" (execvp with that argument list, no shell) as a process of its
        own that nobody waits for, the way a desktop opener hands a link to its handler.
        False when the process could not be started. */
    bool openLink (const std::string& program, const std::string& link);
}
