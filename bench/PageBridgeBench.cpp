// The page bridge against plain peers, with the JUCE message loop on a thread of its own:
// - a call's round trip (POST, 202, completion on the event stream) and an event's delivery,
//   p50 and p99, beside a bare cpp-httplib server that answers the POST in its own response;
// - a 1 MiB .js file (MB/s) and index.html (requests/s) over 4 keep-alive connections, beside
//   Debian's lighttpd serving the same folder.

#include "BenchSupport.h"
#include "bridge/BridgeReply.h"
#include "bridge/PageBridgeServer.h"
#include "support/LoopbackHttp.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
using namespace vardel::test;
using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

using vardel::bench::MessageLoopThread;

// Starts the message loop on first use. main calls this before the benchmarks, since opening the
// channel and sending events both need the loop.
MessageLoopThread& messageLoop()
{
    static MessageLoopThread loop;
    return loop;
}

// Both servers hand out this one folder, so the file benchmarks compare the same bytes. It is
// written on the first call and kept for the rest of the run.
juce::File pageFiles()
{
    static const juce::File folder = []
    {
        auto dist = makeTemporaryFolder ("bridge-bench-");
        std::string script (1u << 20, ' ');
        for (size_t i = 0; i < script.size(); i += 64)
            script.replace (i, 20, "console.log(\"x\");//");
        dist.getChildFile ("big.js").replaceWithData (script.data(), script.size());
        dist.getChildFile ("index.html").replaceWithText ("<!doctype html><html><head><meta charset=\"utf-8\"><title>Preset browser</title>"
                                                          "<link rel=\"stylesheet\" href=\"style.css\"><script type=\"module\" src=\"big.js\"></script>"
                                                          "</head><body><div id=\"root\"></div></body></html>");
        return dist;
    }();
    return folder;
}

/** A page of the bridge: its channel, its cookie and an open event stream. */
struct BridgePage
{
    std::shared_ptr<BridgeChannel> channel;
    int port = 0;
    // The prefix has the form "/v/<view id>/" and stands before each path requested from the
    // bridge. The secret is the cookie's bare value, without its "vb=" name.
    std::string prefix, secret;

    Headers getHeaders() const { return { { "Host", "127.0.0.1:" + std::to_string (port) }, { "Cookie", "vb=" + secret } }; }
};

// All bridge benchmarks share this page. A local static is initialised once even when several
// threads arrive together, which matters for the file benchmarks with their four threads.
BridgePage& bridgePage()
{
    static BridgePage page = []
    {
        BridgePage opened;
        const auto dist = pageFiles();
        // The channel is opened on the message thread and handed back here. The lambdas capture
        // the folder by value because the resource provider is still called long after this
        // function has returned.
        opened.channel = messageLoop().run ([dist]
        {
            return PageBridgeServer::getInstance().openChannel (
                PageViewOptions()
                    .withNativeIntegrationEnabled()
                    .withResourceProvider ([dist] (const juce::String& path) { return servePageResource (path, dist); })
                    .withNativeFunction ("echo", [] (const juce::Array<juce::var>& args, NativeCompletion done) { done (makeBridgeOk (args[0])); }));
        });
        opened.port = opened.channel->getPort();
        opened.prefix = "/v/" + std::to_string (opened.channel->getViewId()) + "/";

        const auto address = opened.channel->createEntryAddress ("page").toStdString();
        LoopbackConnection connection (opened.port);
        // Only the part of the address from "/v/" on goes into the request line; scheme and host
        // are cut off, and the Host header carries the latter. The answer sets the cookie that
        // later requests must send.
        const auto granted = connection.request (makeRawRequest ("GET", address.substr (address.find ("/v/")),
                                                                 { { "Host", "127.0.0.1:" + std::to_string (opened.port) } }));
        const auto cookie = granted ? granted->header ("Set-Cookie") : std::string();
        // Skips the three characters of "vb=" and stops before the first semicolon: "vb=abc;
        // Path=/" has it at index 6, so 6 - 3 = 3 characters are taken, "abc". With no semicolon
        // the rest of the string is taken.
        opened.secret = cookie.substr (3, cookie.find (';') - 3);
        return opened;
    }();
    return page;
}

// Sorts the caller's samples in place and reads them by rank, without interpolation. Ten samples
// give index 5 for p50 and index 9 for p99 (9.9 cut down). With no samples, no counters are
// written.
void reportPercentiles (benchmark::State& state, std::vector<double>& samples)
{
    if (samples.empty())
        return;
    std::sort (samples.begin(), samples.end());
    const auto at = [&] (double q) { return samples[std::min (samples.size() - 1, (size_t) (q * (double) samples.size()))]; };
    state.counters["p50_ms"] = at (0.5);
    state.counters["p99_ms"] = at (0.99);
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Keeps one connection alive, opening a new one when the server closes it. */
class KeepAliveClient
{
public:
    explicit KeepAliveClient (int portToUse) : port (portToUse) {}

    // Tries at most twice. A kept connection may have been closed by the server since the last
    // request; the first attempt then fails, and the second sends the same bytes over a new
    // connection. Two failures give nullopt.
    std::optional<HttpResponse> request (const std::string& raw)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (connection == nullptr)
                connection = std::make_unique<LoopbackConnection> (port);
            auto response = connection->request (raw, 10000);
            // An answer that announces "Connection: close" is still returned, but only after the
            // connection is dropped below, so that the next request opens a new one.
            if (response && response->header ("Connection") != "close")
                return response;
            connection.reset();
            if (response)
                return response;
        }
        return std::nullopt;
    }

