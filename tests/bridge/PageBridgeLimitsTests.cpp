#include "BridgeTestSupport.h"

#include "bridge/BridgeAcceptor.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <tuple>

using namespace vardel::test;

namespace
{
using Clock = std::chrono::steady_clock;

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

long millisecondsSince (Clock::time_point start)
{
    return (long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

/** The largest VmRSS seen while it lives, sampled every few milliseconds. */
class ResidentPeak
{
public:
    ResidentPeak() : sampler ([this] { while (! done) { peak = std::max (peak.load(), residentKilobytes()); std::this_thread::sleep_for (std::chrono::milliseconds (2)); } }) {}
    ~ResidentPeak() { stop(); }

    long stop()
    {
        done = true;
        if (sampler.joinable())
            sampler.join();
        return std::max (peak.load(), residentKilobytes());
    }

private:
    std::atomic<bool> done { false };
    std::atomic<long> peak { 0 };
    std::thread sampler;
};

/** One page of the bridge spoken to over raw sockets, as a hostile local program would. */
class PageBridgeLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dist = root.getRoot().getChildFile ("dist");
        dist.createDirectory();
        dist.getChildFile ("index.html").replaceWithText ("<!doctype html><html><head><title>t</title></head><body>entry</body></html>");

        session = openPageSession (PageViewOptions()
                                       .withNativeIntegrationEnabled()
                                       .withResourceProvider ([folder = dist] (const juce::String& path) { return servePageResource (path, folder); })
                                       .withNativeFunction ("count", [] (const juce::Array<juce::var>& args, NativeCompletion done) { done (args.size()); }));
        ASSERT_NE (session.channel, nullptr);
    }

    void TearDown() override
    {
        if (session.channel != nullptr)
            session.channel->close();
        pumpMessagesUntil ([] { return false; }, 20);
    }

    /** A cookie-holding GET of the page whose request line and headers are exactly headBytes
        long (padding headers fill it up), or as short as it comes for 0. */
    std::string pageRequest (size_t headBytes = 0) const
    {
        auto request = makeRawRequest ("GET", session.prefix() + "index.html", session.getHeaders());
        for (int pad = 0; request.size() < headBytes; ++pad)
        {
            const std::string name = "X-Pad-" + std::to_string (pad) + ": ";
            const auto missing = headBytes - request.size();
            const auto value = std::min<size_t> (4000, missing > name.size() + 2 ? missing - name.size() - 2 : 1);
            request.insert (request.size() - 2, name + std::string (value, 'a') + "\r\n");
        }
        return request;
    }

    /** The status of the page request on a fresh connection; 0 when unanswered. */
    int pageStatus() const
    {
        const auto response = timedPageRequest().first;
        return response ? response->status : 0;
    }

    /** The page request on a fresh connection, with the time it took to answer. */
    std::pair<std::optional<HttpResponse>, long> timedPageRequest() const
    {
        const auto start = Clock::now();
        LoopbackConnection connection (session.port);
        auto response = connection.request (pageRequest(), 10000);
        return { std::move (response), millisecondsSince (start) };
    }

    std::string headStart() const
    {
        return "GET " + session.prefix() + "index.html HTTP/1.1\r\nHost: " + session.host() + "\r\n";
    }

    ScopedStudioRoot root;
    juce::File dist;
    PageSession session;
};
}

TEST_F (PageBridgeLimits, ARequestHeadIsServedUpToItsCapAndClosedPastIt)
{
    constexpr auto cap = BridgeAcceptor::maximumHeaderBytes;
    struct Case { const char* name; size_t headBytes; bool answered; };

    for (const auto& c : { Case { "a normal request", 0, true },
                           Case { "just under the cap", cap - 1, true },
                           Case { "at the cap", cap, true },
                           Case { "just over the cap", cap + 1, false } })
    {
        const auto request = pageRequest (c.headBytes);
        if (c.headBytes > 0)
        {
            ASSERT_EQ (request.size(), c.headBytes) << c.name;
        }

        LoopbackConnection connection (session.port);
        ASSERT_TRUE (connection.send (request)) << c.name;
        const auto response = connection.readResponse (5000);

        if (c.answered)
        {
            ASSERT_TRUE (response.has_value()) << c.name;
            EXPECT_EQ (response->status, 200) << c.name;
            EXPECT_NE (response->body.find ("entry"), std::string::npos) << c.name;
        }
        else
        {
            EXPECT_FALSE (response.has_value()) << c.name << ": answered " << response->status;
            EXPECT_TRUE (connection.waitForClose (1000)) << c.name;
        }
    }
}

