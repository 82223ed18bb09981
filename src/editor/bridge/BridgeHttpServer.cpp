/*
 * Answers HTTP requests on a connection that is already open, using cpp-httplib's request
 * processing over the connection's own buffer and socket. The serve loop handles the requests
 * whose heads are complete, then waits a limited time for another head before handing the
 * connection back. Buffered bytes, the read position and the request count live in the connection,
 * so they carry over from one serve call to the next. A true result means the socket is still
 * held; after a close the result is false.
 */
#include "editor/bridge/BridgeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace
{
    /** A connection as cpp-httplib reads and writes it: first the bytes the acceptor has read,
        then the socket, each wait bounded by the server's read or write time-out. */
    class ConnectionStream final : public httplib::Stream
    {
    public:
        ConnectionStream (BridgeConnection& connectionToUse, int readTimeoutMs, int writeTimeoutMs)
            : connection (connectionToUse), readTimeout (readTimeoutMs), writeTimeout (writeTimeoutMs)
        {
        }

        // Unread bytes count as readable without asking the socket: poll knows nothing of data
        // already taken from the kernel and could wait out the whole time-out for a request that
        // is already here.
        bool is_readable() const override { return ! connection.unread().empty() || waitFor (POLLIN, readTimeout); }
        bool is_writable() const override { return waitFor (POLLOUT, writeTimeout); }

        ssize_t read (char* destination, size_t size) override
        {
            // cpp-httplib reads a head one byte at a time: this path stays short.
            auto& buffer = connection.buffer;
            auto& start = connection.start;
            // A refill happens only once the buffer is used up, so no unread byte is overwritten.
            if (start == buffer.size())
            {
                buffer.clear();
                start = 0;

                // Large reads (a call's body) go straight to the reader.
                if (size >= bufferSize)
                    return receive (destination, size);

                buffer.resize (bufferSize);
                const auto got = receive (buffer.data(), bufferSize);
                // Shrinking to what arrived matters on failure too: after 0 or -1 the buffer is
                // empty with start at 0, so a later read tries the socket again instead of
                // returning stale bytes.
                buffer.resize (got > 0 ? (size_t) got : 0);
                if (got <= 0)
                    return got;
            }

            // Reads may be short: with 10 bytes unread, a request for 4 moves start on by 4, and a
            // request for 100 returns 10.
            const auto available = buffer.size() - start;
            const auto count = size < available ? size : available;
            std::memcpy (destination, buffer.data() + start, count);
            start += count;
            return (ssize_t) count;
        }

        ssize_t write (const char* source, size_t size) override
        {
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error; otherwise SIGPIPE
            // would by default end the process.
            return whenReady (POLLOUT, writeTimeout, [&] { return ::send (connection.socket, source, size, MSG_NOSIGNAL); });
        }

        void get_remote_ip_and_port (std::string& ip, int& port) const override { describe (::getpeername, ip, port); }
        void get_local_ip_and_port (std::string& ip, int& port) const override  { describe (::getsockname, ip, port); }
        socket_t socket() const override { return connection.socket; }

    private:
        static constexpr size_t bufferSize = 4096;

        ssize_t receive (char* destination, size_t size)
        {
            return whenReady (POLLIN, readTimeout, [&] { return ::recv (connection.socket, destination, size, 0); });
        }

        /** Runs a socket operation, waiting up to the time-out whenever it would block. */
        template <typename Operation>
        ssize_t whenReady (short events, int timeoutMs, Operation operation) const
        {
            for (;;)
            {
                // The operation is tried before any wait, so a ready socket needs no poll. The
                // time-out can bound it only on a non-blocking socket, and it starts afresh at
                // each wait.
                const auto done = operation();
                if (done >= 0)
                    return done;
                if (errno == EINTR)
                    continue;
                if ((errno != EAGAIN && errno != EWOULDBLOCK) || ! waitFor (events, timeoutMs))
                    return -1;
            }
        }

        bool waitFor (short events, int timeoutMs) const
        {
            pollfd polled { connection.socket, events, 0 };
            for (;;)
            {
                const auto ready = ::poll (&polled, 1, timeoutMs);
                // A hang-up counts as ready, so that the next recv can report the end of the
                // stream.
                if (ready >= 0 || errno != EINTR)
                    return ready > 0 && (polled.revents & (events | POLLHUP)) != 0;
            }
        }

        template <typename Lookup>
        void describe (Lookup lookup, std::string& ip, int& port) const
        {
            sockaddr_in address {};
            socklen_t length = sizeof (address);
            char text[INET_ADDRSTRLEN] = {};
            if (lookup (connection.socket, reinterpret_cast<sockaddr*> (&address), &length) == 0
                && ::inet_ntop (AF_INET, &address.sin_addr, text, sizeof (text)) != nullptr)
            {
                ip = text;
                port = ntohs (address.sin_port);
            }
        }

        BridgeConnection& connection;
        const int readTimeout, writeTimeout;
    };

    int toMilliseconds (time_t seconds, time_t microseconds)
    {
        // 5 s and 250000 µs give 5250; anything under a millisecond is dropped.
        return (int) (seconds * 1000 + microseconds / 1000);
    }
}

bool BridgeHttpServer::serve (BridgeConnection& connection, size_t keepAliveRequests)
{
    ConnectionStream stream (connection,
                             toMilliseconds (read_timeout_sec_, read_timeout_usec_),
                             toMilliseconds (write_timeout_sec_, write_timeout_usec_));

    for (;;)
    {
        while (connection.holdsCompleteHeader())
        {
            // With a limit of 3, the third request finds requestsServed at 2 and is the last.
            const bool last = connection.requestsServed + 1 >= keepAliveRequests;
            bool closedByRequest = false;
            const bool served = process_request (stream, last, closedByRequest, nullptr);
            ++connection.requestsServed;
            connection.compact();

            if (! served || closedByRequest || last || svr_sock_ == INVALID_SOCKET)
            {
                connection.close();
                return false;
            }
        }

        if (! waitForNextHead (connection))
            return connection.socket >= 0;
    }
}

bool BridgeHttpServer::waitForNextHead (BridgeConnection& connection)
{
    // One deadline covers the whole head, however many pieces it arrives in.
    const auto waitEnds = std::chrono::steady_clock::now() + nextHeadWait;
    for (;;)
    {
        // Rounding up keeps a remainder of 0.4 ms as a 1 ms wait; rounded down it would be 0 and
        // end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (waitEnds - std::chrono::steady_clock::now()).count();
        pollfd polled { connection.socket, POLLIN, 0 };
        if (left <= 0 || ::poll (&polled, 1, (int) left) <= 0)
            return false;

        switch (connection.readHead())
        {
            case BridgeConnection::HeadState::complete:   return true;
            case BridgeConnection::HeadState::incomplete: break;
            case BridgeConnection::HeadState::refused:    connection.close(); return false;
        }
    }
}

void BridgeHttpServer::setListeningSocket (int socket)
{
    // Every negative descriptor becomes the one value that serve tests after a request to stop
    // keeping connections open.
    svr_sock_ = socket >= 0 ? socket : INVALID_SOCKET;
}
