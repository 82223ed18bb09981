/*
 * Sends raw HTTP requests over loopback connections to a running page bridge and checks what it
 * serves, what it refuses and what reaches native code. The fixture opens two sessions on the same
 * options, so one can stand in as a stranger to the other. An accepted call is answered at once
 * with 202, runs later from a posted message and returns its value as an event on the session's
 * stream, so tests pump messages before they look at effects. The last test needs no session and
 * checks the text and path byte checks directly.
 */
#include "BridgeTestSupport.h"

#include "bridge/BridgeChannel.h"
#include "bridge/BridgeRequestGuard.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vardel::test;

namespace
{
// Shared state is nativeCalls, held and the two sessions. Closing the channels, running what they
// posted and searching the logs for secrets all happen in TearDown, so a test need only close
// sessions it opened itself.
class PageBridgeGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the sessions open, so reports from opening them are captured too; the
        // sink it replaces is kept for TearDown to put back.
        previousSink = ErrorReportSink::install (reports);

        dist = root.getRoot().getChildFile ("dist");
        dist.createDirectory();
        dist.getChildFile ("index.html").replaceWithText ("<!doctype html><html><head><title>t</title></head><body>entry</body></html>");
        dist.getChildFile ("app.js").replaceWithText ("console.log('app');");
        // Lies beside dist, not in it, so the route "../passwd" names a file that exists. A 404
        // for it therefore shows a refusal, not a missing file.
        root.getRoot().getChildFile ("passwd").replaceWithText ("root:x:0:0");

        // The three functions differ in how they answer: count wraps its result in an ok reply,
        // size gives a bare number, hold gives nothing until a test runs the kept completion.
        // Their order matters, since the client script test expects the names as registered.
        options = PageViewOptions()
                      .withNativeIntegrationEnabled()
                      .withResourceProvider ([folder = dist] (const juce::String& path) { return servePageResource (path, folder); })
                      .withNativeFunction ("count", [this] (const juce::Array<juce::var>& args, NativeCompletion done)
                                           {
                                               ++nativeCalls;
                                               // For the arguments [1, 2] the stream carries {"ok":
                                               // true, "data": 2} as the value.
                                               done (makeBridgeOk (args.size()));
                                           })
                      .withNativeFunction ("size", [this] (const juce::Array<juce::var>& args, NativeCompletion done)
                                           {
                                               ++nativeCalls;
                                               done (args[0].toString().length());
                                           })
                      .withNativeFunction ("hold", [this] (const juce::Array<juce::var>&, NativeCompletion done)
                                           {
                                               ++nativeCalls;
                                               // Keeping the completion leaves the call pending,
                                               // which is how the duplicate id test gets a second
                                               // request in while the first is unanswered.
                                               held.push_back (std::move (done));
                                           });

        // Both come from the same options, so they share page and functions but differ in secret
        // and path prefix. A cookie of one must fail on the other.
        a = openPageSession (options);
        b = openPageSession (options);
        for (const auto* session : { &a, &b })
        {
            // Copied now, so that TearDown can still search for these values whatever a test does
            // to the sessions.
            secrets.push_back (session->secret);
            tickets.push_back (session->ticket);
        }
    }

    void TearDown() override
    {
        // Drops completions that a test left unanswered while their channels are still open.
        held.clear();
        for (auto* session : { &a, &b })
            if (session->channel != nullptr)
                session->channel->close();

        // The condition is never true, so messages are pumped for the whole period and work posted
        // by closing gets its turn. The sink is restored after this, so reports made meanwhile are
        // still searched below.
        pumpMessagesUntil ([] { return false; }, 20);
        ErrorReportSink::install (previousSink);

        // No secret or ticket of this test in anything logged or reported.
        juce::StringArray written = logger.getLines();
        for (const auto& report : reports->getReports())
            written.add (report.logger + " " + report.message);
        for (const auto& line : written)
            for (const auto* hidden : { &secrets, &tickets })
                for (const auto& text : *hidden)
                    EXPECT_FALSE (line.contains (juce::String (text))) << line;
    }

    /** Runs posted messages for a while; true when nothing reached the message thread. */
    bool nothingReachedTheMessageThread()
    {
        // Pumping comes first so that a call let through by mistake gets to run and raise
        // nativeCalls. The counter is not reset, so a test must ask this before it makes a call
        // that is meant to succeed.
        pumpMessagesUntil ([] { return false; }, 50);
        return nativeCalls == 0 && a.channel->getPostedMessageCount() == 0 && b.channel->getPostedMessageCount() == 0;
    }

    CapturingLogger logger;
    std::shared_ptr<LocalErrorReportSink> reports = std::make_shared<LocalErrorReportSink>();
    std::shared_ptr<ErrorReportSink> previousSink;
    ScopedStudioRoot root;
    juce::File dist;
    PageViewOptions options;
    PageSession a, b;
    // Runs of all three native functions, over both sessions together.
    int nativeCalls = 0;
    // Completions taken by hold, oldest first.
    std::vector<NativeCompletion> held;
    // Texts that must not show up in logs or reports. A test that opens another session adds its
    // secret here, or TearDown will not look for it.
    std::vector<std::string> secrets, tickets;
};

