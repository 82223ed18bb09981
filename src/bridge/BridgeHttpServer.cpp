/*
 * Answers HTTP requests on connections that are already accepted, by giving cpp-httplib's
 * process_request a stream that drains the connection's buffer before touching its socket. serve()
 * runs requests while a complete head is buffered, waits briefly for another, then either hands
 * the connection back open or closes it. Handlers mark the connection they are answering through a
 * thread-local pointer, which is set only while process_request runs. svr_sock_ doubles as the
 * running flag, so setListeningSocket() must have given it a socket before serve() can keep a
 * connection past one request.
 */
#include "bridge/BridgeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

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

        // Buffered bytes count as readable without a poll: a whole request may already be in
        // memory while the socket has nothing more to give, and polling would then wait out the
        // time-out.
        bool is_readable() const override { return ! connection.unread().empty() || waitFor (POLLIN, readTimeout); }
        bool is_writable() const override { return waitFor (POLLOUT, writeTimeout); }

        ssize_t read (char* destination, size_t size) override
        {
            // cpp-httplib reads a head one byte at a time: this path stays short.
            auto& buffer = connection.buffer;
            // Both are references into the connection, so bytes beyond the current request stay
            // there for the next one. start must not pass buffer.size(), or the subtraction below
            // would wrap.
            auto& start = connection.start;
            if (start == buffer.size())
            {
                buffer.clear();
                start = 0;

                // Large reads (a call's body) go straight to the reader.
                if (size >= bufferSize)
                    return receive (destination, size);

                buffer.resize (bufferSize);
                const auto got = receive (buffer.data(), bufferSize);
                // Trimmed to what arrived, so the size marks the end of valid data. At end of
                // stream (0) or on failure (-1) the buffer is left empty.
                buffer.resize (got > 0 ? (size_t) got : 0);
                if (got <= 0)
                    return got;
            }

            const auto available = buffer.size() - start;
            // A read may return less than asked: with 10 bytes unread and a size of 100 it returns
            // 10 at once instead of waiting for the rest.
            const auto count = size < available ? size : available;
            std::memcpy (destination, buffer.data() + start, count);
            start += count;
            return (ssize_t) count;
        }

        ssize_t write (const char* source, size_t size) override
        {
            // MSG_NOSIGNAL makes sending to a peer that has gone fail with an error; otherwise
            // SIGPIPE would by default end the process.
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
            // The operation is tried before any poll, so ready data costs one system call. Each
            // wait gets the full time-out again: it bounds one silence, not the whole transfer.
            for (;;)
            {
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
                // stream. A time-out (0) gives false.
                if (ready >= 0 || errno != EINTR)
                    return ready > 0 && (polled.revents & (events | POLLHUP)) != 0;
            }
        }

        template <typename Lookup>
        void describe (Lookup lookup, std::string& ip, int& port) const
        {
            // Reads IPv4 addresses only. When a lookup fails, ip and port keep the caller's
            // values.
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

    /** Requests read from a string; what is written is dropped. */
    class MemoryStream final : public httplib::Stream
    {
    public:
        explicit MemoryStream (std::string requestsToRead) : input (std::move (requestsToRead)) {}

        bool is_readable() const override { return true; }
        bool is_writable() const override { return true; }

        ssize_t read (char* destination, size_t size) override
        {
            // Once the input is used up the count is 0, which the reader takes as the end of the
            // stream.
            const auto count = std::min (size, input.size() - position);
            std::memcpy (destination, input.data() + position, count);
            position += count;
            return (ssize_t) count;
        }

        ssize_t write (const char*, size_t size) override { return (ssize_t) size; }
        void get_remote_ip_and_port (std::string& ip, int& port) const override { ip = "127.0.0.1"; port = 0; }
        void get_local_ip_and_port (std::string& ip, int& port) const override  { ip = "127.0.0.1"; port = 0; }
        socket_t socket() const override { return INVALID_SOCKET; }

    private:
        const std::string input;
        size_t position = 0;
    };

    /** cpp-httplib makes the function-local statics of its response writers on first use. Made
        by one request of each kind here, before any worker starts, every later use on a worker
        is ordered after their making (ThreadSanitizer cannot see the library's own guards). */
    class ResponseWarmUp final : public httplib::Server
    {
    public:
        ResponseWarmUp()
        {
            const auto chunk = [] (size_t, httplib::DataSink& sink) { sink.write ("x", 1); sink.done(); return true; };
            Get ("/text", [] (const httplib::Request&, httplib::Response& response) { response.set_content ("x", "text/plain"); });
            Get ("/sized", [] (const httplib::Request&, httplib::Response& response)
            {
                response.set_content_provider (1, "text/plain", [] (size_t, size_t, httplib::DataSink& sink) { return sink.write ("x", 1); });
            });
            Get ("/chunked", [chunk] (const httplib::Request&, httplib::Response& response) { response.set_chunked_content_provider ("text/plain", chunk); });
            svr_sock_ = 0;   // running, as the chunked writer checks

            // "/missing" matches no route, so the not-found answer is exercised along with the
            // fixed, sized and chunked bodies.
            for (const auto* path : { "/text", "/sized", "/chunked", "/missing" })
            {
                MemoryStream stream (std::string ("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                bool closed = false;
                process_request (stream, true, closed, nullptr);
            }
            svr_sock_ = INVALID_SOCKET;
        }
    };

    /** The connection whose request runs on this thread, for the handlers' marks. */
    thread_local BridgeConnection* connectionBeingServed = nullptr;

    int toMilliseconds (time_t seconds, time_t microseconds)
    {
        // Microseconds are cut to whole milliseconds: 5 s and 250000 µs give 5250, while 999 µs
        // alone gives 0, a poll that does not wait.
        return (int) (seconds * 1000 + microseconds / 1000);
    }
}

BridgeHttpServer::BridgeHttpServer()
{
    // The temporary does all its work in its constructor. Servers constructed at the same time on
    // other threads wait here until that has finished.
    static std::once_flag warmedUp;
    std::call_once (warmedUp, [] { ResponseWarmUp(); });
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
            // The count lives on the connection, so it carries over when another worker continues
            // it. With a limit of 100 and 99 served, the next request is the last.
            const bool last = connection.requestsServed + 1 >= keepAliveRequests;
            bool closedByRequest = false;
            connectionBeingServed = &connection;
            const bool served = process_request (stream, last, closedByRequest, nullptr);
            // Cleared at once, because this thread goes on to other connections and a later mark
            // must not reach this one.
            connectionBeingServed = nullptr;
            ++connection.requestsServed;
            connection.compact();

            // Reading the mark also resets it. It is tested before the ordinary reasons to close,
            // so that a handler's wish ends in finish() and not in close().
            if (std::exchange (connection.closeAfterAnswer, false))
            {
                connection.finish();
                return false;
            }

            if (! served || closedByRequest || last || svr_sock_ == INVALID_SOCKET)
            {
                connection.close();
                return false;
            }
        }

        // False covers both a wait that ran out and a connection that was closed; the socket's
        // value tells them apart.
        if (! waitForNextHead (connection))
            return connection.socket >= 0;
    }
}

