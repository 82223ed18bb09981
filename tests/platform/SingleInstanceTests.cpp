/*
 * Checks that one launch per folder and name becomes the first, and that later launches pass it
 * their command lines over a Unix socket. The later launches are processes started through
 * ToolLaunch, or further SingleInstance objects inside this process, on the test's own thread or
 * on several. Command lines arrive in a Received through its callback, so the tests pump messages
 * before they look at the list. Each Received is declared ahead of the SingleInstance that calls
 * it and is therefore destroyed after it. One test covers SIGTERM instead, whose handler has to
 * run on the message thread.
 */
#include "platform/DataFolders.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationRequests.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using vardel::platform::SingleInstance;
using vardel::test::pumpMessagesUntil;
using Role = SingleInstance::Role;

namespace
{
/** A launch in a process of its own; reads the role it printed. */
class ToolLaunch
{
public:
    ToolLaunch (const juce::File& folder, const juce::String& commandLine)
        : ToolLaunch (folder.getFullPathName(), commandLine)
    {
    }

    /** folder "-": the program's own temporary folder, as the tool finds it. */
    ToolLaunch (const juce::String& folder, const juce::String& commandLine)
    {
        const juce::StringArray command { vardel::test::findTestTool ("vardel_instance_tool").getFullPathName(),
                                          folder, commandLine };
        started = process.start (command, juce::ChildProcess::wantStdOut);
    }

    ~ToolLaunch()
    {
        // A launch that took the first role can still be running when the test ends or an
        // assertion returns early; killing it keeps it from holding on to the socket.
        if (process.isRunning())
            process.kill();
    }

    juce::String readRole()
    {
        juce::String line;
        char byte = 0;

        // Reads byte by byte and stops at the newline, so the call returns while the tool is still
        // running. A tool that did not start, or ended early, gives what was read so far, which
        // matches none of the expected roles.
        while (started && process.readProcessOutput (&byte, 1) == 1 && byte != '\n')
            line += byte;

        return line;
    }

    juce::ChildProcess process;
    bool started = false;
};

struct Received
{
    juce::StringArray commandLines;

    SingleInstance::Callback callback()
    {
        // The lambda keeps a pointer to this object, so a Received must neither move nor go away
        // before the instance holding the callback. The list has no lock and relies on the
        // callback running on the thread that pumps messages.
        return [this] (const juce::String& line) { commandLines.add (line); };
    }
};
}

TEST (SingleInstance, LaterLaunchHandsItsCommandLineToTheFirstAndEnds)
{
    const auto folder = vardel::test::makeTemporaryFolder ("instance-");
    Received received;

    SingleInstance first (folder, "instance");
    ASSERT_EQ (first.claim ("", received.callback()), Role::first);
    EXPECT_TRUE (first.isFirst());
    EXPECT_TRUE (first.getSocketFile().exists());

    // Another process, and another launch inside this one: both forward.
    ToolLaunch other (folder, "vardel-studio://login?token=abc&x=1");
    // Waiting for the role blocks this thread before any messages are pumped, so the first
    // instance has to answer without the message thread.
    EXPECT_EQ (other.readRole(), "forwarded");

    SingleInstance second (folder, "instance");
    // The bytes c3 a9 are one accented letter in UTF-8; the accents and the surrounding quotes
    // must both arrive unchanged.
    EXPECT_EQ (second.claim (juce::String::fromUTF8 ("\"vardel-studio://auth?code=\xc3\xa9t\xc3\xa9\""), {}), Role::forwarded);
    EXPECT_FALSE (second.isFirst());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.commandLines.size() == 2; }, 5000));
    EXPECT_EQ (received.commandLines[0], "vardel-studio://login?token=abc&x=1");
    EXPECT_EQ (received.commandLines[1], juce::String::fromUTF8 ("\"vardel-studio://auth?code=\xc3\xa9t\xc3\xa9\""));
}

