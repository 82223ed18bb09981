#include "bridge/BridgeAcceptor.h"

#include "platform/SocketPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr std::string_view headEnd = "\r\n\r\n";
    constexpr std::chrono::milliseconds acceptPause { 100 };

    /** Where the head ends in the unread bytes, searching from an offset; npos while it has not. */
    size_t findHeadEnd (std::string_view unread, size_t from)
    {
        // The result is the offset just past the blank line: in "GET / HTTP/1.1\r\n\r\n" the match
        // is at 14 and 18 is returned.
        const auto at = unread.find (headEnd, from);
        return at == std::string_view::npos ? at : at + headEnd.size();
    }

    void refuseBusy (int socket)
    {
        static constexpr std::string_view reply = "HTTP/1.1 503 Service Unavailable\r\n"
                                                  "Content-Length: 0\r\nRetry-After: 1\r\nConnection: close\r\n\r\n";
        // This runs on the poll thread, so the send is tried once without blocking and its result
        // is ignored. MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE.
        [[maybe_unused]] const auto sent = ::send (socket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown (socket, SHUT_WR);
    }
}

//==============================================================================
void BridgeConnection::compact()
{
    // Erasing moves the unread bytes to the front, so start has to return to 0 in the same step;
    // views from unread() taken earlier no longer hold.
    buffer.erase (0, start);
    start = 0;
}

bool BridgeConnection::holdsCompleteHeader() const noexcept
{
    const auto end = findHeadEnd (unread(), 0);
    return end != std::string_view::npos && end <= BridgeAcceptor::maximumHeaderBytes;
}

BridgeConnection::HeadState BridgeConnection::readHead()
{
    constexpr auto cap = BridgeAcceptor::maximumHeaderBytes;
    char chunk[4096];

    for (;;)
    {
        // Counting unread bytes rather than the whole buffer keeps bytes of earlier requests out
        // of the cap.
        const auto before = unread().size();
        if (before > cap)
            return HeadState::refused;

        // Since before is at most cap here, the length is at least 1, so a result of 0 means the
        // peer closed. With 16000 bytes unread and a cap of 16384, at most 385 are asked for,
        // enough to show that the head is too long.
        const auto got = ::recv (socket, chunk, std::min (sizeof (chunk), cap + 1 - before), 0);
        if (got > 0)
        {
            buffer.append (chunk, (size_t) got);
            // The four-byte end mark may straddle two reads, so the search backs up three bytes.
            // With 100 bytes ending in "\r\n\r", a new "\n" is matched from offset 97 and end
            // becomes 101.
            const auto end = findHeadEnd (unread(), before >= 3 ? before - 3 : 0);
            if (end != std::string_view::npos)
                return end <= cap ? HeadState::complete : HeadState::refused;
            continue;
        }

        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN means the socket is drained for now and the head may still arrive; a 0 or another
        // error ends the connection.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? HeadState::incomplete : HeadState::refused;
    }
}

void BridgeConnection::close()
{
    if (socket >= 0)
        ::close (socket);
    // The -1 makes a second close() do nothing, so it cannot hit a descriptor number the kernel
    // has since reused.
    socket = -1;
}

void BridgeConnection::reset()
{
    if (socket >= 0)
    {
        // Lingering switched on with a time of zero makes close() drop unsent data and send a
        // reset instead of a FIN.
        const linger immediately { 1, 0 };
        ::setsockopt (socket, SOL_SOCKET, SO_LINGER, &immediately, sizeof (immediately));
    }
    close();
}

void BridgeConnection::finish()
{
    if (socket >= 0)
    {
        ::shutdown (socket, SHUT_WR);

        // Unread bytes at close would reset the connection, which may cost the peer the answer.
        char chunk[4096];
        // The bound keeps a peer that goes on sending from holding the thread here. An interrupted
        // read is retried and adds nothing to the count.
        for (size_t dropped = 0; dropped < BridgeAcceptor::maximumHeaderBytes;)
        {
            const auto got = ::recv (socket, chunk, sizeof (chunk), MSG_DONTWAIT);
            if (got <= 0 && ! (got < 0 && errno == EINTR))
                break;
            dropped += got > 0 ? (size_t) got : 0;
        }
    }
    close();
}

//==============================================================================
struct BridgeAcceptor::Waiting
{
    std::shared_ptr<BridgeConnection> connection;
    // The keep-alive limit while no byte of the next head is here, the header deadline once one
    // is.
    Clock::time_point closesAt;
};

