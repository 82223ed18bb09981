/*
 * Reads and checks a small deployment file, then keeps the web service it names answering on a
 * loopback port. read() checks the file itself and hands its text to parse(), which checks the
 * values. activate() stores a deployment in state shared by all threads. From then on
 * ensureAnswering() copies it, probes its port with accepts(), and when nothing answers calls
 * starter, initially startDetached(), and polls the port until a deadline. Without a usable
 * deployment it neither probes nor starts anything.
 */
#include "platform/LocalService.h"

#include "platform/DataFolders.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vardel::platform
{
namespace
{
    constexpr const char* deploymentFileName = "deployment.conf";
    constexpr const char* originPrefix = "http://127.0.0.1:";

    // Gives each failed check a one-line exit: the returned deployment keeps port 0, so isUsable()
    // is false. The reason is dropped when the caller passed no string for it.
    LocalServiceDeployment refused (juce::String* problem, const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return {};
    }

    // Nobody but this user (or root, for a program) may change what the file says or runs.
    bool isOwnedAndClosed (const juce::File& file, bool rootMayOwn, bool wantDirectory)
    {
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        const bool rightKind = wantDirectory ? S_ISDIR (info.st_mode) : S_ISREG (info.st_mode);
        const bool rightOwner = info.st_uid == ::geteuid() || (rootMayOwn && info.st_uid == 0);
        // Any write bit for group or others refuses the file: mode 0755 passes, 0775 does not.
        return rightKind && rightOwner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    int portOf (const juce::String& origin)
    {
        if (! origin.startsWith (originPrefix))
            return 0;

        const auto digits = origin.substring ((int) std::strlen (originPrefix));
        if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
            return 0;

        const auto port = digits.getIntValue();
        // Ports below 1024 are refused, so 0 can stand for every kind of invalid origin.
        return port >= 1024 && port <= 65535 ? port : 0;
    }

    // Made on first use: the catalogues are built, and a deployment activated, while the
    // program's static objects are still being made.
    struct State
    {
        std::mutex lock;
        LocalServiceDeployment deployment;
        std::chrono::steady_clock::time_point lastAnswer, lastStart;
    };

    State& state()
    {
        static State made;
        return made;
    }
}

std::function<bool (const LocalServiceDeployment&)> LocalService::starter = &LocalService::startDetached;

juce::File LocalServiceDeployment::file()
{
    return userDataFolder().getChildFile (deploymentFileName);
}

LocalServiceDeployment LocalServiceDeployment::parse (const juce::String& text, juce::String* problem)
{
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trim();
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;
        // Splits at the first "=", so a value may itself contain one. A repeated key keeps its
        // last value, and an unknown key is stored but not looked at.
        values.set (trimmed.upToFirstOccurrenceOf ("=", false, false).trim(), trimmed.fromFirstOccurrenceOf ("=", false, false).trim());
    }

    LocalServiceDeployment deployment;
    const auto origin = values["origin"];
    const auto program = values["program"];
    const auto content = values["content"];
    const auto port = portOf (origin);

    if (port == 0)
        return refused (problem, "the origin is not http://127.0.0.1:<port>");
    // A missing key yields an empty string and fails here. The test for "/" also turns down a path
    // starting with "~", which JUCE counts as absolute.
    if (! juce::File::isAbsolutePath (program) || ! program.startsWithChar ('/'))
        return refused (problem, "the program is not an absolute path");
    if (! juce::File::isAbsolutePath (content) || ! content.startsWithChar ('/'))
        return refused (problem, "the content folder is not an absolute path");

    const juce::File programFile (program);
    if (! isOwnedAndClosed (programFile, true, false) || ::access (program.toRawUTF8(), X_OK) != 0)
        return refused (problem, "the program is not an executable file that only its owner may change");

    deployment.origin = origin;
    deployment.program = programFile;
    deployment.content = juce::File (content);
    deployment.port = port;
    return deployment;
}

LocalServiceDeployment LocalServiceDeployment::read (const juce::File& source, juce::String* problem)
{
    if (! source.existsAsFile())
        return refused (problem, "there is no deployment file");
    if (! isOwnedAndClosed (source, false, false))
        return refused (problem, "the deployment file is not this user's alone");
    // Checked before loading, so an oversized file is never read into memory; exactly 16384 bytes
    // still pass.
    if (source.getSize() > 16 * 1024)
        return refused (problem, "the deployment file is too large");

    return parse (source.loadFileAsString(), problem);
}

//==============================================================================
void LocalService::activate (const LocalServiceDeployment& deployment)
{
    auto& shared = state();
    const std::lock_guard<std::mutex> guard (shared.lock);
    shared.deployment = deployment;
    // Forgets the times of the previous deployment, so that its last answer or start does not
    // decide anything for the new one.
    shared.lastAnswer = shared.lastStart = {};
}

LocalServiceDeployment LocalService::active()
{
    auto& shared = state();
    const std::lock_guard<std::mutex> guard (shared.lock);
    return shared.deployment;
}

bool LocalService::accepts (int port, int timeoutMs)
{
    // Non-blocking, so that connect returns at once and the poll below, not the system's own
    // connect timeout, limits the wait.
    const int socket = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    bool connected = ::connect (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

    if (! connected && errno == EINPROGRESS)
    {
        pollfd waiting { socket, POLLOUT, 0 };
        if (::poll (&waiting, 1, timeoutMs) == 1)
        {
            // The socket also becomes writable when the connection attempt failed; only SO_ERROR
            // tells the two outcomes apart.
            int error = 0;
            socklen_t length = sizeof (error);
            connected = ::getsockopt (socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }

    ::close (socket);
    return connected;
}

bool LocalService::ensureAnswering (int waitMs)
{
    // One caller at a time starts and waits; the others then find it answering. The message
    // thread never waits, for the lock or for the service.
    static std::mutex startLock;
    // Asks without creating, so a call from a process that has no message manager does not make
    // one on the wrong thread.
    const bool onMessageThread = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                              && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread();
    std::unique_lock<std::mutex> starting (startLock, std::defer_lock);
    if (onMessageThread && ! starting.try_lock())
        return false;
    if (! onMessageThread)
        starting.lock();

    // A copy, so the shared lock is not held while connecting, starting or sleeping, and a later
    // activate() does not change the deployment halfway through.
    const auto deployment = active();
    if (! deployment.isUsable())
        return false;

    auto& shared = state();
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard<std::mutex> guard (shared.lock);
        if (now - shared.lastAnswer < std::chrono::milliseconds (500))
            return true;
    }

    auto answered = accepts (deployment.port, 200);

    // A start that failed is not tried again at once.
    const bool mayStart = shared.lastStart == std::chrono::steady_clock::time_point() || now - shared.lastStart > std::chrono::seconds (10);
    // Puts the deadline below at "now", so the polling loop is skipped: the message thread may
    // trigger a start but reports false, and a later call finds the service answering.
    if (onMessageThread)
        waitMs = 0;

    if (! answered && mayStart && starter)
    {
        shared.lastStart = now;
        // The wait counts from "now", taken before the first probe, so that probe's time is part
        // of waitMs. A starter that reports failure gets a deadline already reached, and no
        // polling follows.
        const auto deadline = starter (deployment) ? now + std::chrono::milliseconds (waitMs) : now;
        while (! answered && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            answered = accepts (deployment.port, 200);
        }
    }

    // Only success is remembered. After a failure the next call probes the port again, even while
    // a new start is still held back.
    if (answered)
    {
        const std::lock_guard<std::mutex> guard (shared.lock);
        shared.lastAnswer = std::chrono::steady_clock::now();
    }
    return answered;
}

// Forks twice, so that the program ends up as a grandchild with no tie to this process, and waits
// only for the short-lived first child.
bool LocalService::startDetached (const LocalServiceDeployment& deployment)
{
    // Everything the children need is made before fork: between fork and exec only
    // async-signal-safe calls run (a plug-in's host has threads of its own).
    const auto program = deployment.program.getFullPathName().toStdString();
    const auto content = deployment.content.getFullPathName().toStdString();
    const auto port = std::to_string (deployment.port);
    const std::string contentFlag = "--content", portFlag = "--port";
    // These pointers lead into the strings above, which must stay alive and unchanged until exec.
    // The first entry is the program's own path, as argv[0] by convention.
    char* const arguments[] = { const_cast<char*> (program.c_str()), const_cast<char*> (contentFlag.c_str()), const_cast<char*> (content.c_str()),
                                const_cast<char*> (portFlag.c_str()), const_cast<char*> (port.c_str()), nullptr };
    const long openFiles = ::sysconf (_SC_OPEN_MAX);

    const auto child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        // A session of its own, and a grandchild that init adopts: no zombie, no terminal.
        ::setsid();
        if (::fork() != 0)
            ::_exit (0);

        // Points standard input, output and error at /dev/null before the loop below closes the
        // rest, including this descriptor itself when it is 3 or higher.
        const int null = ::open ("/dev/null", O_RDWR);
        if (null >= 0)
        {
            ::dup2 (null, 0);
            ::dup2 (null, 1);
            ::dup2 (null, 2);
        }
        // Keeps the long-lived service from holding the host's files and sockets open. The fixed
        // cap bounds the loop where the system's limit is huge.
        for (long descriptor = 3; descriptor < openFiles && descriptor < 65536; ++descriptor)
            ::close ((int) descriptor);

        ::execv (program.c_str(), arguments);
        ::_exit (127);
    }

    int status = 0;
    // Collects the first child so that it leaves no zombie; a signal that interrupts the wait only
    // repeats it.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
}
