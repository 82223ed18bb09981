/*
 * Runs an HTTP server on loopback whose routes can answer normally, late, in pieces, cut short or
 * not at all. One handler serves GET, POST, PUT and DELETE: it logs the request, finds the route
 * by method and path, calls its function and turns the returned Reply into an httplib response.
 * Requests run on the library's worker threads, so one mutex guards the routes, the log and the
 * stopping flag. The destructor sets that flag and wakes waiting replies, so shutdown need not
 * last as long as their delays.
 */
#include "support/FakeWebService.h"

#include "bridge/BridgeHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vardel::test
{
namespace
{
    bool sameName (const std::string& a, const std::string& b)
    {
        return juce::String (a).equalsIgnoreCase (juce::String (b));
    }
}

struct FakeWebService::Impl
{
    using Handler = std::function<Reply (const Received&)>;

    httplib::Server server;
    std::thread thread;

    mutable std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<Received> log;

    void handle (const httplib::Request& request, httplib::Response& response)
    {
        Received received;
        received.method = request.method;
        received.path = request.path;
        received.body = request.body;

        // The path comes without its query, so the raw text is cut from the target: "/a?x=1" gives
        // "x=1".
        const auto question = request.target.find ('?');
        if (question != std::string::npos)
            received.query = request.target.substr (question + 1);

        for (const auto& [name, value] : request.headers)
            received.headers.emplace_back (name, value);

        // Copied out under the lock and called after its release, so a route's function may itself
        // call route or received, and a slow one does not hold up other requests.
        Handler handler;
        {
            const std::lock_guard<std::mutex> guard (lock);
            log.push_back (received);

            if (auto found = routes.find ({ request.method, request.path }); found != routes.end())
                handler = found->second;
        }

        if (! handler)
        {
            response.status = 404;
            response.set_content (R"({"detail":"Not found."})", "application/json");
            return;
        }

        auto reply = handler (received);

        if (reply.silent || reply.delayMs > 0)
        {
            std::unique_lock<std::mutex> guard (lock);
            const auto wait = reply.silent ? std::chrono::milliseconds (120000) : std::chrono::milliseconds (reply.delayMs);
            // The mutex is released during the wait, so other requests go on. A silent reply ends
            // in 503 after two minutes or when the service stops; a delayed one gets 503 only when
            // the service stops first.
            stopped.wait_for (guard, wait, [this] { return stopping; });

            if (reply.silent || stopping)
            {
                response.status = 503;
                return;
            }
        }

        // A redirect takes precedence: the reply's status, headers and body are not used.
        if (! reply.redirectTo.empty())
        {
            response.set_redirect (reply.redirectTo, 302);
            return;
        }

        response.status = reply.status;

        for (const auto& [name, value] : reply.headers)
            response.set_header (name, value);

        // Shared with the content providers below, which httplib calls after this method has
        // returned and the local reply is gone.
        auto body = std::make_shared<std::string> (std::move (reply.body));

        // The first matching body mode wins, in the order generated, declared length, block delay,
        // cut, chunked, plain. A cut therefore has no effect on a generated body, while a block
        // delay honours it.
        if (reply.generatedBytes > 0)
        {
            static const std::string pattern (65536, 'v');
            const auto total = reply.generatedBytes;
            // One call sends at most one pattern: of 100000 bytes, the first sends 65536 and the
            // second the remaining 34464.
            const auto next = [total] (size_t offset) { return std::min (pattern.size(), total - offset); };

            if (reply.withoutLength)
                response.set_chunked_content_provider (reply.contentType, [next, total] (size_t offset, httplib::DataSink& sink)
                {
                    if (offset >= total)
                    {
                        sink.done();
                        return true;
                    }

                    return sink.write (pattern.data(), next (offset));
                });
            else
                response.set_content_provider (total, reply.contentType, [next] (size_t offset, size_t, httplib::DataSink& sink)
                {
                    return sink.write (pattern.data(), next (offset));
                });
        }
        else if (reply.declaredLength >= 0)
        {
            response.set_content_provider ((size_t) reply.declaredLength, reply.contentType,
                [body] (size_t offset, size_t, httplib::DataSink& sink)
                {
                    // Declaring 10 bytes for a body of 4 sends those 4; the next call, at offset
                    // 4, returns false, which makes httplib give up the transfer with 6 bytes
                    // still owed.
                    if (offset >= body->size())
                        return false;

                    return sink.write (body->data() + offset, body->size() - offset);
                });
        }
        else if (reply.blockDelayMs > 0)
        {
            const auto cut = reply.cutAfterBytes >= 0 ? (size_t) reply.cutAfterBytes : body->size();
            const auto delay = std::chrono::milliseconds (reply.blockDelayMs);
            response.set_content_provider (body->size(), reply.contentType,
                [this, body, cut, delay] (size_t offset, size_t length, httplib::DataSink& sink)
                {
                    {
                        std::unique_lock<std::mutex> guard (lock);
                        // Waits for the stop signal instead of sleeping, so the destructor can end
                        // a slow transfer at once. The wait comes before each block, the first
                        // included.
                        if (stopped.wait_for (guard, delay, [this] { return stopping; }))
                            return false;
                    }

                    if (offset >= cut)
                        return false;

                    // With a body of 100000 bytes cut at 70000, the first call sends 65536 bytes,
                    // the second 4464, and the third stops the transfer.
                    return sink.write (body->data() + offset, std::min ({ length, cut - offset, (size_t) 65536 }));
                });
        }
        else if (reply.cutAfterBytes >= 0)
        {
            const auto cut = (size_t) reply.cutAfterBytes;
            // The full body size is still announced, which lets the client notice that the
            // transfer was cut short.
            response.set_content_provider (body->size(), reply.contentType,
                [body, cut] (size_t offset, size_t, httplib::DataSink& sink)
                {
                    if (offset >= cut)
                        return false;

                    return sink.write (body->data() + offset, cut - offset);
                });
        }
        else if (reply.withoutLength)
        {
            response.set_chunked_content_provider (reply.contentType,
                [body] (size_t offset, httplib::DataSink& sink)
                {
                    // A body of 5000 bytes goes out as chunks of 4096 and 904; the third call
                    // marks the end with done, since no length tells the client where it is.
                    if (offset < body->size())
                        sink.write (body->data() + offset, std::min<size_t> (body->size() - offset, 4096));
                    else
                        sink.done();

                    return true;
                });
        }
        else
        {
            response.set_content (*body, reply.contentType);
        }
    }
};

FakeWebService::Reply FakeWebService::Reply::json (int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

std::optional<std::string> FakeWebService::Received::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (sameName (key, name))
            return value;

    return std::nullopt;
}

bool FakeWebService::Received::hasLine (const std::string& line) const
{
    for (const auto& [key, value] : headers)
        if (key + ": " + value == line)
            return true;

    return false;
}

namespace
{
    std::string decodedField (const std::string& text, const std::string& name)
    {
        httplib::Params params;
        // Query strings and form bodies share one syntax, so one parser serves both. A missing
        // field and an empty one both give an empty string.
        httplib::detail::parse_query_text (text, params);
        const auto found = params.find (name);
        return found != params.end() ? found->second : std::string();
    }
}

std::string FakeWebService::Received::queryParameter (const std::string& name) const
{
    return decodedField (query, name);
}

std::string FakeWebService::Received::formField (const std::string& name) const
{
    return decodedField (body, name);
}

FakeWebService::FakeWebService() : impl (std::make_unique<Impl>())
{
    // cpp-httplib's response writers make their statics on first use; the bridge's server makes
    // them once, before any worker here, so that parallel replies are ordered after it.
    { const BridgeHttpServer warmUp; }

    auto handler = [this] (const httplib::Request& request, httplib::Response& response) { impl->handle (request, response); };
    impl->server.Get (".*", handler);
    impl->server.Post (".*", handler);
    impl->server.Put (".*", handler);
    impl->server.Delete (".*", handler);

    // cpp-httplib's default SO_REUSEPORT lets a port 0 bind be given a port that another test's
    // server listens on, and the two then share its connections.
    impl->server.set_socket_options ([] (socket_t socket)
    {
        int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    });
    port = impl->server.bind_to_any_port ("127.0.0.1");
    impl->thread = std::thread ([this] { impl->server.listen_after_bind(); });
    // httplib's stop acts only on a running server, so a service destroyed right after
    // construction could otherwise hang at the join.
    while (! impl->server.is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

FakeWebService::~FakeWebService()
{
    {
        // Set under the mutex, so that a reply which has just seen the flag as false cannot miss
        // the notification.
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->stopping = true;
    }

    impl->stopped.notify_all();
    // Comes after the wake-up, because the listening thread ends only once its workers have
    // finished their replies.
    impl->server.stop();
    impl->thread.join();
}

juce::String FakeWebService::getOrigin() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void FakeWebService::route (const std::string& method, const std::string& path, Reply reply)
{
    route (method, path, [reply] (const Received&) { return reply; });
}

void FakeWebService::route (const std::string& method, const std::string& path, std::function<Reply (const Received&)> reply)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    // Replaces an earlier route for the same method and path. A request that has already copied
    // its handler still answers the old way.
    impl->routes[{ method, path }] = std::move (reply);
}

std::vector<FakeWebService::Received> FakeWebService::received() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->log;
}

std::vector<FakeWebService::Received> FakeWebService::receivedAt (const std::string& path) const
{
    std::vector<Received> matching;

    // Walks a copy of the log taken under the lock, so requests arriving meanwhile do not disturb
    // the loop.
    for (auto& r : received())
        if (r.path == path)
            matching.push_back (r);

    return matching;
}

void FakeWebService::clearReceived()
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->log.clear();
}