std::string repeat (char c, size_t n)
{
    // Parentheses are needed: in braces the two values would be taken as a list of characters, not
    // as a count and a character.
    return std::string (n, c);
}
}

// The POST rows with a body carry a well-formed call to count, so one that slipped past the guard
// would show in nativeCalls as well as in its status.
TEST_F (PageBridgeGuard, RefusesEveryRequestWithoutTheExactSecretHostAndOrigin)
{
    const auto host = a.host(), origin = a.origin(), cookie = "vb=" + a.secret;
    const auto page = a.prefix();
    const std::string call = R"({"id": 1, "name": "count", "args": []})";
    const auto length = std::to_string (call.size());

    struct Case { const char* what; std::string request; int status; };
    // The secret is 64 characters long, so "wrong cookie" has the right length and the wrong text,
    // while the cut and longer ones have 63 and 65 and catch a comparison that stops at the
    // shorter text. The two 411 rows have the right host, origin and cookie, so they get past
    // those checks and fail on the length alone.
    const Case cases[] = {
        { "no cookie", makeRawRequest ("GET", page, { { "Host", host } }), 403 },
        { "wrong cookie", makeRawRequest ("GET", page, { { "Host", host }, { "Cookie", "vb=" + repeat ('0', 64) } }), 403 },
        { "cut secret", makeRawRequest ("GET", page, { { "Host", host }, { "Cookie", cookie.substr (0, cookie.size() - 1) } }), 403 },
        { "longer secret", makeRawRequest ("GET", page, { { "Host", host }, { "Cookie", cookie + "0" } }), 403 },
        { "another channel's cookie", makeRawRequest ("GET", page, { { "Host", host }, { "Cookie", "vb=" + b.secret } }), 403 },
        { "its cookie on another view", makeRawRequest ("GET", b.prefix(), { { "Host", host }, { "Cookie", cookie } }), 403 },
        { "secret under another name", makeRawRequest ("GET", page, { { "Host", host }, { "Cookie", "xvb=" + a.secret } }), 403 },
        { "spent ticket", makeRawRequest ("GET", a.entryPath, { { "Host", host } }), 403 },
        { "spent ticket with the cookie", makeRawRequest ("GET", a.entryPath, { { "Host", host }, { "Cookie", cookie } }), 403 },
        { "Host evil.example", makeRawRequest ("GET", page, { { "Host", "evil.example" }, { "Cookie", cookie } }), 403 },
        { "Host localhost", makeRawRequest ("GET", page, { { "Host", "localhost:" + std::to_string (a.port) }, { "Cookie", cookie } }), 403 },
        { "Host absent", makeRawRequest ("GET", page, { { "Cookie", cookie } }), 403 },
        { "Host doubled", makeRawRequest ("GET", page, { { "Host", host }, { "Host", host }, { "Cookie", cookie } }), 403 },
        { "Origin evil.example", makeRawRequest ("GET", page, { { "Host", host }, { "Origin", "http://evil.example" }, { "Cookie", cookie } }), 403 },
        { "Origin null", makeRawRequest ("GET", page, { { "Host", host }, { "Origin", "null" }, { "Cookie", cookie } }), 403 },
        { "Origin on another port", makeRawRequest ("GET", page, { { "Host", host }, { "Origin", "http://127.0.0.1:" + std::to_string (a.port + 1) }, { "Cookie", cookie } }), 403 },
        { "POST without Origin", makeRawRequest ("POST", page + "__bridge/call", { { "Host", host }, { "Cookie", cookie }, { "Content-Length", length } }, call), 403 },
        { "POST from evil.example", makeRawRequest ("POST", page + "__bridge/call", { { "Host", host }, { "Origin", "http://evil.example" }, { "Cookie", cookie }, { "Content-Length", length } }, call), 403 },
        { "POST without cookie", makeRawRequest ("POST", page + "__bridge/call", { { "Host", host }, { "Origin", origin }, { "Content-Length", length } }, call), 403 },
        { "stream without cookie", makeRawRequest ("GET", page + "__bridge/events", { { "Host", host } }), 403 },
        { "unknown view", makeRawRequest ("GET", "/v/99999/", { { "Host", host }, { "Cookie", cookie } }), 403 },
        { "outside the views", makeRawRequest ("GET", "/index.html", { { "Host", host }, { "Cookie", cookie } }), 403 },
        { "chunked POST", makeRawRequest ("POST", page + "__bridge/call", { { "Host", host }, { "Origin", origin }, { "Cookie", cookie }, { "Transfer-Encoding", "chunked" } },
                                          std::to_string (call.size()) + "\r\n" + call + "\r\n0\r\n\r\n"), 411 },
        { "POST without length", makeRawRequest ("POST", page + "__bridge/call", { { "Host", host }, { "Origin", origin }, { "Cookie", cookie } }), 411 },
    };

    for (const auto& c : cases)
    {
        // A new connection for each case, because a refusal is answered with "Connection: close".
        LoopbackConnection connection (a.port);
        const auto response = connection.request (c.request);
        ASSERT_TRUE (response.has_value()) << c.what;
        EXPECT_EQ (response->status, c.status) << c.what;
        EXPECT_EQ (response->header ("Connection"), "close") << c.what;
        EXPECT_TRUE (response->body.empty()) << c.what;
    }

    EXPECT_TRUE (nothingReachedTheMessageThread());
}

