#include "platform/SingleInstance.h"

#include "platform/SocketPeers.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vardel::platform
{
namespace
{
    constexpr char messageMagic[4] = { 'V', 'S', 'I', '1' };
    constexpr char answer = 'k';
    constexpr int ioTimeoutMs = 2000;

    bool makeAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        // The path needs room for its terminating zero, which the memset above supplies. With
        // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size());
        return true;
    }

    /** Waits for the descriptor to become ready, then reads or writes all of it. */
    bool transfer (int fd, void* data, size_t size, bool reading, juce::uint32 deadline)
    {
        auto* bytes = static_cast<char*> (data);

        while (size > 0)
        {
            // The deadline covers the whole transfer and is shared by the caller's successive
            // ones, so a peer that sends a byte at a time cannot stretch it.
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
                return false;

            pollfd entry { fd, (short) (reading ? POLLIN : POLLOUT), 0 };
            const auto ready = ::poll (&entry, 1, (int) (deadline - now));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;

            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // could end the process. A read of 0 bytes means the peer closed early and counts as
            // failure below.
            const auto done = reading ? ::recv (fd, bytes, size, 0) : ::send (fd, bytes, size, MSG_NOSIGNAL);
            if (done < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (done <= 0)
                return false;

            bytes += done;
            size -= (size_t) done;
        }

        return true;
    }

    struct Descriptor
    {
        explicit Descriptor (int fdToOwn) : fd (fdToOwn) {}
        ~Descriptor() { if (fd >= 0) ::close (fd); }
        int fd;
        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };
}

//==============================================================================
class SingleInstance::Listener : private juce::Thread
{
public:
    Listener (int listeningSocket, Callback callbackToUse)
        : juce::Thread ("Single Instance"), socket (listeningSocket), callback (std::move (callbackToUse)),
          stopEvent (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        startThread();
    }

    ~Listener() override
    {
        signalThreadShouldExit();
        const uint64_t one = 1;
        if (stopEvent.fd >= 0)
            [[maybe_unused]] const auto written = ::write (stopEvent.fd, &one, sizeof (one));

        stopThread (3000);
        ::close (socket);
    }

private:
    void run() override
    {
        // Waits for a launch or for the end, without looking in between (without the event,
        // every 100 ms).
        const int waitMs = stopEvent.fd >= 0 ? -1 : 100;

        while (! threadShouldExit())
        {
            pollfd entries[2] { { socket, POLLIN, 0 }, { stopEvent.fd, POLLIN, 0 } };
            if (::poll (entries, stopEvent.fd >= 0 ? 2 : 1, waitMs) <= 0 || entries[0].revents == 0)
                continue;

            Descriptor client (::accept4 (socket, nullptr, nullptr, SOCK_CLOEXEC));
            if (client.fd >= 0)
                serve (client.fd);
        }
    }

    void serve (int client)
    {
        if (! isPeerThisUser (client))
            return;

        const auto deadline = juce::Time::getMillisecondCounter() + ioTimeoutMs;
        char header[8];

        if (! transfer (client, header, sizeof (header), true, deadline) || std::memcmp (header, messageMagic, 4) != 0)
            return;

        juce::uint32 length = 0;
        std::memcpy (&length, header + 4, 4);
        // Checked before allocating, as the length comes from the other side.
        if (length > maxMessageBytes)
            return;

        juce::HeapBlock<char> text (length + 1, true);
        if (! transfer (client, text.get(), length, true, deadline))
            return;

        const auto commandLine = juce::String::fromUTF8 (text.get(), (int) length);
        // Confirms that the text arrived, not that it was handled: the callback runs later, so the
        // other launch need not wait for a busy message thread.
        auto reply = answer;
        transfer (client, &reply, 1, false, deadline);

        // Captures copies, because the Listener may be gone when the message thread gets to this.
        juce::MessageManager::callAsync ([callbackCopy = callback, commandLine]
        {
            if (callbackCopy)
                callbackCopy (commandLine);
        });
    }

    const int socket;
    const Callback callback;
    const Descriptor stopEvent;
};

//==============================================================================
SingleInstance::SingleInstance (juce::File folder, juce::String name)
    : socketFile (folder.getChildFile (name + ".socket")),
      lock (folder.getChildFile (name + ".lock"))
{
}

SingleInstance::~SingleInstance()
{
    // The order matters: the socket file goes while the lock is still held. Released earlier, a
    // new launch could bind its own socket there and have it deleted.
    if (listener != nullptr)
    {
        listener.reset();
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }

    if (lockHeld)
        lock.exit();
}

SingleInstance::Role SingleInstance::claim (const juce::String& commandLine, Callback onLaterLaunch, int timeoutMs)
{
    if (isFirst())
        return Role::first;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        // Only tries the lock, as the loop does the waiting: each round can either take over from
        // a holder that has ended or reach one that now listens.
        if (lock.enter (0))
        {
            lockHeld = true;
            return startListening (std::move (onLaterLaunch)) ? Role::first : Role::unavailable;
        }

        // The holder may not listen yet (starting) or any more (ending): ask again shortly.
        const auto forwarded = forward (commandLine);
        if (forwarded > 0)
            return Role::forwarded;
        // Zero means nobody was reached, which is worth another round until the deadline; a
        // negative result is final.
        if (forwarded < 0 || juce::Time::getMillisecondCounter() >= deadline)
            return Role::unavailable;

        juce::Thread::sleep (50);
    }
}

bool SingleInstance::startListening (Callback onLaterLaunch)
{
    sockaddr_un address;
    if (! makeAddress (socketFile, address))
        return false;

    Descriptor socket (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0)
        return false;

    // Whoever bound it before us no longer holds the lock: the socket is left over.
    ::unlink (address.sun_path);

    if (::bind (socket.fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (socket.fd, 8) != 0)
        return false;

    // Hands the descriptor to the Listener, which closes it from now on; the -1 left behind keeps
    // this function's owner from closing it too.
    listener = std::make_unique<Listener> (std::exchange (socket.fd, -1), std::move (onLaterLaunch));
    return true;
}

// Returns 1 when the holder confirmed the text, 0 when no connection could be made, and -1 when
// trying again would not help or might deliver the text twice.
int SingleInstance::forward (const juce::String& commandLine)
{
    sockaddr_un address;
    if (! makeAddress (socketFile, address))
        return -1;

    Descriptor socket (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0
        || ::connect (socket.fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        return 0;

    const auto text = commandLine.toStdString();
    if (text.size() > maxMessageBytes)
        return -1;

    char header[8];
    std::memcpy (header, messageMagic, 4);
    const auto length = (juce::uint32) text.size();
    // The length travels in the machine's own byte order, as both ends run on the same system:
    // "ab" sends the mark, the number 2 and then two bytes.
    std::memcpy (header + 4, &length, 4);

    const auto deadline = juce::Time::getMillisecondCounter() + ioTimeoutMs;
    char reply = 0;

    if (transfer (socket.fd, header, sizeof (header), false, deadline)
        && transfer (socket.fd, const_cast<char*> (text.data()), text.size(), false, deadline)
        && transfer (socket.fd, &reply, 1, true, deadline)
        && reply == answer)
        return 1;

    return -1;
}
}
