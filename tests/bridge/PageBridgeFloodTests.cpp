// The bridge against other local programs: floods of idle connections (of this user and of
// another), another user's connection with a stolen cookie, and a refused request whose body
// holds a second request.

#include "BridgeTestSupport.h"

#include "bridge/BridgeAcceptor.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vardel::test;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* python = "/usr/bin/python3";

/** Holds <count> idle connections to the port, opening a new one whenever one is closed. */
constexpr const char* floodScript = R"(
import selectors, socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
selector = selectors.DefaultSelector()
def connect():
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=2)
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ)
    except OSError:
        pass
for _ in range(count):
    connect()
print("ready", flush=True)
while True:
    for key, _ in selector.select(timeout=0.2):
        selector.unregister(key.fileobj)
        key.fileobj.close()
    while len(selector.get_map()) < count:
        connect()
)";

/** Sends one request and prints the answer's status line, or "closed" when none came. */
constexpr const char* requestScript = R"(
import socket, sys
try:
    # A connection closed at accept may be reset before the connect returns or the request is sent.
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
    s.sendall(sys.argv[2].encode())
    answer = s.recv(4096)
except ConnectionError:
    answer = b""
print(answer.split(b"\r\n")[0].decode() if answer else "closed", flush=True)
)";

long millisecondsSince (Clock::time_point start)
{
    return (long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

/** Why a program cannot be run as nobody here, or "" when it can. */
std::string whyNotAsNobody()
{
    if (::geteuid() != 0)
        return "needs root to run a program as another user";
    if (::access ("/usr/bin/setpriv", X_OK) != 0)
        return "needs setpriv";
    if (::access (python, X_OK) != 0)
        return "needs /usr/bin/python3";
    return {};
}

/** A Python script in a process of its own, as this user or (through setpriv) as nobody. */
class ScriptProcess
{
public:
    ScriptProcess (bool asNobody, const char* script, const juce::StringArray& arguments)
    {
        juce::StringArray command;
        if (asNobody)
            command.addArray ({ "/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--" });
        command.addArray ({ python, "-c", script });
        command.addArray (arguments);
        started = process.start (command, juce::ChildProcess::wantStdOut);
    }

    ~ScriptProcess()
    {
        if (process.isRunning())
            process.kill();
        process.waitForProcessToFinish (5000);
    }

    /** Its next line of output; "" when it ended first. Both scripts end their waits. */
    std::string readLine()
    {
        std::string line;
        char byte = 0;
        while (started && process.readProcessOutput (&byte, 1) == 1 && byte != '\n')
            line += byte;
        return line;
    }

    bool started = false;
    juce::ChildProcess process;
};

/** Connections of a user to the port, as the kernel's socket table holds them. */
int countConnectionsTo (int port, uid_t owner)
{
    int count = 0;
    std::ifstream table ("/proc/net/tcp");
    std::string line;
    std::getline (table, line);
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned uid = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid;
        if (state == "01" && uid == owner && std::stoul (remote.substr (remote.find (':') + 1), nullptr, 16) == (unsigned long) port)
            ++count;
    }
    return count;
}

/** One served page of the bridge, opened by its ticket as a page view would. */
class PageBridgeFlood : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flood's and the server's descriptors together pass the usual limit of 1024.
        rlimit limit {};
        ::getrlimit (RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < 8192)
        {
            limit.rlim_cur = std::min<rlim_t> (8192, limit.rlim_max);
            ::setrlimit (RLIMIT_NOFILE, &limit);
        }

        dist = root.getRoot().getChildFile ("dist");
        dist.createDirectory();
        dist.getChildFile ("index.html").replaceWithText ("<!doctype html><html><head><title>t</title></head><body>entry</body></html>");

        session = openPageSession (PageViewOptions()
                                       .withNativeIntegrationEnabled()
                                       .withResourceProvider ([folder = dist] (const juce::String& path) { return servePageResource (path, folder); }));
        ASSERT_NE (session.channel, nullptr);
    }

    void TearDown() override
    {
        if (session.channel != nullptr)
            session.channel->close();
        pumpMessagesUntil ([] { return false; }, 20);
    }

    /** Opens the page as its view does: a fresh ticket, the redirect that sets the cookie, then
        the page with it, each request sent a while after its connection opened (a browser
        connects ahead); the time it took, or -1 when a step went unanswered. */
    long openPageByTicket (int sendAfterMs) const
    {
        const auto start = Clock::now();
        const auto address = session.channel->createEntryAddress ("index.html").toStdString();
        const auto requestLater = [&] (LoopbackConnection& connection, const std::string& request)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (sendAfterMs));
            return connection.request (request, 5000);
        };

        LoopbackConnection entry (session.port);
        const auto granted = requestLater (entry, makeRawRequest ("GET", address.substr (address.find ("/v/")), { { "Host", session.host() } }));
        if (! granted || granted->status != 303)
            return -1;

        const auto cookie = granted->header ("Set-Cookie");
        LoopbackConnection page (session.port);
        const auto response = requestLater (page, makeRawRequest ("GET", granted->header ("Location"),
                                                                  { { "Host", session.host() }, { "Cookie", cookie.substr (0, cookie.find (';')) } }));
        if (! response || response->status != 200 || response->body.find ("entry") == std::string::npos)
            return -1;

        return millisecondsSince (start);
    }

    ScopedStudioRoot root;
    juce::File dist;
    PageSession session;
};
}