TEST_F (PageBridgeGuard, ServesNothingOutsideThePageFiles)
{
    // Besides plain "..", the routes hide it behind percent escapes: %2e is a dot, %5c a
    // backslash, %00 a zero byte. The last three are not valid UTF-8 once decoded; %c0%af is an
    // overlong spelling of a slash.
    for (const auto* route : { "../../etc/passwd", "../passwd", "%2e%2e%2fpasswd", "%2e%2e/%2e%2e/etc/passwd",
                               "..%5cpasswd", "..%5c..%5cetc%5cpasswd", "index.html%00.js", "%00", "app.js%00",
                               "assets//app.js", "__bridge/secret", "%ff.js", "%c0%afpasswd", "%ed%a0%80.js" })
    {
        const auto response = a.get (route);
        ASSERT_TRUE (response.has_value()) << route;
        EXPECT_EQ (response->status, 404) << route;
        EXPECT_TRUE (response->body.empty()) << route;
    }

    EXPECT_TRUE (nothingReachedTheMessageThread());
}

TEST_F (PageBridgeGuard, ATicketOpensThePageOnceWithAPathScopedCookie)
{
    const auto address = a.channel->createEntryAddress ("preset-browser").toStdString();
    // Cuts the scheme, host and port off the address, as a request line takes just the path from
    // "/v/" on.
    const auto path = address.substr (address.find ("/v/"));
    const std::string expectedLocation = a.prefix() + "preset-browser";

    LoopbackConnection connection (a.port);
    const auto granted = connection.request (makeRawRequest ("GET", path, { { "Host", a.host() } }));
    ASSERT_TRUE (granted.has_value());
    EXPECT_EQ (granted->status, 303);
    // The redirect leads to the plain page path, so the ticket does not stay in the address the
    // view ends up on.
    EXPECT_EQ (granted->header ("Location"), expectedLocation);
    // Path limits the cookie to this view's prefix, so a browser does not send it to the other
    // views on the same port, and HttpOnly keeps it from page scripts.
    EXPECT_EQ (granted->header ("Set-Cookie"), "vb=" + a.secret + "; Path=" + a.prefix() + "; HttpOnly; SameSite=Strict");
    EXPECT_EQ (a.secret.size(), 64u);
    EXPECT_NE (a.secret, b.secret);

    // Sent on the same connection, which the 303 leaves open, so the refusal is due to the used
    // ticket and not to a new connection.
    const auto again = connection.request (makeRawRequest ("GET", path, { { "Host", a.host() } }));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->status, 403);

    // The address's ticket made earlier stopped working when the new one was made.
    const auto older = a.channel->createEntryAddress ("x").toStdString();
    // Called for its effect alone: making this ticket is what ends the older one.
    a.channel->createEntryAddress ("y");
    LoopbackConnection other (a.port);
    const auto stale = other.request (makeRawRequest ("GET", older.substr (older.find ("/v/")), { { "Host", a.host() } }));
    ASSERT_TRUE (stale.has_value());
    EXPECT_EQ (stale->status, 403);
}