TEST_F (PageBridgeLimits, HeaderBombsAreClosedWithoutHoldingTheirBytes)
{
    constexpr int bombs = 4;
    constexpr size_t bombBytes = 128u << 20;
    ASSERT_EQ (pageStatus(), 200);   // the server's own start-up is not counted
    const auto idle = residentKilobytes();

    std::atomic<int> closedEarly { 0 };
    ResidentPeak peak;
    {
        std::vector<std::thread> senders;
        for (int i = 0; i < bombs; ++i)
        {
            senders.emplace_back ([&]
            {
                LoopbackConnection connection (session.port);
                const std::string line (1u << 20, 'a');
                bool open = connection.send (headStart() + "Cookie: vb=" + session.secret + "\r\nX-Bomb: ");
                size_t sent = 0;
                while (open && sent < bombBytes)
                {
                    open = connection.send (line);
                    sent += line.size();
                }
                if (! open)
                    ++closedEarly;
            });
        }
        for (auto& sender : senders)
            sender.join();
    }
    const auto highest = peak.stop();

    EXPECT_EQ (closedEarly.load(), bombs);
    EXPECT_LT (highest - idle, 64 * 1024) << "kB above idle";
    EXPECT_EQ (pageStatus(), 200);
}

TEST_F (PageBridgeLimits, HostileConnectionsLeaveACookieRequestAnsweredAtOnce)
{
    const int workers = (int) PageBridgeServer::maximumWorkers;

    struct Case
    {
        const char* name;
        int connections;
        std::function<std::string()> head;   // what each hostile connection sends first
        std::string trickle;                 // sent once more by each after a second
        int expectedStatus;                  // of a cookie request made while they are open
    };

    const Case cases[] = {
        // Heads arriving a line at a time never reach a worker, and end at the header deadline.
        { "200 slow heads", 200, [this] { return headStart(); }, "X-Slow: 1\r\n", 200 },
        // Calls whose bodies never come hold every worker: the next connection is refused, not queued.
        { "every worker reading a body", workers,
          [this] { return makeRawRequest ("POST", session.prefix() + "__bridge/call", session.postHeaders (64)); }, "{", 503 },
    };

    for (const auto& c : cases)
    {
        std::vector<std::unique_ptr<LoopbackConnection>> hostile;
        for (int i = 0; i < c.connections; ++i)
        {
            hostile.push_back (std::make_unique<LoopbackConnection> (session.port));
            ASSERT_TRUE (hostile.back()->send (c.head())) << c.name;
        }
        const auto opened = Clock::now();

        std::this_thread::sleep_for (std::chrono::seconds (1));
        for (auto& connection : hostile)
            connection->send (c.trickle);

        // On a loaded machine the last hostile calls may reach their workers after the first
        // request: ask again (each answer must come at once) until the expected one arrives.
        auto [response, elapsedMs] = timedPageRequest();
        for (const auto asking = Clock::now();
             c.expectedStatus == 503 && response.has_value() && response->status != c.expectedStatus && elapsedMs < 1000
                 && std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - asking).count() < 5000;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            std::tie (response, elapsedMs) = timedPageRequest();
        }
        ASSERT_TRUE (response.has_value()) << c.name;
        EXPECT_EQ (response->status, c.expectedStatus) << c.name;
        EXPECT_LT (elapsedMs, 1000) << c.name;

        if (c.expectedStatus == 200)
        {
            const auto limit = (int) BridgeAcceptor::headerDeadline.count() + 1000 - (int) millisecondsSince (opened);
            int closed = 0;
            for (auto& connection : hostile)
                closed += connection->waitForClose (std::max (limit, 1)) ? 1 : 0;
            EXPECT_EQ (closed, c.connections) << c.name << ": closed by the header deadline";
        }

        hostile.clear();
        const auto answered = pumpMessagesUntil ([this] { return pageStatus() == 200; }, 5000);
        EXPECT_TRUE (answered) << c.name << ": served again once they are gone";
    }
}