TEST (SingleInstance, SocketOfAKilledInstanceIsTakenOver)
{
    const auto folder = vardel::test::makeTemporaryFolder ("instance-");
    ToolLaunch crashed (folder, "first launch");
    ASSERT_EQ (crashed.readRole(), "first");

    crashed.process.kill();
    // The process has to be gone before the next claim: while it still listened, that claim would
    // be forwarded instead of taking over.
    crashed.process.waitForProcessToFinish (5000);
    const auto socketFile = folder.getChildFile ("instance.socket");
    ASSERT_TRUE (socketFile.exists()) << "kill -9 leaves the socket behind";

    Received received;
    SingleInstance next (folder, "instance");
    ASSERT_EQ (next.claim ("", received.callback(), 2000), Role::first);

    // A further launch proves that the new first instance really listens on the socket, beyond
    // having been given the role.
    ToolLaunch later (folder, "later");
    EXPECT_EQ (later.readRole(), "forwarded");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.commandLines.size() == 1; }, 5000));
    EXPECT_EQ (received.commandLines[0], "later");
}

TEST (SingleInstance, OversizedOrMalformedMessagesAreDropped)
{
    const auto folder = vardel::test::makeTemporaryFolder ("instance-");
    Received received;
    SingleInstance first (folder, "instance");
    ASSERT_EQ (first.claim ("", received.callback()), Role::first);

    // A command line beyond the bound is not sent at all.
    SingleInstance tooLong (folder, "instance");
    // One ASCII character is one byte, so this command line is a single byte over the bound. The
    // launch is then neither first nor forwarded.
    EXPECT_EQ (tooLong.claim (juce::String::repeatedString ("x", (int) SingleInstance::maxMessageBytes + 1), {}, 200),
               Role::unavailable);

    // A peer that announces a huge message, or sends something else, gets no answer.
    for (const auto& bytes : { std::string ("VSI1\xff\xff\xff\x7f", 8), std::string ("GET / HTTP/1.1\r\n\r\n") })
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, first.getSocketFile().getFullPathName().toRawUTF8());
        ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        // Without MSG_NOSIGNAL, a listener that had already closed would raise SIGPIPE and end the
        // whole test program.
        ASSERT_EQ (::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t) bytes.size());

        char reply = 0;
        // An orderly close gives 0, and a close with bytes still unread can give -1 for a reset
        // connection; both mean that no answer came.
        EXPECT_LE (::recv (fd, &reply, 1, 0), 0) << "the listener closes without answering";
        ::close (fd);
    }

    // The condition is never true, so this pumps for the full 100 ms and gives a wrongly accepted
    // message time to show up.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (received.commandLines.isEmpty());

    // The listener still serves well-formed launches.
    SingleInstance later (folder, "instance");
    EXPECT_EQ (later.claim ("after", {}), Role::forwarded);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.commandLines.size() == 1; }, 5000));
}

TEST (SingleInstance, TooLongASocketPathGivesNoGuard)
{
    auto folder = vardel::test::makeTemporaryFolder ("instance-");
    // Each step adds 14 characters, so the path ends at 120 or more, beyond the 108 bytes that
    // sun_path holds on Linux. The folder is created below so that the length alone can be the
    // reason for the refusal.
    while (folder.getFullPathName().length() < 120)
        folder = folder.getChildFile ("deeper-folder");
    ASSERT_TRUE (folder.createDirectory());

    SingleInstance instance (folder, "instance");
    EXPECT_EQ (instance.claim ("", {}), Role::unavailable);
    EXPECT_FALSE (instance.isFirst());
}

TEST (TerminationRequests, SigtermReachesTheMessageThreadWhileInstalled)
{
    int requests = 0;
    bool onMessageThread = false;

    {
        // While the handler lives, SIGTERM must not end the process, which is its default action.
        // Both signals are raised before messages are pumped, so they are pending together.
        vardel::platform::TerminationRequests handler ([&]
        {
            ++requests;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

        ::raise (SIGTERM);
        ::raise (SIGTERM);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return requests > 0; }, 2000));
        // Keeps pumping after the first request, so that a second one would be counted before the
        // handler goes.
        pumpMessagesUntil ([] { return false; }, 120);
    }

    EXPECT_EQ (requests, 1) << "requests that arrive together are one";
    EXPECT_TRUE (onMessageThread);
}

