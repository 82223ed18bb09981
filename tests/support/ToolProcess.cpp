/*
 * Runs helper programs as child processes for tests and reports their output or how they ended.
 * The public functions build a command line, start it through one wrapper object, read its pipe
 * against a deadline, then reap it. Reading comes before waiting, because a child that fills the
 * pipe would block and not exit. The wrapper owns the pipe's read end and the process, so an early
 * return still kills and reaps a child that is running.
 */
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vardel::test
{
namespace
{
    // The first argument is the tool's name and becomes a full path, since posix_spawn does not
    // search PATH.
    juce::StringArray toolCommand (const juce::StringArray& arguments)
    {
        juce::StringArray command (findTestTool (arguments[0]).getFullPathName());
        for (int i = 1; i < arguments.size(); ++i)
            command.add (arguments[i]);

        return command;
    }

    /** A tool started with posix_spawn, its standard output on a pipe and its errors discarded.
        Unlike a fork, the child runs none of this process's code before it execs: a fork while
        other threads hold ThreadSanitizer's locks leaves the child waiting on them for ever. */
    class SpawnedTool
    {
    public:
        /** The environment is this process's with the given "NAME=value" entries in place of
            (or beside) its own of those names. */
        explicit SpawnedTool (const juce::StringArray& command, const juce::StringArray& environment = {})
        {
            // With O_CLOEXEC neither pipe end leaks into the child under its own number; the
            // adddup2 copy on standard output lacks the flag and survives the exec. If the pipe
            // fails, pid stays -1 and isStarted reports false.
            int ends[2];
            if (::pipe2 (ends, O_CLOEXEC) != 0)
                return;

            std::vector<std::string> strings;
            for (const auto& argument : command)
                strings.push_back (argument.toStdString());

            // The pointers refer into strings, so that vector must be complete before they are
            // taken and must not change until the spawn.
            std::vector<char*> argv;
            for (auto& argument : strings)
                argv.push_back (argument.data());
            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

            std::vector<std::string> variables;
            for (const auto& entry : environment)
                variables.push_back (entry.toStdString());

            // The given entries go in first, then those inherited ones whose name is not among
            // them. The comparison includes the equals sign, so "A=1" replaces "A=2" but leaves
            // "AB=2" alone.
            for (auto** variable = environ; *variable != nullptr; ++variable)
            {
                const std::string_view existing (*variable);
                const auto replaced = std::any_of (variables.begin(), variables.end(), [&] (const std::string& entry)
                {
                    return existing.substr (0, existing.find ('=') + 1) == entry.substr (0, entry.find ('=') + 1);
                });

                if (! replaced)
                    variables.emplace_back (existing);
            }

            std::vector<char*> envp;
            for (auto& variable : variables)
                envp.push_back (variable.data());
            envp.push_back (nullptr);

            // posix_spawn returns an error number and may leave pid unspecified on failure, so it
            // is reset to the value isStarted tests.
            if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
                pid = -1;

            // The parent's copy of the write end must be closed as well, or read would not see the
            // end of the output after the child exits.
            posix_spawn_file_actions_destroy (&actions);
            ::close (ends[1]);
            output = ends[0];
        }

        ~SpawnedTool()
        {
            if (pid > 0 && ! exited)
            {
                kill();
                waitForExit (5000);
            }

            if (output >= 0)
                ::close (output);
        }

        bool isStarted() const noexcept { return pid > 0; }

        /** Up to size bytes of its output; 0 at its end, -1 once the deadline (a millisecond
            counter value) has passed. */
        int read (char* buffer, int size, juce::uint32 deadline)
        {
            // The remaining time is worked out afresh on each pass, so a signal that interrupts
            // poll or read does not lengthen the wait.
            for (;;)
            {
                const auto now = juce::Time::getMillisecondCounter();
                if (now >= deadline)
                    return -1;

                pollfd ready { output, POLLIN, 0 };
                const int polled = ::poll (&ready, 1, (int) (deadline - now));

                if (polled < 0 && errno == EINTR)
                    continue;
                if (polled <= 0)
                    return -1;

                const auto got = ::read (output, buffer, (size_t) size);
                if (got < 0 && errno == EINTR)
                    continue;

                return got < 0 ? 0 : (int) got;
            }
        }

        /** True once it has ended, within the time-out. */
        bool waitForExit (int timeoutMs)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            // The child is checked before the clock, so a time-out of 0 still picks up one that
            // has already ended. Once it is reaped, exited stops further waitpid calls on a pid
            // the system may give to another process.
            while (! exited)
            {
                const auto waited = ::waitpid (pid, &status, WNOHANG);
                if (waited == pid)
                    exited = true;
                else if (waited < 0 && errno != EINTR)
                    return false;
                else if (juce::Time::getMillisecondCounter() >= deadline)
                    return false;
                else
                    juce::Thread::sleep (2);
            }

            return true;
        }

        void kill() { ::kill (pid, SIGKILL); }

        bool exitedCleanly() const noexcept { return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

        ToolEnd getEnd() const noexcept
        {
            if (! exited)
                return {};

            // The exit code and the signal are each meaningful for one kind of ending, hence the
            // macro guards. A tool ended by SIGKILL gives true, -1 and 9.
            return { true, WIFEXITED (status) ? WEXITSTATUS (status) : -1, WIFSIGNALED (status) ? WTERMSIG (status) : 0 };
        }

    private:
        pid_t pid = -1;
        int output = -1;
        int status = 0;
        bool exited = false;
    };
}

juce::File findTestTool (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
}

juce::String runTestTool (const juce::StringArray& arguments, int timeoutMs)
{
    const auto command = toolCommand (arguments);
    SpawnedTool tool (command);

    if (! tool.isStarted())
    {
        ADD_FAILURE() << "could not start " << command[0];
        return {};
    }

    // One deadline covers both reading and exiting: if reading uses 59000 of 60000 ms, about 1000
    // ms are left for the exit. The clamp to 0 keeps an overrun from turning into a negative
    // time-out.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::MemoryOutputStream output;
    char buffer[4096];
    int got = 0;

    while ((got = tool.read (buffer, (int) sizeof (buffer), deadline)) > 0)
        output.write (buffer, (size_t) got);

    const auto left = std::max<juce::int64> (0, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter());

    if (got < 0 || ! tool.waitForExit ((int) left))
    {
        ADD_FAILURE() << command.joinIntoString (" ") << " did not finish";
        return {};
    }

    EXPECT_TRUE (tool.exitedCleanly()) << command.joinIntoString (" ");
    return output.toString().trim();
}

ToolEnd runTestToolToItsEnd (const juce::StringArray& arguments, const juce::StringArray& environment, int timeoutMs)
{
    SpawnedTool tool (toolCommand (arguments), environment);
    if (! tool.isStarted())
        return {};

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char buffer[4096];
    // The output is drained although nobody wants it, so that the tool cannot stall on a full
    // pipe.
    while (tool.read (buffer, (int) sizeof (buffer), deadline) > 0)
    {
    }

    const auto left = std::max<juce::int64> (0, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter());
    // The result can be ignored, because getEnd returns the default ToolEnd for a tool that has
    // not been reaped.
    tool.waitForExit ((int) left);
    return tool.getEnd();
}

bool runTestToolUntilReadyThenKill (const juce::StringArray& arguments)
{
    SpawnedTool tool (toolCommand (arguments));
    if (! tool.isStarted())
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    juce::String output;
    char character = 0;

    // Reading one byte at a time stops the loop as soon as the word is complete, without waiting
    // for a newline or a full buffer. A tool that exits early ends the loop through read's 0.
    while (! output.contains ("ready") && tool.read (&character, 1, deadline) == 1)
        output += juce::String::charToString ((juce::juce_wchar) (juce::uint8) character);

    // The tool has not been reaped yet, so its pid still belongs to it even if it has already
    // exited.
    tool.kill();
    tool.waitForExit (5000);
    return output.contains ("ready");
}
}