BridgeAcceptor::BridgeAcceptor (std::chrono::milliseconds keepAliveTime, Handler handlerToUse)
    : keepAlive (keepAliveTime), handler (std::move (handlerToUse))
{
}

BridgeAcceptor::~BridgeAcceptor()
{
    // The poller reads the wake event and stop() writes to it, so the event is closed after the
    // thread has been joined.
    stop();
    if (wakeEvent >= 0)
        ::close (wakeEvent);
}

int BridgeAcceptor::start()
{
    // Non-blocking, so the accept loop ends with EAGAIN once the backlog is empty instead of
    // stalling the poll thread.
    listening = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    wakeEvent = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (listening < 0 || wakeEvent < 0)
        return 0;

    const int yes = 1;
    ::setsockopt (listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    // The port stays zero, which lets the kernel choose a free one; getsockname() then writes the
    // chosen port back into address.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (::bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listening, SOMAXCONN) != 0
        || ::getsockname (listening, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listening);
        listening = -1;
        return 0;
    }

    // The thread starts last, when both descriptors are set, so run() can read them without the
    // lock.
    poller = std::thread ([this] { run(); });
    return ntohs (address.sin_port);
}

void BridgeAcceptor::resume (std::shared_ptr<BridgeConnection> connection)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! stopped)
        {
            // Checking the flag and adding to the list under one lock means a connection added
            // before the stop is still found by run()'s final sweep.
            resumed.push_back (std::move (connection));
            connection = nullptr;
        }
    }

    // A pointer still set here was not handed over, as the poller is stopping, so it is closed
    // outside the lock.
    if (connection != nullptr)
        connection->close();
    else
        wake();
}

void BridgeAcceptor::stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The flag is set before the wake, so the poller sees it on its next round. The handler
        // must not call stop(): it runs on the poll thread, which would then join itself.
        stopped = true;
    }

    if (poller.joinable())
    {
        wake();
        poller.join();
    }

    // The listener is closed after the join, so the poller cannot poll or accept on a closed
    // descriptor.
    if (listening >= 0)
        ::close (listening);
    listening = -1;
}

void BridgeAcceptor::wake()
{
    // An eventfd takes eight-byte writes and adds them up, so several wakes before a round are
    // cleared by one read.
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeEvent, &one, sizeof (one));
}

void BridgeAcceptor::dispatch (std::shared_ptr<BridgeConnection> connection)
{
    // The handler gets its own reference, leaving this one for the 503 when it returns false.
    // After true the connection belongs to the worker and is not touched here.
    if (handler (connection))
        return;

    refuseBusy (connection->socket);
    connection->close();
}

void BridgeAcceptor::take (std::vector<Waiting>& waiting, std::shared_ptr<BridgeConnection> connection)
{
    // A resumed connection may already hold its next request in the buffer. Those bytes have left
    // the kernel, so poll() would not report them and the request would sit until more data came.
    if (connection->holdsCompleteHeader())
    {
        dispatch (std::move (connection));
        return;
    }

    if (connection->unread().size() > maximumHeaderBytes)
    {
        connection->close();
        return;
    }

    if (waiting.size() >= maximumWaitingConnections)
    {
        // The oldest connection that never showed a ticket or cookie makes room; the pages' own stay.
        const auto oldest = std::find_if (waiting.begin(), waiting.end(), [] (const Waiting& entry) { return ! entry.connection->trusted; });
        // Entries are appended and run() keeps their order, so the first match has waited longest.
        // If every entry is trusted, the newcomer is turned away.
        if (oldest == waiting.end())
        {
            connection->reset();
            return;
        }

        oldest->connection->reset();
        waiting.erase (oldest);
    }

    // A head partly read already gets the short header deadline, an idle connection the keep-alive
    // time.
    const bool started = ! connection->unread().empty();
    waiting.push_back ({ std::move (connection), Clock::now() + (started ? headerDeadline : keepAlive) });
}

