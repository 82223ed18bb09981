/*
 * Runs one HTTP server for all open channels and routes each request to the channel its path
 * names. openChannel builds the Instance when there is none: the acceptor hands a connection to
 * the worker queue, a worker serves it, and the pre-routing handler answers pages, scripts and
 * event streams itself, leaving calls and probe answers to the POST handler. The channel map, the
 * current instance and the last view id are shared under one mutex. stop takes the instance out
 * under that mutex but halts it after letting go, because workers need the same mutex to find
 * their channel.
 */
#include "bridge/PageBridgeServer.h"

#include "bridge/BridgeAcceptor.h"
#include "bridge/BridgeHttpServer.h"
#include "bridge/BridgeRequestGuard.h"
#include "bridge/GrowingTaskQueue.h"

#include <juce_events/juce_events.h>

#include <httplib.h>


namespace
{
    using HandlerResponse = httplib::Server::HandlerResponse;

    constexpr auto idleWorkerTime = std::chrono::seconds (30);
    constexpr auto streamWait = std::chrono::milliseconds (250);
    // Empty waits in a row before a ping goes out: 20 full waits of 250 ms make about 5 seconds of
    // silence.
    constexpr int streamWaitsPerPing = 20;

    // Sets a bare status, announces the end of the connection to the client in the header and to
    // the server by the call, and returns Handled so that routing stops here.
    HandlerResponse refuse (httplib::Response& response, int status)
    {
        response.status = status;
        response.set_header ("Connection", "close");
        BridgeHttpServer::closeCurrentConnectionAfterAnswer();
        return HandlerResponse::Handled;
    }

    /** A request with a body of any length, or of one unknown. */
    bool declaresBody (const httplib::Request& request)
    {
        // An absent header reads as an empty string, so a plain GET counts as having no body, and
        // so does a length of "0". Any other text, even "00", counts as a body, which costs no
        // more than the connection.
        const auto length = request.get_header_value ("Content-Length");
        return request.has_header ("Transfer-Encoding") || (! length.empty() && length != "0");
    }

    void setBody (httplib::Response& response, std::string body, const std::string& mimeType)
    {
        // httplib asks for the bytes after the handler has returned, possibly in several pieces,
        // so the lambda shares ownership of them for as long as the response keeps it.
        auto shared = std::make_shared<std::string> (std::move (body));
        // A provider with a length is sent as it is: no compression of page files on loopback.
        response.set_content_provider (shared->size(), mimeType,
                                       [shared] (size_t offset, size_t length, httplib::DataSink& sink)
                                       {
                                           // The piece is clipped to what is left: at offset 90 of
                                           // 100 bytes, a demand for 50 writes 10.
                                           return sink.write (shared->data() + offset, std::min (length, shared->size() - offset));
                                       });
    }

    // Percent-encodes a decoded path byte by byte for the Location header: a space becomes "%20",
    // and a literal percent sign becomes "%25", so that decoding gives the same path again.
    std::string encodePath (const std::string& path)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string encoded;
        for (const auto c : path)
        {
            // isalnum and the table index both need a value that is not negative. The byte 0xC3
            // would be negative as a signed char; here it gives the digits C and 3.
            const auto b = (unsigned char) c;
            if (std::isalnum (b) || std::strchr ("-._~/!$&'()*+,;=:@", b) != nullptr)
            {
                encoded += c;
            }
            else
            {
                encoded += '%';
                encoded += hex[b >> 4];
                encoded += hex[b & 15];
            }
        }
        return encoded;
    }

    /** The page client goes into every HTML document, first in its head, as the platform's
        native integration would put it there. */
    std::string withPageClient (std::string html, int viewId)
    {
        const auto tag = "<script src=\"/v/" + std::to_string (viewId) + "/__bridge/client.js\"></script>";

        // The lowercase copy has the same length as the original, so a position found in it fits
        // both, and "<HEAD>" is found as well.
        std::string lower (html.size(), ' ');
        std::transform (html.begin(), html.end(), lower.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });

        // In "<head><title>" the closing bracket is at 5, so the tag goes in at 6. Without a head
        // it goes after a leading doctype, which must stay first to keep the page out of quirks
        // mode, and with neither it goes to the very front.
        size_t at = 0;
        if (const auto head = lower.find ("<head"); head != std::string::npos && lower.find ('>', head) != std::string::npos)
            at = lower.find ('>', head) + 1;
        else if (lower.rfind ("<!doctype", 0) == 0 && lower.find ('>') != std::string::npos)
            at = lower.find ('>') + 1;

        html.insert (at, tag);
        return html;
    }

    BridgeRequest describe (const httplib::Request& request)
    {
        BridgeRequest described;
        described.method = request.method;
        described.path = request.path;
        // Repeated headers and repeated "t" parameters are all carried over, so the check can see
        // duplicates: "?t=a&t=b" gives two tickets.
        for (const auto& header : request.headers)
            described.headers.push_back (header);
        for (auto [it, end] = request.params.equal_range ("t"); it != end; ++it)
            described.tickets.push_back (it->second);
        return described;
    }
}