constants::DeploymentConfiguration FakeWebService::configuration (std::vector<std::pair<juce::String, juce::String>> variables) const
{
    // Added last, and the lookup below returns the first match, so a caller's own value for this
    // variable takes precedence.
    variables.emplace_back (constants::DeploymentConfiguration::allOriginsVariable, getOrigin());
    // The variables are captured by value, so the lookup does not refer back to this service.
    return constants::DeploymentConfiguration ([variables] (const juce::String& name)
    {
        for (const auto& [variable, value] : variables)
            if (variable == name)
                return value;

        return juce::String();
    });
}

juce::String closedLoopbackOrigin()
{
    // A port bound for the whole process and never listened on: a connection to it is refused, and no
    // other server of a parallel test can be given it, as it could be a port that was bound and closed.
    static const int port = []
    {
        const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks the system for a free one;
        // getsockname then writes the chosen port back.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length);
        return (int) ntohs (address.sin_port);
    }();
    return "http://127.0.0.1:" + juce::String (port);
}
}

namespace vardel::test
{
void serveText (FakeWebService& service, const std::string& path, std::string body, int status, std::string contentType)
{
    FakeWebService::Reply reply;
    reply.status = status;
    reply.body = std::move (body);
    reply.contentType = std::move (contentType);
    // Covers GET alone; other methods on the path keep their own routes or get 404.
    service.route ("GET", path, std::move (reply));
}
}