TEST (SingleInstanceConcurrency, LaunchesAtTheSameTimeAllReachTheFirst)
{
    const auto folder = vardel::test::makeTemporaryFolder ("instance-");
    Received received;

    SingleInstance first (folder, "instance");
    ASSERT_EQ (first.claim ("", received.callback()), Role::first);

    constexpr int launches = 8;
    std::atomic<int> forwarded { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < launches; ++i)
        threads.emplace_back ([&, i]
        {
            SingleInstance later (folder, "instance");
            if (later.claim ("launch " + juce::String (i), {}) == Role::forwarded)
                ++forwarded;
        });

    // The message thread sits in join here, so all eight launches must be answered while no
    // callback can be delivered.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (forwarded.load(), launches);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.commandLines.size() == launches; }, 10000));

    // The threads arrive in no fixed order. Sorting as text gives the order of the numbers as long
    // as they have one digit; "launch 10" would come before "launch 2".
    received.commandLines.sort (false);
    for (int i = 0; i < launches; ++i)
        EXPECT_EQ (received.commandLines[i], "launch " + juce::String (i));
}

TEST (SingleInstance, ALaterLaunchFindsTheFirstInTheFallbackFolderWhenTheSharedNameIsTaken)
{
    const auto tmp = vardel::test::makeTemporaryFolder ("tmpdir-");
    const auto sharedName = tmp.getChildFile ("vardel-studio-" + juce::String ((int) ::geteuid()));
    ASSERT_TRUE (sharedName.createDirectory());
    // An explicit chmod gives exactly this mode, whatever the umask made of the new folder.
    ASSERT_EQ (::chmod (sharedName.getFullPathName().toRawUTF8(), 0755), 0);   // not private: passed over

    const auto setVariable = [] (const char* name, const char* value) { value != nullptr ? ::setenv (name, value, 1) : ::unsetenv (name); };
    const auto previousRoot = juce::SystemStats::getEnvironmentVariable (vardel::platform::studioRootVariable, {});
    const auto previousTmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    const auto previousRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // With the studio root and the runtime folder unset, the temporary folder has to be found
    // through TMPDIR.
    setVariable (vardel::platform::studioRootVariable, nullptr);
    setVariable ("TMPDIR", tmp.getFullPathName().toRawUTF8());
    setVariable ("XDG_RUNTIME_DIR", nullptr);

    const auto folder = vardel::platform::temporaryFolder();
    EXPECT_FALSE (folder.isAChildOf (sharedName));

    Received received;
    SingleInstance first (folder, "instance");
    const auto role = first.claim ("", received.callback());

    // A launch of its own finds the folder again and hands over its command line.
    juce::String laterRole;
    if (role == Role::first)
    {
        // The tool inherits the changed environment, so it has to run before the variables are put
        // back.
        ToolLaunch later (juce::String ("-"), "vardel-studio://login?code=1");
        laterRole = later.readRole();
    }

    // The variables are restored before the ASSERT lines, since a failing ASSERT returns at once
    // and would leave later tests with this environment. An empty earlier value counts as unset.
    setVariable (vardel::platform::studioRootVariable, previousRoot.isEmpty() ? nullptr : previousRoot.toRawUTF8());
    setVariable ("TMPDIR", previousTmp.isEmpty() ? nullptr : previousTmp.toRawUTF8());
    setVariable ("XDG_RUNTIME_DIR", previousRuntime.isEmpty() ? nullptr : previousRuntime.toRawUTF8());

    ASSERT_EQ (role, Role::first);
    EXPECT_EQ (laterRole, "forwarded");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.commandLines.size() == 1; }, 5000));
    EXPECT_EQ (received.commandLines[0], "vardel-studio://login?code=1");
}
