// The page program as the patched web view starts it: its pipes as descriptors 3 and 4, the
// parent's pid last. It refuses a parent that is not its own, and ends when its command pipe
// closes or its parent dies, whichever comes first.

#include "platform/WebViewLibraries.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const pageProgram = VARDEL_PAGE_PROGRAM;

/** A process started with the test's pipes as its descriptors 3 (commands) and 4 (replies);
    the test keeps the other ends. */
struct StartedProcess
{
    pid_t pid = 0;
    int commands = -1, replies = -1;

    ~StartedProcess()
    {
        for (auto fd : { commands, replies })
            if (fd >= 0)
                ::close (fd);

        if (pid > 0 && ::kill (pid, SIGKILL) == 0)
            ::waitpid (pid, nullptr, 0);
    }
};

void start (StartedProcess& process, const std::vector<std::string>& arguments)
{
    int commandPipe[2], replyPipe[2];
    ASSERT_EQ (::pipe2 (commandPipe, O_CLOEXEC), 0);
    ASSERT_EQ (::pipe2 (replyPipe, O_CLOEXEC), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, commandPipe[0], 3);
    posix_spawn_file_actions_adddup2 (&actions, replyPipe[1], 4);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    const auto result = ::posix_spawn (&process.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (commandPipe[0]);
    ::close (replyPipe[1]);
    process.commands = commandPipe[1];
    process.replies = replyPipe[0];
    ASSERT_EQ (result, 0) << argv[0];
}

std::vector<std::string> pageArguments (pid_t parent)
{
    return { pageProgram, "--juce-gtkwebkitfork-child", "3", "4", "", std::to_string (parent) };
}

/** The exit status of a child of this process once it has ended, or -1 when it still runs
    after the time-out. */
int waitForExit (pid_t pid, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

        juce::Thread::sleep (10);
    }
    while (juce::Time::getMillisecondCounter() < deadline);

    return -1;
}

/** True once the page has written its window's id, as it does when GTK and WebKit are up. */
bool pageSentItsWindow (int replies, int timeoutMs)
{
    pollfd ready { replies, POLLIN, 0 };
    unsigned long windowHandle = 0;
    return ::poll (&ready, 1, timeoutMs) == 1 && ::read (replies, &windowHandle, sizeof (windowHandle)) == (ssize_t) sizeof (windowHandle)
        && windowHandle != 0;
}

/** The field after the name in /proc/<pid>/stat: state, then the parent's pid. */
juce::StringArray statusFields (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
}

pid_t childOf (pid_t parent)
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid > 0 && statusFields (pid)[1].getIntValue() == parent)
            return pid;
    }

    return 0;
}

/** Gone, or a zombie that nobody has reaped yet. */
bool hasEnded (pid_t pid)
{
    const auto fields = statusFields (pid);
    return fields.isEmpty() || fields[0] == "Z";
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
}

TEST (PageProgram, RefusesToRunForAParentThatIsNotItsOwn)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
    };

    const Case cases[] = {
        { "no arguments", { pageProgram }, 2 },
        { "the parent's pid missing", { pageProgram, "--juce-gtkwebkitfork-child", "3", "4", "" }, 2 },
        { "init as its parent", pageArguments (1), 3 },
        // As when the parent died before the page asked to end with it: another process is
        // its parent by then.
        { "its parent's parent", pageArguments (::getppid()), 3 },
        { "no number", { pageProgram, "--juce-gtkwebkitfork-child", "3", "4", "", "parent" }, 3 },
    };

    for (const auto& c : cases)
    {
        StartedProcess page;
        start (page, c.arguments);
        EXPECT_EQ (waitForExit (page.pid, 10000), c.exitCode) << c.what;
        page.pid = 0;
    }
}

TEST (PageProgram, EndsWhenItsCommandPipeCloses)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    StartedProcess page;
    start (page, pageArguments (::getpid()));
    ASSERT_TRUE (pageSentItsWindow (page.replies, 60000)) << "the page never started";
    EXPECT_EQ (waitForExit (page.pid, 300), -1) << "the page ended on its own";

    ::close (page.commands);
    page.commands = -1;

    EXPECT_EQ (waitForExit (page.pid, 2000), 255) << "the page still runs with its command pipe closed";
    page.pid = 0;
}

TEST (PageProgram, EndsWithItsParentWhileItsPipesStayOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // A shell is the page's parent; this test holds the page's pipes, so only the parent's death
    // can end it.
    StartedProcess shell;
    start (shell, { "/bin/sh", "-c", "\"$0\" --juce-gtkwebkitfork-child 3 4 '' $$ & wait", pageProgram });
    ASSERT_TRUE (pageSentItsWindow (shell.replies, 60000)) << "the page never started";

    const auto page = childOf (shell.pid);
    ASSERT_GT (page, 0);
    EXPECT_EQ (juce::File ("/proc/" + juce::String (page) + "/exe").getLinkedTarget(), juce::File (pageProgram));
    EXPECT_FALSE (hasEnded (page));

    ASSERT_EQ (::kill (shell.pid, SIGKILL), 0);
    EXPECT_EQ (waitForExit (shell.pid, 2000), 128 + SIGKILL);
    shell.pid = 0;

    const auto killed = juce::Time::getMillisecondCounter();
    while (! hasEnded (page) && juce::Time::getMillisecondCounter() - killed < 2000)
        juce::Thread::sleep (10);

    EXPECT_TRUE (hasEnded (page)) << "the page outlived its parent";

    if (! hasEnded (page))
        ::kill (page, SIGKILL);
}

TEST (PageProgram, TheWebViewOpensTheLibrariesThatItsCheckNames)
{
    const auto source = juce::File (VARDEL_PATCHED_WEB_VIEW_SOURCE).loadFileAsString();
    ASSERT_TRUE (source.isNotEmpty());

    for (const auto& library : vardel::platform::webViewLibraries())
        EXPECT_TRUE (source.contains ("\"" + juce::String (library.soname) + "\"")) << library.soname;

    // The unversioned names come only with the -dev packages.
    EXPECT_FALSE (source.contains ("\"libgtk-3.so\""));
    EXPECT_FALSE (source.contains ("\"libwebkit2gtk-4.0.so\""));
}