TEST_F (PageBridgeGuard, BodiesNestedTooDeeplyGetTheMalformedReplyAndNothingElse)
{
    // The brackets balance, so the text is well-formed JSON and its depth of 100000 is the one
    // reason to refuse it.
    const auto nested = repeat ('[', 100000) + repeat (']', 100000);
    for (const auto& [route, body] : { std::pair { "__bridge/call", R"({"id": 1, "name": "count", "args": )" + nested + "}" },
                                       std::pair { "__bridge/probe", R"({"seq": 1, "ok": )" + nested + "}" } })
    {
        const auto response = a.post (route, body);
        ASSERT_TRUE (response.has_value()) << route;
        EXPECT_EQ (response->status, 400) << route;
        EXPECT_EQ (response->body, "") << route;
    }

    EXPECT_TRUE (nothingReachedTheMessageThread());
    // Shows that the refused bodies did the channel no harm and that shallow nesting is still
    // taken. It must follow the check above, as this call does reach native code.
    const auto after = a.call ("2", "count", "[[1], [2]]");
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (after->status, 202);
}

TEST_F (PageBridgeGuard, PagesCarryTheClientWithTheRegistryInOrder)
{
    // No file has this name; a page route like it is answered with index.html.
    const auto page = a.get ("preset-browser");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->status, 200);
    EXPECT_EQ (page->header ("Content-Type"), "text/html");
    // The client script goes in right after the head tag, ahead of the page's own content, so it
    // is loaded before scripts of the page that rely on it.
    EXPECT_EQ (page->body, "<!doctype html><html><head><script src=\"" + a.prefix() + "__bridge/client.js\"></script><title>t</title></head><body>entry</body></html>");

    const auto script = a.get ("__bridge/client.js");
    ASSERT_TRUE (script.has_value());
    EXPECT_EQ (script->status, 200);
    EXPECT_EQ (script->header ("Content-Type"), "text/javascript");
    EXPECT_NE (script->body.find (R"({"base": ")" + a.prefix() + R"(", "functions": ["count", "size", "hold"], "platform": "linux"})"), std::string::npos);

    const auto module = a.get ("__bridge/index.js");
    ASSERT_TRUE (module.has_value());
    EXPECT_NE (module->body.find ("export function getNativeFunction"), std::string::npos);

    const auto app = a.get ("app.js");
    ASSERT_TRUE (app.has_value());
    EXPECT_EQ (app->body, "console.log('app');");
    EXPECT_TRUE (app->header ("Content-Encoding").empty());
}