void BridgeAcceptor::acceptPending (std::vector<Waiting>& waiting, Clock::time_point& acceptResumesAt)
{
    std::vector<int> accepted;
    while (accepted.size() < maximumAcceptsPerRound)
    {
        const int socket = ::accept4 (listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket >= 0)
        {
            accepted.push_back (socket);
            continue;
        }

        // A connection that could not be accepted stays in the backlog and would make poll()
        // return at once, so the listener is left out until this time.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            acceptResumesAt = Clock::now() + acceptPause;   // no busy loop while out of descriptors
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        break;
    }

    // One look-up of the peers' owners for the whole batch.
    const auto owners = vardel::platform::findPeerUsers (accepted);
    const auto us = ::geteuid();

    for (size_t i = 0; i < accepted.size(); ++i)
    {
        auto connection = std::make_shared<BridgeConnection>();
        connection->socket = accepted[i];

        if (owners[i] != us)
        {
            connection->reset();   // another user's, or one whose owner is gone
            continue;
        }

        const int yes = 1;
        ::setsockopt (connection->socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));   // small frames go out at once

        // A head already here is taken at once, before a full waiting set could close it.
        if (connection->readHead() == BridgeConnection::HeadState::refused)
        {
            connection->close();
            continue;
        }

        take (waiting, std::move (connection));
    }
}

void BridgeAcceptor::run()
{
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    auto acceptResumesAt = Clock::now();

    for (;;)
    {
        std::vector<std::shared_ptr<BridgeConnection>> handedBack;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopped)
                break;
            // The list is swapped out so that take() runs without the lock: it may call the
            // handler, and a resume() from there would need the same lock.
            handedBack.swap (resumed);
        }

        for (auto& connection : handedBack)
            take (waiting, std::move (connection));

        auto now = Clock::now();
        // Expired entries go before the poll set is built, so each deadline left lies after now
        // and the timeout comes out positive.
        waiting.erase (std::remove_if (waiting.begin(), waiting.end(),
                                       [now] (Waiting& entry)
                                       {
                                           if (entry.closesAt > now)
                                               return false;
                                           entry.connection->close();
                                           return true;
                                       }),
                       waiting.end());

        const bool accepting = now >= acceptResumesAt;
        // Slot 0 is the wake event, slot 1 the listener and slot i + 2 belongs to waiting[i].
        // poll() skips a negative descriptor, which is how accepting is paused.
        polled.assign ({ { wakeEvent, POLLIN, 0 }, { accepting ? listening : -1, POLLIN, 0 } });
        auto wakeAt = accepting ? Clock::time_point::max() : acceptResumesAt;
        for (const auto& entry : waiting)
        {
            polled.push_back ({ entry.connection->socket, POLLIN, 0 });
            wakeAt = std::min (wakeAt, entry.closesAt);
        }

        int timeoutMs = -1;
        // Rounding up avoids waking just before a deadline and spinning: 2.3 ms left becomes 3.
        // With no deadline the timeout stays -1, which waits without limit.
        if (wakeAt != Clock::time_point::max())
            timeoutMs = (int) std::chrono::ceil<std::chrono::milliseconds> (wakeAt - now).count();

        if (::poll (polled.data(), (nfds_t) polled.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        // The event is drained before the next round looks at `resumed` and `stopped`, so a wake
        // that comes after this read makes the next poll() return.
        if (polled[0].revents != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read (wakeEvent, &count, sizeof (count));
        }

        std::vector<Waiting> stillWaiting;
        stillWaiting.reserve (waiting.size());
        for (size_t i = 0; i < waiting.size(); ++i)
        {
            auto& entry = waiting[i];
            // Hang-ups and errors set revents too; readHead() then turns them into refused.
            if (polled[i + 2].revents == 0)
            {
                stillWaiting.push_back (std::move (entry));
                continue;
            }

            auto& connection = *entry.connection;
            // Noted before the read so that the deadline is set once, at the first byte. Later
            // bytes do not extend it, so a head sent slowly still has 3000 ms in total.
            const bool started = ! connection.unread().empty();
            const auto state = connection.readHead();

            if (state == BridgeConnection::HeadState::refused)
            {
                connection.close();
                continue;
            }

            if (state == BridgeConnection::HeadState::complete)
            {
                dispatch (std::move (entry.connection));
                continue;
            }

            if (! started && ! connection.unread().empty())
                entry.closesAt = Clock::now() + headerDeadline;   // the deadline runs from the head's first byte
            stillWaiting.push_back (std::move (entry));
        }
        waiting.swap (stillWaiting);

        // Accepting comes last because it changes `waiting`, whose indices must match the poll
        // slots above. Connections with data ready are also served before newcomers can push them
        // out.
        if (polled[1].revents != 0)
            acceptPending (waiting, acceptResumesAt);
    }

    for (auto& entry : waiting)
        entry.connection->close();

    // Closes what was handed back after the last swap, which no round has taken up.
    const std::lock_guard<std::mutex> guard (lock);
    for (auto& connection : resumed)
        connection->close();
    resumed.clear();
}
