/*
 * A small blocking HTTP/1.1 client over one IPv4 socket, with a reader for event streams on top.
 * fill() appends received bytes to a buffer, and the line, byte and chunk readers take from it at
 * a moving start position, so bytes that arrive early stay for the next read. Responses are built
 * from those readers, and EventStreamReader joins chunks until an event is complete. Reads must
 * follow the order of the bytes on the connection, since they share the buffer.
 */
#include "support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vardel::test
{
namespace
{
    bool equalsIgnoringCase (const std::string& a, const std::string& b)
    {
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(),
                           [] (char x, char y) { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
    }

    using Clock = std::chrono::steady_clock;

    // Never negative, because poll() takes a negative time-out as no limit; a deadline already
    // passed gives 0, which only checks for data that is ready.
    int remainingMs (Clock::time_point deadline)
    {
        return (int) std::max<long long> (0, std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count());
    }
}

// Returns the first match; a missing header and one with an empty value both give an empty string,
// and headerCount() tells them apart.
std::string HttpResponse::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase (key, name))
            return value;
    return {};
}

size_t HttpResponse::headerCount (const std::string& name) const
{
    return (size_t) std::count_if (headers.begin(), headers.end(), [&] (const auto& h) { return equalsIgnoringCase (h.first, name); });
}

// Adds no headers of its own, not even Host or Content-Length, so a test controls each byte and
// can send incomplete requests.
std::string makeRawRequest (const std::string& method, const std::string& target,
                            const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body)
{
    std::string request = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    return request + body;
}

LoopbackConnection::LoopbackConnection (int port, const char* address)
{
    socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons ((uint16_t) port);
    ::inet_pton (AF_INET, address, &target.sin_addr);

    if (socket >= 0 && ::connect (socket, reinterpret_cast<sockaddr*> (&target), sizeof (target)) != 0)
    {
        ::close (socket);
        // Marks a failed connection: send(), fill() and waitForClose() then return false instead
        // of using the descriptor.
        socket = -1;
    }

    if (socket >= 0)
    {
        // Without this, the system may hold back a small write until earlier data is acknowledged,
        // which would delay requests sent in pieces.
        int on = 1;
        ::setsockopt (socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
    }
}

LoopbackConnection::~LoopbackConnection()
{
    if (socket >= 0)
        ::close (socket);
}

bool LoopbackConnection::send (const std::string& bytes)
{
    size_t sent = 0;
    while (socket >= 0 && sent < bytes.size())
    {
        // The kernel may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing
        // to a closed connection into an error; otherwise SIGPIPE would end the test process.
        const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += (size_t) n;
    }
    return socket >= 0;
}

// Waits for data and appends one read of up to 262144 bytes. False covers a time-out, an error and
// a close by the server alike.
bool LoopbackConnection::fill (int timeoutMs)
{
    if (socket < 0)
        return false;

    pollfd descriptor { socket, POLLIN, 0 };
    if (::poll (&descriptor, 1, timeoutMs) <= 0)
        return false;

    // Drops the consumed front only once it makes up half the buffer, so that small reads don't
    // move the rest each time: with 100 bytes, a start of 60 leaves 40 after the move, while a
    // start of 40 changes nothing.
    if (start > 0 && start >= buffer.size() / 2)
    {
        buffer.erase (0, start);
        start = 0;
    }

    const auto previous = buffer.size();
    buffer.resize (previous + 262144);
    const auto n = ::recv (socket, buffer.data() + previous, buffer.size() - previous, 0);
    // Cuts the buffer back to what arrived; otherwise the zeros added by the resize would be read
    // as data.
    buffer.resize (previous + (size_t) std::max<ssize_t> (0, n));
    return n > 0;
}

std::string LoopbackConnection::take (size_t count)
{
    auto taken = buffer.substr (start, count);
    start += count;
    return taken;
}

std::optional<std::string> LoopbackConnection::readLine (int timeoutMs)
{
    // One deadline covers the whole line, so data trickling in does not extend the wait. On
    // failure, the partial line stays in the buffer.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (const auto end = unread().find ("\r\n"); end != std::string_view::npos)
        {
            auto line = take (end);
            start += 2;
            return line;
        }
        if (! fill (remainingMs (deadline)))
            return std::nullopt;
    }
}

std::optional<std::string> LoopbackConnection::readBytes (size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (unread().size() < count)
        if (! fill (remainingMs (deadline)))
            return std::nullopt;

    return take (count);
}

std::optional<HttpResponse> LoopbackConnection::readResponseHead (int timeoutMs)
{
    const auto statusLine = readLine (timeoutMs);
    // "HTTP/1.1 200" is 12 characters, with the code at offset 9; checking the length first keeps
    // the read below inside the string.
    if (! statusLine || statusLine->rfind ("HTTP/1.", 0) != 0 || statusLine->size() < 12)
        return std::nullopt;

    HttpResponse response;
    response.status = std::atoi (statusLine->c_str() + 9);

    for (;;)
    {
        // Each line gets the full time-out anew, so the head as a whole may take longer than
        // timeoutMs.
        const auto line = readLine (timeoutMs);
        if (! line)
            return std::nullopt;
        if (line->empty())
            break;
        const auto colon = line->find (':');
        if (colon == std::string::npos)
            continue;
        auto value = line->substr (colon + 1);
        // A value of only spaces finds no other character, so the erase runs to the end and leaves
        // it empty.
        value.erase (0, value.find_first_not_of (' '));
        response.headers.emplace_back (line->substr (0, colon), value);
    }

    return response;
}

