/*
 * Checks the local service from its deployment file to its start as a separate process. Deployment
 * texts are parsed and files read under different modes to see which are accepted. The service
 * tests then activate a deployment, replace the static starter with a counting one and call
 * ensureAnswering against a port that is open, closed or opened later. The last test calls
 * startDetached with a script that records how it was run. Active deployment and starter are
 * shared by the whole process, so each test that changes them puts them back.
 */
#include "platform/LocalService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using vardel::platform::LocalService;
using vardel::platform::LocalServiceDeployment;

namespace
{
    /** A listening socket on 127.0.0.1, at the port or at a free one. */
    struct Listener
    {
        // Port 0 asks the system for a free port, and getsockname then tells which one it was.
        // With a given port the same code listens exactly there.
        explicit Listener (int wantedPort = 0)
        {
            socket = ::socket (AF_INET, SOCK_STREAM, 0);
            // Allows the port to be bound again soon after an earlier socket on it was closed, as
            // happens with a port from freePort.
            const int reuse = 1;
            ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) wantedPort);
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address));
            ::listen (socket, 16);
            socklen_t length = sizeof (address);
            ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length);
            port = ntohs (address.sin_port);
        }

        ~Listener() { ::close (socket); }

        int socket = -1;
        int port = 0;
    };

    /** A port nothing listens on (bound once, then let go). */
    int freePort()
    {
        // The port is copied into the return value before the probe's destructor closes the
        // socket.
        const Listener probe;
        return probe.port;
    }

    // The file is overwritten on each call and its mode set afterwards, so the umask does not
    // affect the result.
    juce::File writeDeployment (const juce::File& folder, const juce::String& text, int mode = 0600)
    {
        const auto file = folder.getChildFile ("deployment.conf");
        file.replaceWithText (text);
        ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode);
        return file;
    }

    // Makes a deployment for the port active for one scope. The fields are filled in directly,
    // without parse and its checks.
    struct ActiveDeployment
    {
        explicit ActiveDeployment (int port)
        {
            LocalServiceDeployment deployment;
            deployment.origin = "http://127.0.0.1:" + juce::String (port);
            deployment.program = juce::File ("/bin/true");
            deployment.content = juce::File ("/tmp");
            deployment.port = port;
            LocalService::activate (deployment);
        }

        ~ActiveDeployment()
        {
            LocalService::activate ({});
            // The tests install lambdas that refer to their own locals, so the default starter has
            // to be back before the next test.
            LocalService::starter = &LocalService::startDetached;
        }
    };
}

TEST (LocalServiceDeployment, OnlyALoopbackOriginAndAProgramNobodyElseMayChangeAreTaken)
{
    const auto folder = vardel::test::makeTemporaryFolder ("deployment-");
    const auto writable = folder.getChildFile ("writable");
    // Mode 0777 makes this script executable, so write access for others is the only thing against
    // it. The file "plain" is the opposite case, lacking just the permission to run.
    writable.replaceWithText ("#!/bin/sh\n", false, false, "\n");
    ::chmod (writable.getFullPathName().toRawUTF8(), 0777);
    const auto plain = folder.getChildFile ("plain");
    plain.replaceWithText ("text");

    struct Case { const char* name; juce::String origin, program, content; bool usable; };
    // Each refused case differs from the usable one in a single field, so the refusal can be
    // traced to that field.
    const Case cases[] = {
        { "Usable", "http://127.0.0.1:47815", "/bin/sh", "/tmp", true },
        { "OtherHost", "http://10.0.0.2:47815", "/bin/sh", "/tmp", false },
        { "Https", "https://127.0.0.1:47815", "/bin/sh", "/tmp", false },
        { "NoPort", "http://127.0.0.1", "/bin/sh", "/tmp", false },
        { "PrivilegedPort", "http://127.0.0.1:80", "/bin/sh", "/tmp", false },
        { "PathAfterPort", "http://127.0.0.1:47815/x", "/bin/sh", "/tmp", false },
        { "RelativeProgram", "http://127.0.0.1:47815", "bin/sh", "/tmp", false },
        { "ProgramOthersMayWrite", "http://127.0.0.1:47815", writable.getFullPathName(), "/tmp", false },
        { "ProgramNotExecutable", "http://127.0.0.1:47815", plain.getFullPathName(), "/tmp", false },
        { "RelativeContent", "http://127.0.0.1:47815", "/bin/sh", "content", false },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        const auto parsed = LocalServiceDeployment::parse ("# local service\norigin=" + c.origin + "\nprogram=" + c.program + "\ncontent=" + c.content + "\n", &problem);
        EXPECT_EQ (parsed.isUsable(), c.usable) << c.name << ": " << problem;
        if (c.usable)
        {
            EXPECT_EQ (parsed.port, 47815);
            EXPECT_EQ (parsed.origin, c.origin);
            EXPECT_EQ (parsed.program, juce::File (c.program));
        }
        else
        {
            // A refusal has to come with a reason, whatever its wording.
            EXPECT_TRUE (problem.isNotEmpty()) << c.name;
        }
    }
}

TEST (LocalServiceDeployment, AFileOthersMayWriteIsNotRead)
{
    const auto folder = vardel::test::makeTemporaryFolder ("deployment-");
    const juce::String text ("origin=http://127.0.0.1:47815\nprogram=/bin/sh\ncontent=/tmp\n");

    EXPECT_TRUE (LocalServiceDeployment::read (writeDeployment (folder, text, 0600)).isUsable());

    juce::String problem;
    // Mode 0620 adds only write access for the group to the accepted 0600, and that is enough for
    // a refusal.
    EXPECT_FALSE (LocalServiceDeployment::read (writeDeployment (folder, text, 0620), &problem).isUsable());
    EXPECT_EQ (problem, "the deployment file is not this user's alone");
    EXPECT_FALSE (LocalServiceDeployment::read (folder.getChildFile ("missing.conf")).isUsable());
}