TEST_F (PageBridgeGuard, CallsAreTakenWithinTheLimitAndCompleteOnTheStream)
{
    auto stream = a.openStream();
    ASSERT_TRUE (stream->isOpen());

    // 7 MB of argument is taken, 17 MB refused before the call is read.
    const auto large = a.call ("7", "size", "[\"" + repeat ('x', 7u << 20) + "\"]");
    ASSERT_TRUE (large.has_value());
    EXPECT_EQ (large->status, 202);

    const auto tooLarge = a.call ("17", "size", "[\"" + repeat ('x', 17u << 20) + "\"]");
    ASSERT_TRUE (tooLarge.has_value());
    EXPECT_EQ (tooLarge->status, 413);

    struct Refusal { std::string body; int status; };
    for (const auto& r : { Refusal { "not json", 400 }, Refusal { R"({"id": 2, "name": "count"})", 400 },
                           Refusal { R"({"id": -1, "name": "count", "args": []})", 400 },
                           Refusal { R"({"id": 3, "name": "missing", "args": []})", 404 } })
    {
        const auto response = a.post ("__bridge/call", r.body);
        ASSERT_TRUE (response.has_value()) << r.body;
        EXPECT_EQ (response->status, r.status) << r.body;
    }

    // The first event belongs to id 7, so neither the oversized call nor the four refused bodies
    // put a completion on the stream. Its value is 7 << 20, that is 7340032 characters.
    const auto first = nextEvent (*stream);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->kind, "complete");
    EXPECT_EQ (first->data, R"({"id": 7, "value": )" + std::to_string (7u << 20) + "}");

    // A pending id is refused until its completion ran.
    ASSERT_EQ (a.call ("\"p.1\"", "hold")->status, 202);
    // The 202 comes before the function runs, so the test waits until hold has stored its
    // completion.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return held.size() == 1; }, 2000));
    EXPECT_EQ (a.call ("\"p.1\"", "hold")->status, 409);
    // An undefined result leaves the "value" key out, whereas a void var is sent as null, as the
    // event order test shows.
    held.front() (juce::var::undefined());
    const auto undefinedReply = nextEvent (*stream);
    ASSERT_TRUE (undefinedReply.has_value());
    EXPECT_EQ (undefinedReply->data, R"({"id": "p.1"})");
    // The same id is accepted again now that its first call has completed.
    EXPECT_EQ (a.call ("\"p.1\"", "count", "[1, 2]")->status, 202);
    const auto reply = nextEvent (*stream);
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->data, R"({"id": "p.1", "value": {"ok": true, "data": 2}})");
}

TEST_F (PageBridgeGuard, EventsAndProbesGoOutOnTheStreamInOrder)
{
    // Sent with no stream open, and absent from the expected list: events are dropped then, while
    // completions are queued.
    a.channel->dispatchEvent ("beforeStream", {});
    auto stream = a.openStream();
    ASSERT_TRUE (stream->isOpen());
    // The client can see its stream open before the channel counts it as connected, and an event
    // sent in between would be lost.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return a.channel->hasConnectedStream(); }, 2000));

    std::vector<bool> answers;
    // An event without a name is not sent, so the first one expected is presetChanged.
    a.channel->dispatchEvent ("", "nothing");
    a.channel->dispatchEvent ("presetChanged", {});
    a.channel->dispatchEvent ("setThemeName", juce::var ("it's"));
    a.channel->dispatchEvent ("search", juce::var ("a \\ b"));
    a.channel->sendProbe ([&] (bool ok) { answers.push_back (ok); });
    a.channel->complete ("5", juce::var());

    const std::pair<const char*, std::string> expected[] = {
        { "event", R"({"name": "presetChanged"})" },
        { "event", R"({"name": "setThemeName", "detail": "\"it's\""})" },
        { "event", R"({"name": "search", "detail": "\"a \\\\ b\""})" },
        { "probe", R"({"seq": 1})" },
        { "complete", R"({"id": 5, "value": null})" },
    };

    for (const auto& [kind, data] : expected)
    {
        const auto event = nextEvent (*stream);
        ASSERT_TRUE (event.has_value()) << data;
        EXPECT_EQ (event->kind, kind);
        EXPECT_EQ (event->data, data);
    }

    // The page parses the detail's JSON text back to the text that was sent.
    EXPECT_EQ (parseJson (parseJson (expected[2].second)["detail"].toString().toStdString()), juce::var ("a \\ b"));

    EXPECT_EQ (a.post ("__bridge/probe", R"({"seq": 1, "ok": true})")->status, 204);
    EXPECT_EQ (a.post ("__bridge/probe", R"({"ok": true})")->status, 400);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answers.size() == 1; }, 2000));
    EXPECT_TRUE (answers.front());
    // A repeated answer still gets 204 but must not run the callback again; the pump after it
    // gives a second run time to show.
    EXPECT_EQ (a.post ("__bridge/probe", R"({"seq": 1, "ok": true})")->status, 204);
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (answers.size(), 1u);
}