bool BridgeHttpServer::waitForNextHead (BridgeConnection& connection)
{
    // One deadline covers all rounds, so a head arriving byte by byte cannot stretch the wait.
    const auto waitEnds = std::chrono::steady_clock::now() + nextHeadWait;
    for (;;)
    {
        // Rounded up: with 0.3 ms left, rounding down would give 0 and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (waitEnds - std::chrono::steady_clock::now()).count();
        pollfd polled { connection.socket, POLLIN, 0 };
        if (left <= 0 || ::poll (&polled, 1, (int) left) <= 0)
            return false;

        switch (connection.readHead())
        {
            case BridgeConnection::HeadState::complete:   return true;
            // This leaves the switch, not the loop: the next round polls for the time still left.
            case BridgeConnection::HeadState::incomplete: break;
            case BridgeConnection::HeadState::refused:    connection.close(); return false;
        }
    }
}

void BridgeHttpServer::setListeningSocket (int socket)
{
    // Every negative value becomes INVALID_SOCKET, the one serve() compares with.
    svr_sock_ = socket >= 0 ? socket : INVALID_SOCKET;
}

void BridgeHttpServer::trustCurrentConnection()
{
    // Outside a request the pointer is null and the call does nothing.
    if (connectionBeingServed != nullptr)
        connectionBeingServed->trusted = true;
}

void BridgeHttpServer::closeCurrentConnectionAfterAnswer()
{
    // Only noted here; serve() acts on it after process_request has returned.
    if (connectionBeingServed != nullptr)
        connectionBeingServed->closeAfterAnswer = true;
}
