/*
 * Answers GET requests over a real loopback socket from a map of documents that can change while
 * the server runs. The constructor binds a port and then listens on a thread of its own, which the
 * destructor stops and joins. Requests are handled on the HTTP library's threads, so one mutex
 * guards both the documents and the counts.
 */
#include "support/FakeHttpServer.h"

#include <httplib.h>

#include <thread>

namespace vardel::test
{
struct FakeHttpServer::Server
{
    httplib::Server http;
    std::thread thread;
};

FakeHttpServer::FakeHttpServer() : server (std::make_unique<Server>())
{
    server->http.Get (".*", [this] (const httplib::Request& request, httplib::Response& response)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Counted before the lookup, so paths answered with 404 count too.
        ++requests[request.path];

        if (const auto found = documents.find (request.path); found != documents.end())
        {
            response.status = found->second.status;
            response.set_content (found->second.body, found->second.contentType.c_str());
        }
        else
        {
            response.status = 404;
            response.set_content ("not found", "text/plain");
        }
    });

    port = server->http.bind_to_any_port ("127.0.0.1");
    server->thread = std::thread ([this] { server->http.listen_after_bind(); });

    // cpp-httplib 0.11 has no wait_until_ready: the socket accepts once bound, so only the
    // running flag is awaited.
    for (int i = 0; i < 500 && ! server->http.is_running(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

FakeHttpServer::~FakeHttpServer()
{
    // Makes listen_after_bind return; without it the join below would not end.
    server->http.stop();
    if (server->thread.joinable())
        server->thread.join();
}

void FakeHttpServer::serve (const std::string& path, const std::string& body, int status, const std::string& contentType)
{
    const std::lock_guard<std::mutex> guard (lock);
    documents[path] = { body, status, contentType };
}

juce::String FakeHttpServer::getOrigin() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

int FakeHttpServer::requestCount (const std::string& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = requests.find (path);
    // Uses find because operator[] would add an entry and cannot be called on a const map.
    return found != requests.end() ? found->second : 0;
}

int FakeHttpServer::totalRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    int total = 0;
    for (const auto& [path, count] : requests)
        total += count;
    return total;
}
}
