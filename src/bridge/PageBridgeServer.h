#pragma once

#include "bridge/BridgeChannel.h"

#include <map>
#include <memory>
#include <mutex>

/** The loopback HTTP server of the page bridge, one per process: it listens on 127.0.0.1 at a
    random port while any channel is open and serves each view's pages, page client, calls and
    event stream under /v/<view id>/.

    A request's line and headers are read by the acceptor (BridgeAcceptor) under a size cap and
    a deadline, holding no worker; a connection past either is closed, and one that finds every
    worker busy gets 503 at once. Every request is checked before its body is read (see
    checkBridgeRequest): a refused one gets 403 and its connection closes (its body is never
    read as another request), a chunked one 411.
    Calls are answered 202 once posted to the message thread (4xx when malformed, nested too
    deeply, unknown or already pending, 413 over 16 MiB); no worker waits for the message
    thread. Nothing here logs a request. */
class PageBridgeServer
{
public:
    static constexpr size_t maximumCallBytes = 16u << 20;
    static constexpr int keepAliveSeconds = 2;
    static constexpr size_t keepAliveRequests = 1000;
    /** Requests run at once; an event stream holds one for as long as its page is open. */
    static constexpr size_t maximumWorkers = 64;

    static PageBridgeServer& getInstance();
    ~PageBridgeServer();

    /** A channel for one view generation; starts the server for the first one. Null when the
        server cannot listen. Message thread. */
    std::shared_ptr<BridgeChannel> openChannel (const PageViewOptions& options);

    std::shared_ptr<BridgeChannel> findChannel (int viewId) const;
    size_t getOpenChannelCount() const;
    /** The port while running, else 0. */
    int getPort() const;
    bool isRunning() const;

    /** Stops at once (every stream ends), closing no channel; used at shut-down and by tests. */
    void stop();

private:
    struct Instance;

    PageBridgeServer() = default;
    void channelClosed (int viewId);
    void stopWhenIdle();

    mutable std::mutex lock;
    std::map<int, std::shared_ptr<BridgeChannel>> channels;
    std::shared_ptr<Instance> instance;
    int lastViewId = 0;
};