std::optional<std::string> LoopbackConnection::readChunk (int timeoutMs)
{
    // Nothing is taken from the buffer until the whole chunk is there, so a time-out loses nothing.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (const auto lineEnd = unread().find ("\r\n"); lineEnd != std::string_view::npos)
        {
            // Hexadecimal; parsing stops at the line end or at a chunk extension's semicolon. For
            // "5\r\nhello\r\n", lineEnd is 1 and the chunk is complete at 1 + 2 + 5 + 2 = 10
            // bytes.
            const auto size = std::strtoul (buffer.c_str() + start, nullptr, 16);
            if (unread().size() >= lineEnd + 2 + size + 2)
            {
                start += lineEnd + 2;
                auto data = take (size);
                start += 2;
                return data;
            }
        }

        if (! fill (remainingMs (deadline)))
            return std::nullopt;
    }
}

std::optional<HttpResponse> LoopbackConnection::readResponse (int timeoutMs)
{
    auto response = readResponseHead (timeoutMs);
    if (! response)
        return std::nullopt;

    // Chunked coding is checked before Content-Length, as HTTP gives it precedence. The empty
    // chunk marks the end of the body. With neither header the body stays empty and nothing more
    // is read.
    if (equalsIgnoringCase (response->header ("Transfer-Encoding"), "chunked"))
    {
        for (;;)
        {
            auto chunk = readChunk (timeoutMs);
            if (! chunk)
                return std::nullopt;
            if (chunk->empty())
                break;
            response->body += *chunk;
        }
        return response;
    }

    const auto length = response->header ("Content-Length");
    if (! length.empty())
    {
        auto body = readBytes ((size_t) std::stoull (length), timeoutMs);
        if (! body)
            return std::nullopt;
        response->body = std::move (*body);
    }

    return response;
}

std::optional<HttpResponse> LoopbackConnection::request (const std::string& rawRequest, int timeoutMs)
{
    if (! send (rawRequest))
        return std::nullopt;
    return readResponse (timeoutMs);
}

// Reads and discards what still arrives until the server closes or the connection fails. It
// bypasses the buffer, so no response should be read from this connection afterwards.
bool LoopbackConnection::waitForClose (int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (socket >= 0 && remainingMs (deadline) > 0)
    {
        pollfd descriptor { socket, POLLIN, 0 };
        if (::poll (&descriptor, 1, remainingMs (deadline)) <= 0)
            return false;
        char chunk[4096];
        const auto n = ::recv (socket, chunk, sizeof (chunk), 0);
        if (n <= 0)
            return true;
    }
    return false;
}

//==============================================================================
EventStreamReader::EventStreamReader (int port, const std::string& path,
                                      const std::vector<std::pair<std::string, std::string>>& headers)
    : connection (port)
{
    if (! connection.send (makeRawRequest ("GET", path, headers)))
        return;

    if (const auto head = connection.readResponseHead())
    {
        status = head->status;
        // Any other status leaves the reader closed, and next() then returns nothing without
        // waiting.
        open = head->status == 200;
    }
}

std::optional<StreamEvent> EventStreamReader::next (int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (open)
    {
        // Events and chunks need not line up: an event may span several chunks and a chunk may
        // hold several events. Complete blocks are therefore served from pending before more is
        // read.
        if (const auto end = pending.find ("\n\n"); end != std::string::npos)
        {
            const auto block = pending.substr (0, end);
            pending.erase (0, end + 2);

            StreamEvent event;
            size_t start = 0;
            while (start <= block.size())
            {
                // The last line has no newline left, so find() gives npos and the block's size is
                // used; start then passes the size and ends the loop.
                const auto lineEnd = std::min (block.find ('\n', start), block.size());
                const auto line = block.substr (start, lineEnd - start);
                if (line.rfind ("event: ", 0) == 0)
                    event.kind = line.substr (7);
                else if (line.rfind ("data: ", 0) == 0)
                    event.data += line.substr (6);
                start = lineEnd + 1;
            }

            // A block without an event line, such as a keep-alive comment, is skipped and the
            // search goes on.
            if (! event.kind.empty())
                return event;
            continue;
        }

        auto chunk = connection.readChunk (remainingMs (deadline));
        if (! chunk)
            return std::nullopt;
        // The empty chunk ends the stream for good, whereas a time-out above leaves open and
        // pending as they are, so next() can be called again.
        if (chunk->empty())
            open = false;
        pending += *chunk;
    }

    return std::nullopt;
}
}