private:
    const int port;
    std::unique_ptr<LoopbackConnection> connection;
};

//==============================================================================
void bridgeCallRoundTrip (benchmark::State& state)
{
    auto& page = bridgePage();
    // The stream is opened before the first call because the result of a call arrives there, while
    // the POST itself is answered only with a 202.
    EventStreamReader stream (page.port, page.prefix + "__bridge/events", page.getHeaders());
    KeepAliveClient client (page.port);
    auto headers = page.getHeaders();
    headers.emplace_back ("Origin", "http://127.0.0.1:" + std::to_string (page.port));
    headers.emplace_back ("Content-Type", "application/json");

    std::vector<double> samples;
    int id = 0;
    for (auto _ : state)
    {
        // Each call gets its own id, and the echo function returns its first argument, "preset".
        const auto body = R"({"id": )" + std::to_string (++id) + R"(, "name": "echo", "args": ["preset"]})";
        // The length is worked out per call because the body grows with the digits of the id. This
        // happens before the clock starts.
        auto withLength = headers;
        withLength.emplace_back ("Content-Length", std::to_string (body.size()));

        const auto start = Clock::now();
        const auto accepted = client.request (makeRawRequest ("POST", page.prefix + "__bridge/call", withLength, body));
        // One call is under way at a time, so the next event is taken as its completion without
        // comparing ids. The elapsed time thus covers both the 202 and the event.
        const auto completion = stream.next (10000);
        const auto elapsed = millisecondsSince (start);

        if (! accepted || accepted->status != 202 || ! completion)
        {
            state.SkipWithError ("a call went unanswered");
            break;
        }
        samples.push_back (elapsed);
        // Manual timing expects seconds: 2 ms is passed as 0.002.
        state.SetIterationTime (elapsed / 1000.0);
    }
    reportPercentiles (state, samples);
}