TEST_F (PageBridgeFlood, APageOpensWithinASecondWhileIdleConnectionsFloodTheBridge)
{
    constexpr int floodConnections = 1100;
    static_assert (floodConnections > (int) BridgeAcceptor::maximumWaitingConnections);

    if (::access (python, X_OK) != 0)
        GTEST_SKIP() << "needs /usr/bin/python3";

    struct Case { const char* name; bool asNobody; };
    for (const auto& c : { Case { "the same user", false }, Case { "another user", true } })
    {
        if (c.asNobody && ! whyNotAsNobody().empty())
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << whyNotAsNobody() << std::endl;
            continue;
        }

        ScriptProcess flood (c.asNobody, floodScript, { juce::String (session.port), juce::String (floodConnections) });
        ASSERT_TRUE (flood.started) << c.name;
        ASSERT_EQ (flood.readLine(), "ready") << c.name;

        const auto owner = c.asNobody ? ::getpwnam ("nobody")->pw_uid : ::geteuid();
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        // Another user's are closed at accept and come again: only some are open at a time, and
        // at some moments none, so the flood is looked for over a second.
        const auto floodSeen = [&]
        {
            for (int look = 0; look < 100; ++look, std::this_thread::sleep_for (std::chrono::milliseconds (10)))
                if (countConnectionsTo (session.port, owner) > (c.asNobody ? 0 : (int) BridgeAcceptor::maximumWaitingConnections))
                    return true;
            return false;
        };
        EXPECT_TRUE (floodSeen()) << c.name << ": the flood is on";

        for (int attempt = 0; attempt < 6; ++attempt)
        {
            const auto elapsedMs = openPageByTicket (attempt % 2 == 0 ? 0 : 100);
            EXPECT_GE (elapsedMs, 0) << c.name << ", attempt " << attempt << ": unanswered";
            EXPECT_LT (elapsedMs, 1000) << c.name << ", attempt " << attempt;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
        EXPECT_TRUE (flood.process.isRunning()) << c.name << ": the flood was still on";
    }
}

TEST_F (PageBridgeFlood, AnotherUsersConnectionIsClosedAtAcceptEvenWithTheCookie)
{
    if (const auto why = whyNotAsNobody(); ! why.empty())
        GTEST_SKIP() << why;

    const auto request = makeRawRequest ("GET", session.prefix() + "index.html", session.getHeaders());
    struct Case { const char* name; bool asNobody; std::string expected; };

    for (const auto& c : { Case { "this user", false, "HTTP/1.1 200 OK" }, Case { "nobody", true, "closed" } })
    {
        ScriptProcess client (c.asNobody, requestScript, { juce::String (session.port), juce::String (request) });
        ASSERT_TRUE (client.started) << c.name;
        EXPECT_EQ (client.readLine(), c.expected) << c.name;
    }
}

TEST_F (PageBridgeFlood, ARefusedPostGetsOneAnswerThoughItsBodyLooksLikeARequest)
{
    const auto second = makeRawRequest ("GET", session.prefix() + "index.html", session.getHeaders());
    auto withoutOrigin = session.postHeaders (second.size());
    withoutOrigin.erase (withoutOrigin.begin() + 1);   // a POST without Origin is refused
    auto strangerCookie = session.postHeaders (second.size());
    strangerCookie[2].second = "vb=" + std::string (session.secret.size(), 'a');

    struct Case { const char* name; std::string route; Headers headers; int status; };
    const Case cases[] = {
        { "no origin", "__bridge/call", withoutOrigin, 403 },
        { "a stranger's cookie", "__bridge/call", strangerCookie, 403 },
        { "a route that takes no body", "index.html", session.postHeaders (second.size()), 404 },
    };

    for (const auto& c : cases)
    {
        LoopbackConnection connection (session.port);
        ASSERT_TRUE (connection.send (makeRawRequest ("POST", session.prefix() + c.route, c.headers, second))) << c.name;

        const auto answer = connection.readResponse (5000);
        ASSERT_TRUE (answer.has_value()) << c.name;
        EXPECT_EQ (answer->status, c.status) << c.name;

        const auto more = connection.readResponse (1000);
        EXPECT_FALSE (more.has_value()) << c.name << ": a second answer, " << more->status;
        EXPECT_TRUE (connection.waitForClose (1000)) << c.name;
    }

    // The page itself is still served.
    const auto page = session.get ("index.html");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->status, 200);
}