TEST (LocalService, NothingIsStartedWithoutAnActiveDeployment)
{
    LocalService::activate ({});
    int starts = 0;
    // Counts the calls and reports success, so a start made by mistake would show in starts.
    LocalService::starter = [&] (const LocalServiceDeployment&) { return ++starts > 0; };
    EXPECT_FALSE (LocalService::ensureAnswering (100));
    EXPECT_EQ (starts, 0);
    // No ActiveDeployment is in use here, so the default starter is put back by hand.
    LocalService::starter = &LocalService::startDetached;
}

TEST (LocalService, AServiceThatAnswersIsNotStartedAgain)
{
    // Listening before the call makes the port answer at once, so the starter must not be reached.
    const Listener service;
    const ActiveDeployment active (service.port);
    int starts = 0;
    LocalService::starter = [&] (const LocalServiceDeployment&) { return ++starts > 0; };
    EXPECT_TRUE (LocalService::ensureAnswering (100));
    EXPECT_EQ (starts, 0);
}

TEST (LocalServiceConcurrency, CallersAtOnceStartTheServiceOnceAndAllWaitForIt)
{
    const auto port = freePort();
    const ActiveDeployment active (port);

    std::atomic<int> starts { 0 };
    std::unique_ptr<Listener> started;
    std::thread opener;
    LocalService::starter = [&] (const LocalServiceDeployment& deployment)
    {
        ++starts;
        // The service comes up a little after its start, as a real one does.
        opener = std::thread ([&, wanted = deployment.port]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            // The port was copied into the capture because the deployment reference belongs to the
            // starter call, which may have returned long before this line runs.
            started = std::make_unique<Listener> (wanted);
        });
        // Success is reported while the port is still closed. The callers therefore have to wait
        // for the listener, which comes after 300 ms, and not just for the starter.
        return true;
    };

    std::vector<std::thread> callers;
    std::atomic<int> answered { 0 };
    // Each caller adds 1 only if it got an answer, so a total of 6 means that none gave up while
    // another one was starting the service.
    for (int i = 0; i < 6; ++i)
        callers.emplace_back ([&] { answered += LocalService::ensureAnswering (5000) ? 1 : 0; });
    for (auto& caller : callers)
        caller.join();
    // The thread refers to locals of this test and writes started, so it has to end before they go
    // out of scope.
    opener.join();

    EXPECT_EQ (starts.load(), 1);
    EXPECT_EQ (answered.load(), 6);
}

TEST (LocalService, AFailedStartIsNotRetriedAtOnce)
{
    const ActiveDeployment active (freePort());
    int starts = 0;
    LocalService::starter = [&] (const LocalServiceDeployment&) { ++starts; return false; };
    EXPECT_FALSE (LocalService::ensureAnswering (200));
    // The second call finds the port closed as well but must fail without another start, which
    // leaves the count at 1.
    EXPECT_FALSE (LocalService::ensureAnswering (200));
    EXPECT_EQ (starts, 1);
}

TEST (LocalService, TheProgramRunsDetachedWithItsContentAndPortAndNoShell)
{
    const auto folder = vardel::test::makeTemporaryFolder ("local service ");
    const auto record = folder.getChildFile ("record.txt");
    // The space in the name, like the one in the folder, would split the path if it went through a
    // shell unquoted.
    const auto program = folder.getChildFile ("fake service");
    // Records its arguments, its session and its parent once its parent has ended.
    program.replaceWithText ("#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$@\" > '" + record.getFullPathName() + ".part'\necho >> '" + record.getFullPathName() + ".part'\n"
                             "echo \"$(ps -o sid= -p $$ | tr -d ' ') $(ps -o ppid= -p $$ | tr -d ' ')\" >> '" + record.getFullPathName() + ".part'\n"
                             "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n", false, false, "\n");
    ::chmod (program.getFullPathName().toRawUTF8(), 0700);

    LocalServiceDeployment deployment;
    deployment.program = program;
    // A shell would end the command at the semicolon and run the rest; here the whole text must
    // arrive as one argument.
    deployment.content = folder.getChildFile ("con tent; rm -rf x");
    deployment.port = 47999;
    ASSERT_TRUE (LocalService::startDetached (deployment));

    // Waits up to 100 times 50 ms, about five seconds. The script writes to a ".part" file and
    // renames it last, so once the record exists it is complete.
    for (int i = 0; i < 100 && ! record.existsAsFile(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_TRUE (record.existsAsFile());

    const auto lines = juce::StringArray::fromLines (record.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 2);
    // The script prints a bar after each argument, so four arguments give four bars, and the space
    // and semicolon in the content path show up unsplit.
    EXPECT_EQ (lines[0], "--content|" + deployment.content.getFullPathName() + "|--port|47999|");
    const auto ids = juce::StringArray::fromTokens (lines[1], " ", {});
    ASSERT_EQ (ids.size(), 2);
    // The second line holds the session id and the parent's process id, in that order.
    EXPECT_NE (ids[0].getIntValue(), (int) ::getsid (0)) << "a session of its own";
    EXPECT_NE (ids[1].getIntValue(), (int) ::getpid()) << "not this process's child";
}