void bareServerCall (benchmark::State& state)
{
    httplib::Server server;
    // Turns off Nagle's algorithm, which could hold back small replies and distort the round trip.
    server.set_tcp_nodelay (true);
    server.Post ("/call", [] (const httplib::Request& request, httplib::Response& response)
    {
        juce::var call;
        // The peer also parses the call and builds its reply with makeBridgeOk, so the comparison
        // includes JSON work on this side too.
        juce::JSON::parse (juce::String::fromUTF8 (request.body.data(), (int) request.body.size()), call);
        response.set_content (juce::JSON::toString (makeBridgeOk (call["args"][0]), true).toStdString(), "application/json");
    });
    // Binding comes before the thread starts, so the port chosen by the system is already known
    // here.
    const auto port = server.bind_to_any_port ("127.0.0.1");
    std::thread listener ([&] { server.listen_after_bind(); });
    // Waits for the listener, so that the first sample does not include the server's start.
    while (! server.is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    KeepAliveClient client (port);
    std::vector<double> samples;
    int id = 0;
    for (auto _ : state)
    {
        const auto body = R"({"id": )" + std::to_string (++id) + R"(, "name": "echo", "args": ["preset"]})";
        const auto start = Clock::now();
        const auto answer = client.request (makeRawRequest ("POST", "/call", { { "Host", "127.0.0.1" }, { "Content-Type", "application/json" },
                                                                             { "Content-Length", std::to_string (body.size()) } }, body));
        const auto elapsed = millisecondsSince (start);
        if (! answer || answer->status != 200)
        {
            state.SkipWithError ("the bare server did not answer");
            break;
        }
        samples.push_back (elapsed);
        state.SetIterationTime (elapsed / 1000.0);
    }
    reportPercentiles (state, samples);

    // stop() makes listen_after_bind return, and only then can the join finish. A failed request
    // leaves the loop by break and also gets here; destroying a thread that is still joinable
    // would end the program.
    server.stop();
    listener.join();
}

void bridgeEventDelivery (benchmark::State& state)
{
    auto& page = bridgePage();
    EventStreamReader stream (page.port, page.prefix + "__bridge/events", page.getHeaders());
    // Waits until the channel sees the stream, so that the first event has a receiver.
    while (! page.channel->hasConnectedStream())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    std::vector<double> samples;
    for (auto _ : state)
    {
        // Written on the message thread and read on this one, hence atomic. It holds the clock's
        // raw tick count, which is turned back into a time point below.
        std::atomic<Clock::time_point::rep> sentAt { 0 };
        juce::MessageManager::callAsync ([&]
        {
            // Stamped on the message thread right before the dispatch, so the time callAsync
            // spends in the queue is not counted as delivery.
            sentAt = Clock::now().time_since_epoch().count();
            page.channel->dispatchEvent ("presetChanged", {});
        });

        const auto event = stream.next (10000);
        // Read before the checks, so that they do not add to the measured time.
        const auto received = Clock::now();
        if (! event)
        {
            state.SkipWithError ("an event did not arrive");
            break;
        }
        const auto elapsed = std::chrono::duration<double, std::milli> (received - Clock::time_point (Clock::duration (sentAt.load()))).count();
        samples.push_back (elapsed);
        state.SetIterationTime (elapsed / 1000.0);
    }
    reportPercentiles (state, samples);
}

//==============================================================================
/** Debian's lighttpd serving the page files on a free loopback port, while it lives. */
class Lighttpd
{
public:
    Lighttpd()
    {
        // The address is bound with port 0, which lets the system pick a free port. getsockname
        // reads the number back, and the socket is closed so that lighttpd can bind the same port.
        const int probe = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton (AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof (address);
        ::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
        // The socket address holds the port in network byte order.
        port = ntohs (address.sin_port);
        ::close (probe);

        folder = makeTemporaryFolder ("lighttpd-");
        const auto config = folder.getChildFile ("lighttpd.conf");
        config.replaceWithText ("server.document-root = \"" + pageFiles().getFullPathName() + "\"\n"
                                "server.bind = \"127.0.0.1\"\nserver.port = " + juce::String (port) + "\n"
                                "server.errorlog = \"" + folder.getChildFile ("error.log").getFullPathName() + "\"\n"
                                "server.max-keep-alive-requests = 1000\nserver.max-keep-alive-idle = 5\n"
                                "mimetype.assign = (\".js\" => \"text/javascript\", \".html\" => \"text/html\")\n");

        // -D keeps lighttpd in the foreground, so the child process is the server itself and
        // kill() in the destructor ends it. If it cannot be launched, port becomes 0, which
        // lighttpdFile takes as the sign to skip.
        if (! process.start (juce::StringArray { "/usr/sbin/lighttpd", "-D", "-f", config.getFullPathName() }, 0))
            port = 0;

        // Tries to connect up to 500 times with 10 ms between tries, so it waits roughly 5 s at
        // most and leaves as soon as a connection succeeds.
        for (int i = 0; i < 500 && port != 0 && ! LoopbackConnection (port).isConnected(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ~Lighttpd()
    {
        // The server is ended before its folder goes, since its configuration and error log are in
        // there.
        process.kill();
        folder.deleteRecursively();
    }

    int port = 0;

private:
    juce::File folder;
    juce::ChildProcess process;
};

// Started by the first lighttpd benchmark that runs. The four threads share one server, as the
// static is initialised only once.
Lighttpd& lighttpd()
{
    static Lighttpd server;
    return server;
}

// Each benchmark thread runs this with a client of its own, so Threads (4) means four connections.
// The request is built once, outside the loop.
void serveFiles (benchmark::State& state, int port, const std::string& path, const Headers& headers)
{
    KeepAliveClient client (port);
    const auto raw = makeRawRequest ("GET", path, headers);
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto response = client.request (raw);
        if (! response || response->status != 200)
        {
            state.SkipWithError ("a file request failed");
            break;
        }
        // Only bodies are counted, not headers, so the rate is that of the file data. The library
        // adds up the threads' figures.
        bytes += response->body.size();
    }
    state.SetBytesProcessed ((int64_t) bytes);
    state.SetItemsProcessed (state.iterations());
}

void bridgeFile (benchmark::State& state, const char* name)
{
    auto& page = bridgePage();
    serveFiles (state, page.port, page.prefix + name, page.getHeaders());
}

void lighttpdFile (benchmark::State& state, const char* name)
{
    if (lighttpd().port == 0)
    {
        state.SkipWithError ("lighttpd did not start");
        return;
    }
    serveFiles (state, lighttpd().port, std::string ("/") + name, { { "Host", "127.0.0.1" } });
}

void bridgeScript (benchmark::State& state)     { bridgeFile (state, "big.js"); }
void lighttpdScript (benchmark::State& state)   { lighttpdFile (state, "big.js"); }
void bridgeIndex (benchmark::State& state)      { bridgeFile (state, "index.html"); }
void lighttpdIndex (benchmark::State& state)    { lighttpdFile (state, "index.html"); }
}

// Manual time is needed because these loops report only the interval they measured themselves. The
// minimum of 2 s collects more samples for the p99.
BENCHMARK (bridgeCallRoundTrip)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (bareServerCall)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (bridgeEventDelivery)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
// Real time is used because most of the work happens outside the client's threads, where their CPU
// time would not show it.
BENCHMARK (bridgeScript)->Threads (4)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (lighttpdScript)->Threads (4)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (bridgeIndex)->Threads (4)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (lighttpdIndex)->Threads (4)->UseRealTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    vardel::test::TestEnvironment environment;
    messageLoop();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Closes the channel before main returns, while the static message loop still exists. If a
    // filter left out the bridge benchmarks, this call opens the page first.
    bridgePage().channel->close();
    return 0;
}
