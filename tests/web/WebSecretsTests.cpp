/*
 * Checks from outside that secrets handed to the web client stay out of its printed output and its
 * trace file. Each test starts a local service with canned answers, points environment variables
 * at it and at a temporary trace file, and runs the web tool as a child process whose output it
 * then searches for a marker string. The service's record of received requests is checked as well,
 * because a marker that was never sent would make its absence from the output worthless.
 */
#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vardel::test::FakeWebService;

namespace
{
    /** Sets an environment variable for the test's child processes, restoring it afterwards. */
    class ScopedVariable
    {
    public:
        // Keeps the bare pointer, not a copy, so the name must outlive this object; the callers
        // pass string literals.
        ScopedVariable (const char* nameToSet, const juce::String& value) : name (nameToSet)
        {
            // The old value is copied before `setenv`, which may invalidate the pointer that
            // `getenv` returned.
            if (const char* old = std::getenv (name))
                previous = juce::String (old);
            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedVariable()
        {
            // A variable that was unset is removed again, while one that was set but empty gets
            // its empty value back; the optional keeps those two cases apart.
            if (previous.has_value())
                ::setenv (name, previous->toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<juce::String> previous;
    };
}

TEST (WebSecrets, NoTokenPasswordCodeOrVerifierReachesTheLogTheReportsOrTheTrace)
{
    // One answer serves all nine routes. It holds no token, so any marker found later came from
    // what the tool was given, not from a reply.
    FakeWebService service;
    for (const auto& [method, path] : { std::pair { "POST", "/api/v1/token/" }, std::pair { "POST", "/api/v1/token/refresh/" },
                                        std::pair { "GET", "/api/v1/user/" }, std::pair { "GET", "/api/v1/key-delivery/" },
                                        std::pair { "POST", "/api/v1/user/7/userprofile/" }, std::pair { "POST", "/api/v2/magic-link/request/" },
                                        std::pair { "GET", "/api/v2/magic-link/verify/" }, std::pair { "POST", "/o/token/" },
                                        std::pair { "GET", "/file" } })
        service.route (method, path, FakeWebService::Reply::json (200, R"({"detail":"ok"})"));

    const auto folder = vardel::test::makeTemporaryFolder ("secrets");
    const auto traceFile = folder.getChildFile ("trace.jsonl");
    const juce::String marker = "Mq7ZxK3";
    juce::String printed;
    {
        // The child takes its addresses from the environment, as the program does.
        const ScopedVariable origin ("VARDEL_SERVICE_ORIGIN", service.getOrigin());
        // The variables live only in this block. The child inherits them at launch, and they are
        // restored in reverse order once its output has been collected.
        const ScopedVariable trace ("VS_LOGIN_TRACE", "1");
        const ScopedVariable file ("VS_LOGIN_TRACE_FILE", traceFile.getFullPathName());
        printed = vardel::test::runTestTool ({ "vardel_web_tool", "markers", marker });
    }

    EXPECT_TRUE (printed.startsWith ("answered 8")) << printed;
    EXPECT_FALSE (printed.contains (marker)) << printed;

    const auto traced = traceFile.loadFileAsString();
    // The expected entries are looked for first, since a missing or empty trace would also be free
    // of the marker.
    EXPECT_TRUE (traced.contains ("\"api.getToken\"") && traced.contains ("\"api.exchangeAuthorizationCode\"")) << traced;
    EXPECT_FALSE (traced.contains (marker)) << traced;

    // The markers did travel: every request carried one.
    const auto received = service.received();
    // One request for each of the nine routes; the loop below would otherwise pass on an empty
    // list.
    ASSERT_EQ (received.size(), 9u);
    for (const auto& r : received)
    {
        // Path, query, body and headers are joined into one text because the place of the secret
        // differs between requests.
        juce::String all (r.path + "?" + r.query + "\n" + r.body);
        for (const auto& [name, value] : r.headers)
            all << "\n" << name << ": " << value;
        EXPECT_TRUE (all.contains (marker)) << r.path;
    }

    folder.deleteRecursively();
}

TEST (WebSecrets, NoSecretOfTheSignInsReachesTheLogTheReportsOrTheTrace)
{
    const vardel::test::ScopedStudioRoot root;
    // Each secret in the answers below is a distinct prefix joined to this marker, for example
    // "acc1-Zq8WvN2" and "ref2-Zq8WvN2". One search for the marker therefore finds any of them,
    // while the prefix in a failure message tells which answer it came from.
    const std::string m = "Zq8WvN2";
    FakeWebService service;
    using Reply = FakeWebService::Reply;
    service.route ("POST", "/api/v2/magic-link/request/", Reply::json (200, R"({"detail":"sent"})"));
    service.route ("GET", "/api/v2/magic-link/verify/", Reply::json (200, R"({"access":"acc1-)" + m + R"(","refresh":"ref1-)" + m
                                                                         + R"(","user":{"id":3,"email":")" + m + R"(@example.com"}})"));
    service.route ("GET", "/api/v1/user/", Reply::json (200, R"({"id":3,"email":")" + m + R"(@example.com"})"));
    service.route ("GET", "/api/v1/packages/", Reply::json (200, "[]"));
    service.route ("GET", "/api/v1/key-delivery/", Reply::json (200, R"({"claude-api-key":"key-)" + m + R"("})"));
    service.route ("POST", "/api/v1/token/", Reply::json (200, R"({"access":"acc2-)" + m + R"(","refresh":"ref2-)" + m + R"("})"));
    // A refusal that quotes the token back.
    service.route ("POST", "/api/v1/token/refresh/", Reply::json (401, R"({"detail":"Token ref2-)" + m + R"( is blacklisted"})"));
    service.route ("POST", "/o/token/", Reply::json (200, R"({"access_token":"acc3-)" + m + R"(","refresh_token":"ref3-)" + m + R"("})"));

    const auto folder = vardel::test::makeTemporaryFolder ("signin-secrets");
    const auto traceFile = folder.getChildFile ("trace.jsonl");
    juce::String printed;
    {
        const ScopedVariable origin ("VARDEL_SERVICE_ORIGIN", service.getOrigin());
        const ScopedVariable trace ("VS_LOGIN_TRACE", "1");
        const ScopedVariable file ("VS_LOGIN_TRACE_FILE", traceFile.getFullPathName());
        printed = vardel::test::runTestTool ({ "vardel_web_tool", "sign-ins", m });
    }

    // Split into lines so that the checks below compare whole lines: text that merely includes
    // "completed" is not counted.
    const auto lines = juce::StringArray::fromLines (printed);
    EXPECT_TRUE (lines.contains ("sent")) << printed;
    int completed = 0;
    for (const auto& line : lines)
        completed += line == "completed" ? 1 : 0;
    EXPECT_EQ (completed, 2) << "magic link and browser: " << printed;
    EXPECT_TRUE (lines.contains ("refresh 3")) << printed;
    // This follows from the 401 answer above. The refusal has to be reported, yet without the
    // token that its detail text quotes.
    EXPECT_TRUE (lines.contains ("webManager.refresh: RefreshRejected")) << printed;
    EXPECT_FALSE (printed.contains (m)) << printed;

    const auto traced = traceFile.loadFileAsString();
    EXPECT_TRUE (traced.contains ("\"signIn.obtainTokens\"")) << traced;
    EXPECT_FALSE (traced.contains (m)) << traced;

    // Every secret did travel.
    for (const auto& path : { "/api/v2/magic-link/verify/", "/api/v1/token/", "/api/v1/token/refresh/", "/o/token/", "/api/v1/key-delivery/" })
        EXPECT_FALSE (service.receivedAt (path).empty()) << path;

    folder.deleteRecursively();
}
