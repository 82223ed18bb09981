#pragma once

#include "bridge/BridgeAcceptor.h"

#include <httplib.h>

/** cpp-httplib's request handling over the connections the acceptor hands on: routes and
    handlers are the server's own, while listening, reading a request's head and waiting
    between requests are the acceptor's. The server never listens itself. */
class BridgeHttpServer : public httplib::Server
{
public:
    BridgeHttpServer();

    /** How long a worker waits on its connection for the next request's head before handing
        the connection back: a page's requests back to back stay on one worker. */
    static constexpr std::chrono::milliseconds nextHeadWait { 5 };

    /** Runs the connection's requests for as long as the next one's head comes whole within
        nextHeadWait; true when the connection stays open to wait for another, else it is
        closed. */
    bool serve (BridgeConnection& connection, size_t keepAliveRequests);

    /** The socket the acceptor listens on, or -1 once stopping: long responses (the event
        stream) end when the server stops. */
    void setListeningSocket (int socket);

    /** From a handler, of the request this thread runs: it showed its view's ticket or cookie,
        so its connection is one of a page's (BridgeConnection::trusted). */
    static void trustCurrentConnection();
    /** From a handler, of the request this thread runs: its connection ends once the answer is
        sent, before anything the request left unread (its body) is taken for another request. */
    static void closeCurrentConnectionAfterAnswer();

private:
    /** True once the next head is whole; false when the wait ended first or the connection
        was closed (past the cap, or by the peer). */
    bool waitForNextHead (BridgeConnection& connection);
};
