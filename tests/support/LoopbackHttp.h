#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardel::test
{
    struct HttpResponse
    {
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        /** The first value of a header (case-insensitive name), or "". */
        std::string header (const std::string& name) const;
        size_t headerCount (const std::string& name) const;
    };

    /** Builds a raw HTTP/1.1 request; headers are written exactly as given, in order. */
    std::string makeRawRequest (const std::string& method, const std::string& target,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& body = {});

    /** One connection to a loopback server, spoken to in raw bytes; kept alive between requests. */
    class LoopbackConnection
    {
    public:
        explicit LoopbackConnection (int port, const char* address = "127.0.0.1");
        ~LoopbackConnection();

        LoopbackConnection (const LoopbackConnection&) = delete;
        LoopbackConnection& operator= (const LoopbackConnection&) = delete;

        bool isConnected() const noexcept { return socket >= 0; }
        bool send (const std::string& bytes);

        /** Reads one response (Content-Length or chunked body); nothing on time-out or close. */
        std::optional<HttpResponse> readResponse (int timeoutMs = 5000);
        std::optional<HttpResponse> request (const std::string& rawRequest, int timeoutMs = 5000);

        /** Reads the status line and headers of a streamed (chunked) response. */
        std::optional<HttpResponse> readResponseHead (int timeoutMs = 5000);
        /** The next chunk of a chunked body after readResponseHead; nothing on time-out, "" at its end. */
        std::optional<std::string> readChunk (int timeoutMs = 5000);

        /** True when the server closed the connection within the time. */
        bool waitForClose (int timeoutMs = 5000);

    private:
        bool fill (int timeoutMs);
        std::optional<std::string> readLine (int timeoutMs);
        std::optional<std::string> readBytes (size_t count, int timeoutMs);

        /** Unread bytes are buffer[start..]; taking from the front only moves start. */
        std::string_view unread() const noexcept { return std::string_view (buffer).substr (start); }
        std::string take (size_t count);

        int socket = -1;
        std::string buffer;
        size_t start = 0;
    };

    /** A page's event stream read from the bridge: "event:" names and "data:" texts. */
    struct StreamEvent
    {
        std::string kind;
        std::string data;
    };

    class EventStreamReader
    {
    public:
        /** Opens GET <path> with the given headers; check isOpen(). */
        EventStreamReader (int port, const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers);

        bool isOpen() const noexcept { return open; }
        int getStatus() const noexcept { return status; }
        /** The next event (comments and retry lines skipped); nothing on time-out or end. */
        std::optional<StreamEvent> next (int timeoutMs = 5000);

    private:
        LoopbackConnection connection;
        std::string pending;
        bool open = false;
        int status = 0;
    };
}