// All that belongs to one run of the server. Its handlers and queued jobs refer to it by raw
// pointer, so they must have ended before it is destroyed.
struct PageBridgeServer::Instance
{
    BridgeHttpServer server;
    GrowingTaskQueue workers { maximumWorkers, idleWorkerTime };
    std::unique_ptr<BridgeAcceptor> acceptor;
    int port = 0;
    std::atomic<bool> stopping { false };

    // Covers an instance whose acceptor failed to start. After stop it halts a second time, so the
    // steps in halt must bear repeating.
    ~Instance() { halt(); }

    /** No new connection, then the running requests to their end. */
    void halt()
    {
        // The acceptor stops first because it feeds the queue. The object itself stays, since a
        // job still running may call resume on it.
        if (acceptor != nullptr)
            acceptor->stop();
        server.setListeningSocket (-1);
        workers.shutdown();
    }
};

PageBridgeServer& PageBridgeServer::getInstance()
{
    static PageBridgeServer server;
    return server;
}

PageBridgeServer::~PageBridgeServer()
{
    stop();
}

// Builds a new instance without holding the lock, because handlers take it as soon as requests
// arrive. This relies on a single calling thread: two callers at once could each build an
// instance.
std::shared_ptr<BridgeChannel> PageBridgeServer::openChannel (const PageViewOptions& options)
{
    std::shared_ptr<Instance> running;
    {
        const std::lock_guard<std::mutex> guard (lock);
        running = instance;
    }

    if (running == nullptr)
    {
        running = std::make_shared<Instance>();
        auto& server = running->server;
        // A shared pointer captured by the instance's own handlers would form a cycle and keep the
        // instance alive for good.
        auto* raw = running.get();

        server.set_payload_max_length (maximumCallBytes);

        const auto answer = [this, raw] (const httplib::Request& request, httplib::Response& response)
        {
            // The port is read through raw at each request, because it is still 0 while this
            // lambda is being built.
            const auto decision = checkBridgeRequest (describe (request), raw->port,
                                                      [this] (int id) { return findChannel (id); });
            if (decision.verdict != BridgeGuardDecision::Verdict::refuse)
                BridgeHttpServer::trustCurrentConnection();

            switch (decision.verdict)
            {
                case BridgeGuardDecision::Verdict::refuse:         return refuse (response, 403);
                case BridgeGuardDecision::Verdict::lengthRequired: return refuse (response, 411);

                // A 303 makes the browser follow with a GET. The new address holds just the view
                // and the route, for instance "/v/3/preset-browser", with no query, and the cookie
                // travels in the same answer, which must not be cached.
                case BridgeGuardDecision::Verdict::grantAccess:
                    response.status = 303;
                    response.set_header ("Location", encodePath ("/v/" + std::to_string (decision.channel->getViewId()) + decision.route));
                    response.set_header ("Set-Cookie", decision.channel->makeCookieHeader());
                    response.set_header ("Cache-Control", "no-store");
                    return HandlerResponse::Handled;

                case BridgeGuardDecision::Verdict::pass:
                    break;
            }

            const auto& channel = decision.channel;
            const auto& route = decision.route;
            const bool bridged = channel->getOptions().isNativeIntegrationEnabled();

            if (request.method == "POST")
            {
                // Calls and probe answers are read by the handlers below, up to the payload limit.
                if (bridged && (route == "/__bridge/call" || route == "/__bridge/probe"))
                    return HandlerResponse::Unhandled;
                return refuse (response, 404);
            }

            // HEAD requests end here too.
            if (request.method != "GET")
                return refuse (response, 405);

            if (bridged && route == "/__bridge/client.js")
            {
                setBody (response, channel->getClientScript(), "text/javascript");
                response.set_header ("Cache-Control", "no-store");
                return HandlerResponse::Handled;
            }

            if (bridged && route == "/__bridge/index.js")
            {
                setBody (response, channel->getClientModule(), "text/javascript");
                response.set_header ("Cache-Control", "no-store");
                return HandlerResponse::Handled;
            }

            if (bridged && route == "/__bridge/events")
            {
                // This attach is matched by the detach in the last lambda below, which httplib
                // calls when it lets go of the response, whether the stream ended well or not.
                const auto stream = channel->attachStream();
                response.set_header ("Cache-Control", "no-store");
                // httplib calls the provider again and again until it reports the end or fails, so
                // each pass sends at most one batch. The count of idle waits lives in the lambda
                // to last from one pass to the next.
                response.set_chunked_content_provider (
                    "text/event-stream",
                    [channel, stream, raw, idleWaits = 0] (size_t offset, httplib::DataSink& sink) mutable
                    {
                        static constexpr char prelude[] = "retry: 1000\n\n";
                        // The offset counts the bytes sent so far, so the prelude goes out on the
                        // first pass. It tells the page's EventSource to reconnect after 1000 ms;
                        // the size leaves out the terminating zero.
                        if (offset == 0 && ! sink.write (prelude, sizeof (prelude) - 1))
                            return false;

                        auto frames = channel->waitForFrames (stream, streamWait, raw->stopping);
                        if (frames.ended)
                        {
                            // done writes the closing chunk, and returning true marks this as an
                            // orderly end rather than a failure.
                            sink.done();
                            return true;
                        }

                        if (frames.text.empty())
                        {
                            // Returning true with nothing written asks for another pass. The 20th
                            // empty wait in a row falls through to the ping, and if that write
                            // fails, the false returned below ends the stream.
                            if (++idleWaits < streamWaitsPerPing)
                                return true;
                            frames.text = ": ping\n\n";   // finds a page that went away
                        }

                        idleWaits = 0;
                        return sink.write (frames.text.data(), frames.text.size());
                    },
                    [channel, stream] (bool) { channel->detachStream (stream); });
                return HandlerResponse::Handled;
            }

            // Keeps the bridge's own prefix away from the resource provider: unknown names, a GET
            // of call or probe, and all bridge routes of a view without native integration end
            // here.
            if (route.rfind ("/__bridge/", 0) == 0 || holdsForbiddenPathByte (route))
                return refuse (response, 404);

            const auto& provider = channel->getOptions().getResourceProvider();
            // A view without a provider gets an empty resource, which becomes the 404 below.
            auto resource = provider ? provider (juce::String::fromUTF8 (route.data(), (int) route.size())) : PageResource();
            if (resource.isEmpty())
            {
                response.status = 404;
                return HandlerResponse::Handled;
            }

            std::string body (reinterpret_cast<const char*> (resource.data.data()), resource.data.size());
            // The type must match exactly; one with a charset added, such as "text/html;
            // charset=utf-8", gets no page client.
            if (bridged && resource.mimeType == "text/html")
                body = withPageClient (std::move (body), channel->getViewId());
            setBody (response, std::move (body), resource.mimeType.toStdString());
            return HandlerResponse::Handled;
        };

        // A body no handler reads (a refused request's, or one a page route ignores) must not
        // be taken for the next request on the connection.
        server.set_pre_routing_handler ([answer] (const httplib::Request& request, httplib::Response& response)
        {
            const auto handled = answer (request, response);
            // An unhandled request keeps its connection, because the POST handler is going to read
            // the body.
            if (handled == HandlerResponse::Handled && declaresBody (request))
                BridgeHttpServer::closeCurrentConnectionAfterAnswer();
            return handled;
        });

        server.Post (R"(/v/\d+/__bridge/(call|probe))", [this] (const httplib::Request& request, httplib::Response& response)
        {
            std::string route;
            // Looked up afresh, since the channel may have closed after the check that ran before
            // the body was read.
            const auto channel = findChannel (parseBridgeViewPath (request.path, route));
            if (channel == nullptr)
            {
                refuse (response, 403);
                return;
            }

            if (route == "/__bridge/probe")
            {
                response.status = channel->acceptProbeAnswer (request.body) ? 204 : 400;
                return;
            }

            switch (channel->acceptCall (request.body))
            {
                case BridgeChannel::CallAcceptance::accepted:        response.status = 202; break;
                case BridgeChannel::CallAcceptance::malformed:       response.status = 400; break;
                case BridgeChannel::CallAcceptance::unknownFunction: response.status = 404; break;
                case BridgeChannel::CallAcceptance::alreadyPending:  response.status = 409; break;
                case BridgeChannel::CallAcceptance::closed:          refuse (response, 403); break;
            }
        });

        // Heads are read by the acceptor; a worker runs a request only once its head is whole.
        running->acceptor = std::make_unique<BridgeAcceptor> (std::chrono::seconds (keepAliveSeconds),
                                                              [raw] (std::shared_ptr<BridgeConnection> connection)
        {
            // The result tells the acceptor whether the queue took the job. The job shares
            // ownership of the connection, which keeps it alive while it waits for a worker.
            return raw->workers.tryEnqueue ([raw, connection]
            {
                // A connection that can carry on goes back to the acceptor, so that no worker is
                // held while the client is silent.
                if (raw->server.serve (*connection, keepAliveRequests))
                    raw->acceptor->resume (connection);
            });
        });

        // Started after the handlers are in place, because connections can arrive as soon as the
        // port is open.
        running->port = running->acceptor->start();
        // Returning drops the only reference to the new instance. The member is still null and no
        // channel was added, so the next call tries again from the start.
        if (running->port <= 0)
            return nullptr;
        server.setListeningSocket (running->acceptor->getListeningSocket());

        const std::lock_guard<std::mutex> guard (lock);
        instance = running;
    }

    const std::lock_guard<std::mutex> guard (lock);
    // stop does not reset the ids, so they go on rising over a restart and an old view's address
    // never names a newer view.
    auto channel = std::make_shared<BridgeChannel> (++lastViewId, running->port, options);
    channel->onClosed = [this] (int viewId) { channelClosed (viewId); };
    channels[channel->getViewId()] = channel;
    return channel;
}

