#include "service/LinkOpener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vardel::service
{
bool openLink (const std::string& program, const std::string& link)
{
    if (program.empty())
        return false;

    // Twice forked: the opener is init's child, so no zombie waits for this server to reap it.
    const auto child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        if (::fork() != 0)
            ::_exit (0);

        ::setsid();
        if (const auto nothing = ::open ("/dev/null", O_RDWR); nothing >= 0)
        {
            ::dup2 (nothing, 0);
            ::dup2 (nothing, 1);
        }

        char* const arguments[] = { const_cast<char*> (program.c_str()), const_cast<char*> (link.c_str()), nullptr };
        ::execvp (arguments[0], arguments);
        ::_exit (127);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
}
