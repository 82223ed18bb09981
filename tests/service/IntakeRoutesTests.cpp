/*
 * Exercises the routes that take in analytics, error reports and small product requests, and the
 * bounded JSON reader. Most tests post through the fixture's HTTP client and then query the
 * running service's database to see what was kept. Size limits need a declared length that doesn't
 * match the bytes sent, so those requests go over a raw socket. The JSON reader is tested
 * directly, without a service.
 */
#include "ServiceTestSupport.h"

#include "service/BoundedJson.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vardel::service::test
{
namespace
{
    /** The status of the answer to a request head sent as it is, with no body after it. */
    int statusOfHead (int port, const std::string& head)
    {
        // A raw socket lets Content-Length promise a body that never follows, which the HTTP
        // client wouldn't send. A result of 0 means that there was no usable answer.
        const auto socket = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((std::uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        std::string answer;
        // MSG_NOSIGNAL turns a connection closed by the service into a failed send instead of a
        // SIGPIPE that would end the test program.
        if (::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::send (socket, head.data(), head.size(), MSG_NOSIGNAL) == (ssize_t) head.size())
        {
            char block[256];
            // If the service waited for the missing body, recv would give up after ten seconds and
            // the status would be 0.
            const timeval wait { 10, 0 };
            ::setsockopt (socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof (wait));
            const auto count = ::recv (socket, block, sizeof (block), 0);
            if (count > 0)
                answer.assign (block, (std::size_t) count);
        }
        ::close (socket);
        // "HTTP/1.1 " is nine characters long, so atoi starts at the status and stops at the next
        // space: "HTTP/1.1 413 ..." gives 413.
        return answer.rfind ("HTTP/1.1 ", 0) == 0 ? std::atoi (answer.c_str() + 9) : 0;
    }
}

using Intake = ServiceTest;

TEST_F (Intake, AnalyticsStayInTheServicesDatabase)
{
    // Three lines, the middle one not JSON. It is skipped without failing the batch, so two
    // records are imported.
    const std::string batch = R"({"event":"App Opened","properties":{"distinct_id":"u1"}})" "\n"
                              "not an event\n"
                              R"({"event":"Preset Loaded","properties":{"Succeeded":true}})" "\n";
    const auto imported = client().Post ("/tr7vpz2hm5xsca/import", batch, "application/x-ndjson");
    ASSERT_TRUE (imported);
    EXPECT_EQ (imported->status, 200);
    EXPECT_EQ (parseJson (imported->body)["num_records_imported"], 2);
    EXPECT_EQ (queryText ("SELECT group_concat (name, '|') FROM analytics_events WHERE source = 'tr7vpz2hm5xsca'"), "App Opened|Preset Loaded");

    // A batch without a single usable event is refused.
    EXPECT_EQ (client().Post ("/tr7vpz2hm5xsca/import", "nothing here", "application/x-ndjson")->status, 400);

    const auto profile = client().Post ("/engage", R"([{"$token":"t","$distinct_id":"u1","$set":{"Plan":"local"}}])", "application/json");
    ASSERT_TRUE (profile);
    EXPECT_EQ (profile->status, 200);
    EXPECT_EQ (profile->body, "1");
    // Profile updates share the table with events and are told apart by kind.
    EXPECT_NE (queryText ("SELECT body FROM analytics_events WHERE kind = 'profile'").find ("\"Plan\":\"local\""), std::string::npos);
}

TEST_F (Intake, ErrorReportsAreStored)
{
    // An envelope is lines of JSON: a header, an item header and the item. The reply's id is the
    // header's event_id.
    const std::string envelope = R"({"event_id":"9ec79c33ec9942ab8353589fcb2e04dc","sent_at":"2026-12-28T10:00:00Z"})" "\n"
                                 R"({"type":"event"})" "\n" R"({"message":"boom"})" "\n";
    const auto reply = client().Post ("/api/42/envelope/", envelope, "application/x-sentry-envelope");
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->status, 200);
    EXPECT_EQ (parseJson (reply->body)["id"], "9ec79c33ec9942ab8353589fcb2e04dc");
    // The project number comes from the path, and the body is kept exactly as sent, newlines
    // included.
    EXPECT_EQ (queryText ("SELECT project || ':' || body FROM error_reports"), "42:" + envelope);
}

TEST_F (Intake, BodiesOverTheLimitAreRefused)
{
    // Refused on the declared length alone, before any of the body is read.
    struct Case
    {
        const char* path;
        std::size_t declared;
        int status;
    };
    // Each declared length is one byte over its route's limit: 1,048,577 for the plain routes and
    // 8,388,609 for the two intake routes. The last value doesn't fit in 32 bits, so a length cut
    // to an int would be misjudged.
    const Case cases[] = {
        { "/api/v1/token/", (1 << 20) + 1, 413 },
        { "/api/v2/magic-link/request/", (1 << 20) + 1, 413 },
        { "/o/token/", (1 << 20) + 1, 413 },
        { "/api/42/envelope/", (8 << 20) + 1, 413 },
        { "/tr7vpz2hm5xsca/import", (8 << 20) + 1, 413 },
        { "/api/v1/token/", 99999999999999, 413 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (statusOfHead (service->get().getPort(), "POST " + std::string (c.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string (c.declared) + "\r\n\r\n"),
                   c.status) << c.path << " " << c.declared;

    // Two MiB is over the plain limit but under the intake one, which shows that the larger limit
    // applies here.
    const auto sizable = client().Post ("/api/42/envelope/", std::string (2 << 20, 'x'), "application/x-sentry-envelope");
    ASSERT_TRUE (sizable);
    EXPECT_EQ (sizable->status, 200);
    // Exactly 1 MiB passes the size check. The 401 comes from the sign-in itself, as the body
    // holds no credentials.
    const auto atPlainLimit = client().Post ("/api/v1/token/", std::string (1 << 20, 'x'), "application/octet-stream");
    ASSERT_TRUE (atPlainLimit);
    EXPECT_EQ (atPlainLimit->status, 401) << atPlainLimit->body;

    // Without a declared length the body is measured once read.
    const auto chunked = client().Post ("/api/v2/magic-link/request/", [] (std::size_t offset, httplib::DataSink& sink)
    {
        const std::string block (64 * 1024, ' ');
        // Blocks of 64 KiB go out until the offset reaches 2 MiB, which makes 32 blocks, twice the
        // route's limit.
        if (offset < (2 << 20))
            sink.write (block.data(), block.size());
        else
            sink.done();
        return true;
    }, "application/json");
    ASSERT_TRUE (chunked);
    EXPECT_EQ (chunked->status, 413);
    // The refused request must not have created a link.
    EXPECT_EQ (queryText ("SELECT count (*) FROM magic_links"), "0");
}

TEST_F (Intake, SmallRoutesAnswerAsTheProductExpects)
{
    const auto access = accessToken();
    struct Case
    {
        const char* path;
        bool authenticated;
        int status;
        std::string body;
    };
    // An empty expected body means that the body isn't compared, just the status. The routes that
    // need a token appear twice, with and without one.
    const Case cases[] = {
        { "/", false, 200, "127.0.0.1" },
        { "/Version+Files/VS_Version_Number.txt", false, 200, VARDEL_SERVICE_EXPECTED_VERSION },
        { "/api/v1/key-delivery/", true, 200, R"({"claude-api-key":""})" },
        { "/api/v1/key-delivery/", false, 401, "" },
        { "/api/v1/notifications/active/", true, 200, "{}" },
        { "/api/v1/notifications/active/", false, 401, "" },
        { "/Version+Files/VS_LatestVersion_LINUX.tar.gz", false, 404, "" },
    };
    for (const auto& c : cases)
    {
        const auto reply = c.authenticated ? client().Get (c.path, bearer (access)) : client().Get (c.path);
        ASSERT_TRUE (reply) << c.path;
        EXPECT_EQ (reply->status, c.status) << c.path;
        if (! c.body.empty())
        {
            EXPECT_EQ (reply->body, c.body) << c.path;
        }
    }

    const auto description = client().Get ("/Version+Files/VS_Version_Description.txt");
    EXPECT_NE (description->body.find (VARDEL_SERVICE_EXPECTED_VERSION), std::string::npos);
}

TEST_F (Intake, TheLanguageModelRouteSaysThereIsNoModel)
{
    const auto reply = client().Post ("/v1/messages", R"({"model":"m","messages":[]})", "application/json");
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->status, 403);
    const auto body = parseJson (reply->body);
    EXPECT_EQ (body["type"], "error");
    EXPECT_EQ (body["error"]["type"], "not_available");
    // A reply with content could be taken for a model's answer.
    EXPECT_FALSE (body.contains ("content"));
}

//==============================================================================
TEST (BoundedJsonReader, ChecksSizeAndDepthBeforeParsing)
{
    // nested (3) gives "[[[]]]".
    const auto nested = [] (int depth) { return std::string ((std::size_t) depth, '[') + std::string ((std::size_t) depth, ']'); };

    struct Case
    {
        std::string text;
        std::size_t maximumBytes;
        int maximumDepth;
        bool accepted;
    };
    // The limits are inclusive: depth 4 passes at a maximum of 4 and depth 5 fails. {"a": 1} is 8
    // bytes, one more than its limit of 7. An escaped quote doesn't end a string, so the brackets
    // after it still count as text.
    const Case cases[] = {
        { R"({"email": "a@b"})", 1024, 4, true },
        { nested (4), 1024, 4, true },
        { nested (5), 1024, 4, false },
        { R"(["[[[[[[[[[[", "{{{{{{{{{{{"])", 1024, 1, true },   // brackets inside strings are text
        { R"(["\"[[[[["])", 1024, 1, true },
        { R"({"a": 1})", 7, 4, false },
        { R"({"a": 1)", 1024, 4, false },
        { "]]", 1024, 4, false },
        { "", 1024, 4, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::parse (c.text, c.maximumBytes, c.maximumDepth).has_value(), c.accepted) << c.text;

    // Deep enough that a recursive parser would run out of stack.
    EXPECT_FALSE (BoundedJson::parse (nested (200'000), 1 << 20).has_value());
}
}