// The shared pointer lets a worker finish with a channel that is erased from the map in the
// meantime.
std::shared_ptr<BridgeChannel> PageBridgeServer::findChannel (int viewId) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = channels.find (viewId);
    return found != channels.end() ? found->second : nullptr;
}

size_t PageBridgeServer::getOpenChannelCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return channels.size();
}

int PageBridgeServer::getPort() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return instance != nullptr ? instance->port : 0;
}

bool PageBridgeServer::isRunning() const
{
    return getPort() != 0;
}

void PageBridgeServer::channelClosed (int viewId)
{
    bool idle = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        channels.erase (viewId);
        idle = channels.empty();
    }

    // Called after the lock is released, because it may go straight to stop, which takes the same
    // non-recursive mutex.
    if (idle)
        stopWhenIdle();
}

void PageBridgeServer::stopWhenIdle()
{
    // A view being replaced closes its channel just before the next one opens: stop only if
    // the server is still idle once the current message is done.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::callAsync ([this] { if (getOpenChannelCount() == 0) stop(); }))
        return;

    // Reached when there is no message manager or the message could not be posted, so that no
    // later check would come.
    stop();
}

void PageBridgeServer::stop()
{
    std::shared_ptr<Instance> stopping;
    std::vector<std::shared_ptr<BridgeChannel>> open;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The move leaves the member null: a second stop returns early, and the next openChannel
        // builds a new instance. The channels stay in the map and are only copied, to be woken
        // outside the lock.
        stopping = std::move (instance);
        for (const auto& entry : channels)
            open.push_back (entry.second);
    }

    if (stopping == nullptr)
        return;

    // Set before the streams are woken, so that a wait that wakes up finds the flag already set.
    stopping->stopping = true;
    for (const auto& channel : open)
        channel->wakeStreams();

    // Must run without the lock: it waits for the workers, and one of them may be waiting for the
    // lock in findChannel.
    stopping->halt();
}
