#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/** A connection of the bridge between two requests: its socket (non-blocking) and what was
    read from it that no request has used yet. */
struct BridgeConnection
{
    int socket = -1;
    std::string buffer;
    size_t start = 0;   // buffer[start..] is unread
    size_t requestsServed = 0;
    /** Set once a request on it showed its view's ticket or cookie: a full waiting set closes
        the connections that never did first. */
    bool trusted = false;
    /** Set by a request whose answer ends the connection (a refused one, whose body is unread). */
    bool closeAfterAnswer = false;

    std::string_view unread() const noexcept { return std::string_view (buffer).substr (start); }
    /** Drops the bytes already used. */
    void compact();
    /** True when the unread bytes begin with a whole request line and header block. */
    bool holdsCompleteHeader() const noexcept;

    enum class HeadState { incomplete, complete, refused };
    /** Reads what the socket has, without waiting, up to one byte past the head's cap;
        refused when the peer closed, the socket failed or the head is past the cap. */
    HeadState readHead();
    void close();
    /** Closes with a reset, leaving no time-wait entry behind: for connections the bridge
        turns away unheard. */
    void reset();
    /** Ends the answer already sent (FIN), drops what the peer sent that has arrived so far
        and closes: nothing after the answer is read as a request. */
    void finish();
};

/** The bridge's listening socket and the connections waiting for their next request. One
    thread polls them all, so no worker is held while a request's head arrives: each
    connection's request line and headers must come whole within maximumHeaderBytes and
    headerDeadline of their first byte (else the connection is closed), and an idle
    connection is closed after the keep-alive time. A complete head goes to the handler,
    which runs the request on a worker; when every worker is busy the connection is refused
    at once with 503 rather than queued.

    A connection from another user (its peer socket's owner in the kernel's socket table) is
    closed at accept. When maximumWaitingConnections wait, a new one closes the oldest that
    has not shown a ticket or cookie yet (BridgeConnection::trusted), so that a flood of idle
    connections cannot keep a page's own requests out. */
class BridgeAcceptor
{
public:
    static constexpr size_t maximumHeaderBytes = 16u << 10;
    static constexpr std::chrono::milliseconds headerDeadline { 3000 };
    static constexpr size_t maximumWaitingConnections = 1024;
    /** Connections accepted between two reads of the waiting ones: a whole listen backlog,
        so that one read of the kernel's socket tables (some milliseconds) serves a flood's. */
    static constexpr size_t maximumAcceptsPerRound = 4096;

    /** Takes a connection whose head is complete and runs it; false when no worker is free. */
    using Handler = std::function<bool (std::shared_ptr<BridgeConnection>)>;

    BridgeAcceptor (std::chrono::milliseconds keepAlive, Handler handler);
    ~BridgeAcceptor();

    /** Listens on 127.0.0.1 at a free port and starts polling; the port, or 0. */
    int start();
    int getListeningSocket() const noexcept { return listening; }

    /** Hands back a connection after a request to wait for its next one. Any thread; after
        stop() the connection is closed. */
    void resume (std::shared_ptr<BridgeConnection> connection);

    /** Closes the listening socket and every waiting connection. */
    void stop();

private:
    struct Waiting;

    void run();
    void wake();
    void take (std::vector<Waiting>& waiting, std::shared_ptr<BridgeConnection> connection);
    void acceptPending (std::vector<Waiting>& waiting, std::chrono::steady_clock::time_point& acceptResumesAt);
    void dispatch (std::shared_ptr<BridgeConnection> connection);

    const std::chrono::milliseconds keepAlive;
    const Handler handler;

    int listening = -1;
    int wakeEvent = -1;
    std::thread poller;

    std::mutex lock;
    std::vector<std::shared_ptr<BridgeConnection>> resumed;
    bool stopped = false;
};