TEST_F (PageBridgeGuard, QueueOverflowClosesTheChannelAndReportsOnlyTheRoute)
{
    // Completions wait for a stream; past the bound the channel closes.
    for (size_t i = 0; i < BridgeChannel::maximumQueuedFrames; ++i)
        a.channel->complete (std::to_string (i), 1);
    // The loop fills the queue exactly to its bound, which is still allowed; the next completion
    // is the one too many. No stream is opened here, so nothing drains the queue.
    EXPECT_FALSE (a.channel->isClosed());

    a.channel->complete ("last", 1);
    EXPECT_TRUE (a.channel->isClosed());
    // Compared before b overflows as well, since the whole list must equal this one line.
    EXPECT_EQ (reports->getLines ("pageBridge"), juce::StringArray ("error: Page bridge queue overflowed; closed the channel of page"));

    // Asked while b is still open, because the server stops once its last channel has closed.
    const auto after = a.get ("");
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (after->status, 403);

    // Bytes count too.
    b.channel->complete ("big", juce::String (repeat ('x', BridgeChannel::maximumQueuedBytes)));
    EXPECT_TRUE (b.channel->isClosed());
}

TEST_F (PageBridgeGuard, ListensOnlyOn127001)
{
    LoopbackConnection other (a.port, "127.0.0.2");
    EXPECT_FALSE (other.isConnected());

    // Shows that the failure above comes from the address and not from a server that is down.
    LoopbackConnection own (a.port, "127.0.0.1");
    EXPECT_TRUE (own.isConnected());
}

TEST_F (PageBridgeGuard, RunsWhileAChannelIsOpen)
{
    auto& server = PageBridgeServer::getInstance();
    EXPECT_TRUE (server.isRunning());

    // TearDown closes both channels again, so close has to accept a channel that is already
    // closed.
    a.channel->close();
    b.channel->close();
    // The server does not stop within close itself, so messages are pumped until it has.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! server.isRunning(); }, 2000));

    // A new channel starts it again, on a port of its own.
    auto again = openPageSession (options);
    secrets.push_back (again.secret);
    EXPECT_TRUE (server.isRunning());
    EXPECT_EQ (again.get ("app.js")->status, 200);
    // TearDown closes just a and b, so this session is closed here.
    again.channel->close();
}

TEST (BridgeRequestGuard, TakesOnlyStrictUtf8)
{
    struct Case { std::string text; bool valid; };
    // The refused rows are a byte that UTF-8 does not use, a cut sequence, a slash spelled in two
    // and in three bytes, a surrogate (U+D800), a value past the end of Unicode (U+110000), a
    // stray continuation byte and a lead byte followed by a plain character.
    const Case cases[] = {
        { "", true }, { "plain/path.js", true }, { "\xc3\xa9", true }, { "\xe2\x82\xac", true }, { "\xf0\x9f\x8e\xb9", true },
        { "\xff", false }, { "\xc3", false }, { "\xc0\xaf", false }, { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false }, { "\xf4\x90\x80\x80", false }, { "a\x80", false }, { "\xc3\x28", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidUtf8 (c.text), c.valid) << juce::String::toHexString (c.text.data(), (int) c.text.size());

    EXPECT_TRUE (holdsForbiddenPathByte ("/a\\b"));
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just "/a".
    EXPECT_TRUE (holdsForbiddenPathByte (std::string ("/a\0b", 4)));
    EXPECT_FALSE (holdsForbiddenPathByte ("/preset-browser"));
}
