/*
 * Follows error reports from capture to the service and back through failure, restart and a killed
 * process. The first tests check the pure helpers: type names, DSN parsing, scrubbing and user
 * hashing. The others open a SentryConfig on a temporary folder, capture reports, and read what
 * the fake service received, what the local sink kept and which envelope files remain. User, tags
 * and breadcrumbs are set through free functions, not through a config object, and closing the
 * last open config clears the tags.
 */
#include "support/CapturingLogger.h"
#include "support/ToolProcess.h"
#include "web/ErrorReportCollector.h"
#include "web/ErrorReportClient.h"
#include "web/LocalErrorReportSink.h"
#include "web/SentryConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <thread>

using vardel::test::Collector;
using vardel::test::envelopePath;
using vardel::test::publicKey;
using Scope = vardel::test::ErrorReportScope;

namespace
{
    // Gives the property names in the order the object holds them. A value that is not an object
    // gives an empty list, so a missing part shows up as a failed comparison instead of a crash.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* dynamic = object.getDynamicObject())
            for (const auto& property : dynamic->getProperties())
                keys.add (property.name.toString());
        return keys;
    }
}

TEST (ErrorReporting, TablesOfBreadcrumbTypesDistsAndDsns)
{
    // Codes outside 0 to 8 fall back to "default"; 9 and -1 test both edges.
    const struct { int code; const char* type; } types[] = {
        { 0, "default" }, { 1, "debug" }, { 2, "error" }, { 3, "navigation" }, { 4, "http" },
        { 5, "info" }, { 6, "query" }, { 7, "transaction" }, { 8, "ui" }, { 9, "default" }, { -1, "default" },
    };
    for (const auto& t : types)
        EXPECT_EQ (getSentryBreadcrumbType (t.code), t.type) << t.code;

    EXPECT_EQ (sanitiseSentryDist ("a6f61a1"), "a6f61a1");
    // The slash, the space and the "!" are dropped, not replaced, so "feature/x y" closes up to
    // "featurexy". Colon, dot, underscore and hyphen stay.
    EXPECT_EQ (sanitiseSentryDist ("feature/x y:1.2_3-4!"), "featurexy:1.2_3-4");

    // An empty url means the DSN is refused. Plain http passes here for loopback hosts alone, and
    // a key and a project number are required. The last path segment is the project; what stands
    // before it stays in front of "api", so /base/7/ becomes /base/api/7/envelope/.
    const struct { const char* dsn; const char* url; } dsns[] = {
        { "https://k1@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/envelope/" },
        { "https://k1@reports.example.com:8443/base/7/", "https://reports.example.com:8443/base/api/7/envelope/" },
        { "http://k1@127.0.0.1:9000/3", "http://127.0.0.1:9000/api/3/envelope/" },
        { "http://k1@reports.example.com/3", "" },
        { "https://reports.example.com/3", "" },
        { "https://k1@reports.example.com/", "" },
        { "", "" },
        { "ftp://k1@host/3", "" },
        { "http://k1@[::1]:9000/3", "http://[::1]:9000/api/3/envelope/" },
        { "http://k1@localhost/3", "http://localhost/api/3/envelope/" },
        // curl takes the host after the last "@": none of these may pass as loopback.
        { "http://key@127.0.0.1:80@evil.example/1", "" },
        { "http://key@localhost@evil.example/1", "" },
        { "http://key@127.0.0.1.evil.example/1", "" },
        { "https://key@reports.example.com@evil.example/1", "" },
        { "http://key@127.0.0.1/base@evil.example/1", "" },
    };
    for (const auto& d : dsns)
        EXPECT_EQ (ErrorReportDsn::parse (d.dsn).envelopeUrl, d.url) << d.dsn;
    EXPECT_EQ (ErrorReportDsn::parse ("https://k1@o1.example.com/42").publicKey, "k1");
}

TEST (ErrorReporting, ScrubbingRemovesAddressesBearerValuesAndSecrets)
{
    const juce::StringArray secrets { "refresh-TOKEN-123", "short" };
    // Each row has a boundary in it. A bearer value ends before the comma, and the spacing and
    // case around it are kept. The listed secret "short" is left in the text because replacing so
    // short a word would spoil ordinary sentences. "a@b" has no dot after the "@", so it does not
    // count as an address.
    const struct { const char* text; const char* scrubbed; } cases[] = {
        { "sign-in of Some.One+x@Example.co.uk failed", "sign-in of [email] failed" },
        { "header authorization: Bearer eyJabc.def-ghi, then", "header authorization: Bearer [token], then" },
        { "BEARER abc and bearer  xyz", "BEARER [token] and bearer  [token]" },
        { "kept refresh-TOKEN-123 in a file", "kept [token] in a file" },
        { "a short word stays, and so does @handle or a@b", "a short word stays, and so does @handle or a@b" },
        { "two: a@x.io, b@y.io", "two: [email], [email]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scrubReportText (c.text, secrets), c.scrubbed) << c.text;

    EXPECT_EQ (hashSentryUser ("Some@Example.com"), hashSentryUser ("some@example.com"));
    EXPECT_EQ (hashSentryUser ("some@example.com"),
               juce::SHA256 (juce::String ("some@example.com").toUTF8(), 16).toHexString());
    // No user gives an empty id, not the hash of an empty text.
    EXPECT_EQ (hashSentryUser (""), "");
}

TEST (ErrorReporting, ConcurrencyEventsReachTheServiceWithScopeAndNoPersonalData)
{
    Scope scope;
    Collector collector;
    vardel::test::CapturingLogger logger;
    // One rare text goes into the address, the tag, the breadcrumb and the token, so a single
    // search of the request body and of the log finds a leak from any of them.
    const juce::String marker = "Mk7Qz9";

    SentryConfig config (collector.dsn(), scope.folder, scope.folder, "3.2.1");
    config.initialise();
    // This token also appears without "Bearer" before it, in the "detail" context below. There it
    // can be recognised only through this source.
    setErrorReportSecretsSource ([marker] { return juce::StringArray { "access-" + marker + "-token" }; });
    setSentryUser (marker + "@Example.com");
    setSentryTag ("plugin.host", "Host of " + marker + "@example.com");
    // The data is given as b, a and expected back as a, b.
    addSentryBreadcrumb (0, "Package Install", "Initial fetch of download data", { { "b", "2" }, { "a", "1" } });
    // Type 9 has no name of its own, and an empty map must leave out the "data" property
    // altogether; both are checked on the second crumb.
    addSentryBreadcrumb (9, "Package Install", "Checking package requirements", std::map<std::string, std::string>());
    addSentryBreadcrumb (4, juce::String ("State Load"), "Bearer access-" + marker + "-token");

    // The level is not set here, so the "warning" expected below is the default of ErrorReport.
    ErrorReport report;
    report.logger = "webManager.refresh";
    report.message = "NetworkError for " + marker + "@example.com";
    report.contexts["web_manager"]["status"] = "401";
    report.contexts["web_manager"]["detail"] = "token access-" + marker + "-token rejected";
    report.contexts["web_manager"]["attempt"] = "1";
    ErrorReport::capture (report);

    ASSERT_TRUE (collector.waitForEnvelopes (1));
    const auto event = collector.event (0);
    EXPECT_EQ (event["level"].toString(), "warning");
    EXPECT_EQ (event["logger"].toString(), "webManager.refresh");
    EXPECT_EQ (event["message"]["formatted"].toString(), "NetworkError for [email]");
    EXPECT_EQ (event["release"].toString(), "3.2.1");
    EXPECT_EQ (event["environment"].toString(), "release");
    EXPECT_EQ (event["dist"].toString(), "a6f61a1");
    // Comparing the whole key list, not just the id, catches an address or name added beside it.
    EXPECT_EQ (keysOf (event["user"]), juce::StringArray ({ "id" }));
    // The user was set with "@Example.com" and is hashed here with "@example.com": the same id
    // shows that case does not split one user in two.
    EXPECT_EQ (event["user"]["id"].toString(), hashSentryUser (marker + "@example.com"));
    EXPECT_EQ (event["tags"]["plugin.host"].toString(), "Host of [email]");

    EXPECT_EQ (keysOf (event["contexts"]["web_manager"]), juce::StringArray ({ "attempt", "detail", "status" }));
    EXPECT_EQ (event["contexts"]["web_manager"]["detail"].toString(), "token [token] rejected");

    const auto* crumbs = event["breadcrumbs"]["values"].getArray();
    // Stops the test here if the list is missing, since the lines below dereference the pointer.
    ASSERT_NE (crumbs, nullptr);
    ASSERT_EQ (crumbs->size(), 3);
    EXPECT_EQ ((*crumbs)[0]["type"].toString(), "default");
    EXPECT_EQ ((*crumbs)[1]["type"].toString(), "default");
    EXPECT_EQ ((*crumbs)[2]["type"].toString(), "http");
    EXPECT_EQ (keysOf ((*crumbs)[0]["data"]), juce::StringArray ({ "a", "b" }));
    EXPECT_FALSE ((*crumbs)[1].hasProperty ("data"));
    EXPECT_EQ ((*crumbs)[2]["message"].toString(), "Bearer [token]");
    for (const auto& crumb : *crumbs)
        EXPECT_EQ (crumb["level"].toString(), "info");

    const auto request = collector.service.receivedAt (envelopePath).front();
    EXPECT_TRUE (request.header ("X-Sentry-Auth").value_or ("").find ("sentry_key=" + std::string (publicKey)) != std::string::npos);
    // Ignores case because hashing works on a lower-case address, and a leaked lower-case copy
    // would slip past an exact search.
    EXPECT_EQ (juce::String (request.body).indexOfIgnoreCase (marker), -1);
    EXPECT_EQ (juce::String (request.body).indexOf ("\"email\""), -1);

    // The local sink saw the same scrubbed report.
    ASSERT_EQ (scope.local->getReports().size(), 1u);
    EXPECT_EQ (scope.local->getReports()[0].message, "NetworkError for [email]");

    // Delivered envelopes are deleted; the folder is the user's alone.
    for (int i = 0; i < 100 && scope.envelopeCount() > 0; ++i)
        juce::Thread::sleep (20);
    // The request is recorded before the sender has dealt with the answer, so the file may outlive
    // it for a moment. The loop above allows up to 100 x 20 ms, 2 seconds.
    EXPECT_EQ (scope.envelopeCount(), 0);
    struct stat info {};
    ASSERT_EQ (::stat (scope.envelopes.getFullPathName().toRawUTF8(), &info), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions; 0700 gives
    // group and others nothing.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // Closed before the log is read, so that lines logged while closing are searched too.
    config.close();
    EXPECT_EQ (logger.getText().indexOfIgnoreCase (marker), -1) << logger.getText();
}

TEST (ErrorReporting, ConcurrencyEnvelopesWrittenWhileTheServiceWasDownArriveAfterARestart)
{
    Scope scope;
    Collector collector;
    // A 503 counts as not delivered, so the envelopes must stay on disk.
    collector.answer (503);

    {
        // The inner block ends this config as a program's exit would, while the folder lives on
        // for the second one.
        SentryConfig config (collector.dsn(), scope.folder, scope.folder, "3.2.1");
        config.initialise();
        ErrorReport::capture (ErrorReport::Level::error, "content.install", "first");
        ErrorReport::capture (ErrorReport::Level::error, "content.install", "second for Qv4Marker@example.com, Bearer Qv4Marker");
        // One arrival is enough here: the second report must be on disk whether or not it was
        // tried.
        ASSERT_TRUE (collector.waitForEnvelopes (1));
        // Leaves time for the 503 to be handled. A file deleted by mistake after a failed answer
        // would then be missing from the count below.
        juce::Thread::sleep (200);
    }

    EXPECT_EQ (scope.envelopeCount(), 2);
    // Scrubbing has to happen before writing, since these files outlive the process. The pattern
    // "*" takes in files of other kinds than envelopes.
    for (const auto& file : scope.envelopes.findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (file.loadFileAsString().contains ("Qv4Marker")) << file.getFileName();
    // Forgets the refused attempts, so that the wait for 2 below counts requests of the restarted
    // config.
    collector.service.clearReceived();
    collector.answer (200);

    SentryConfig restarted (collector.dsn(), scope.folder, scope.folder, "3.2.1");
    restarted.initialise();
    ASSERT_TRUE (collector.waitForEnvelopes (2));
    // Leftover envelopes go out oldest first, so the index follows the order of capture.
    EXPECT_EQ (collector.event (0)["message"]["formatted"].toString(), "first");
    EXPECT_EQ (collector.event (1)["message"]["formatted"].toString(), "second for [email], Bearer [token]");
}

TEST (ErrorReporting, AReportOfAKilledProcessIsSentByTheNextStart)
{
    Scope scope;
    // Nothing listens at this origin, so the tool cannot deliver its report and must leave it in
    // the folder.
    const auto deadDsn = "http://" + juce::String (publicKey) + "@"
                       + vardel::test::closedLoopbackOrigin().fromFirstOccurrenceOf ("://", false, false) + "/42";
    // The process is killed, not ended, so no closing code runs. The report arrives later only if
    // it was already on disk when the tool said it was ready.
    ASSERT_TRUE (vardel::test::runTestToolUntilReadyThenKill ({ "vardel_telemetry_tool", "errors-hold", deadDsn,
                                                                scope.folder.getFullPathName(), "left behind" }));

    Collector collector;
    // The same folder with another DSN: the leftover goes to the service of the new start, not to
    // the dead address it was captured under.
    SentryConfig config (collector.dsn(), scope.folder, scope.folder, "3.2.1");
    config.initialise();
    ASSERT_TRUE (collector.waitForEnvelopes (1));
    EXPECT_EQ (collector.event (0)["message"]["formatted"].toString(), "left behind");
}

TEST (ErrorReporting, WithoutADsnReportsStayLocalAndTheLastCloseEndsReporting)
{
    Scope scope;
    // Held by pointers so that each can be closed at a chosen moment. Both share one reporting
    // state, which stays open until the second is gone.
    auto first = std::make_unique<SentryConfig> ("", scope.folder, scope.folder, "3.2.1");
    auto second = std::make_unique<SentryConfig> ("", scope.folder, scope.folder, "3.2.1");
    first->initialise();
    second->initialise();
    setSentryUser ("");
    EXPECT_EQ (getSentryUser(), "");

    ErrorReport::capture (ErrorReport::Level::warning, "webManager.getUserData", "sent by x@example.com");
    ASSERT_EQ (scope.local->getReports().size(), 1u);
    EXPECT_EQ (scope.local->getReports()[0].message, "sent by [email]");
    // The user context is present even with no user set, and its id is then empty.
    EXPECT_EQ (scope.local->getReports()[0].contexts.at ("user").at ("id"), "");
    // Without a DSN not even the envelope folder is made.
    EXPECT_FALSE (scope.envelopes.exists());

    first.reset();
    EXPECT_TRUE (SentryConfig::isReportingOpen());
    second.reset();
    EXPECT_FALSE (SentryConfig::isReportingOpen());

    // Closed: reports go to the earlier sink untouched, and the scope is gone.
    ErrorReport::capture (ErrorReport::Level::warning, "webManager.getUserData", "after y@example.com");
    // The address is still readable, which shows that the open reporting does the scrubbing, not
    // capture or the local sink.
    EXPECT_EQ (scope.local->getReports().back().message, "after y@example.com");
    EXPECT_TRUE (getSentryTags().empty());
}

TEST (ErrorReporting, ConcurrencyReportsAndBreadcrumbsFromManyThreadsEachArriveOnce)
{
    Scope scope;
    Collector collector;
    SentryConfig config (collector.dsn(), scope.folder, scope.folder, "3.2.1");
    config.initialise();

    // 4 threads with 10 reports each make the 40 expected in each count below.
    constexpr int threads = 4, reportsEach = 10;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([t]
        {
            for (int i = 0; i < reportsEach; ++i)
            {
                addSentryBreadcrumb (5, juce::String ("Package Install"), "step " + juce::String (i));
                setSentryTag ("worker", juce::String (t));
                // The message pairs thread and step, such as "3/7", so no two reports share a text
                // and a repeated one makes the set smaller than the number of requests.
                ErrorReport::capture (ErrorReport::Level::warning, "content.install", juce::String (t) + "/" + juce::String (i));
            }
        });

    for (auto& worker : workers)
        worker.join();

    ASSERT_TRUE (collector.waitForEnvelopes ((size_t) (threads * reportsEach)));
    // The wait returns as soon as 40 are in. The pause gives a 41st, sent twice by mistake, time
    // to arrive and break the exact count.
    juce::Thread::sleep (200);

    std::set<juce::String> messages;
    for (size_t i = 0; i < collector.service.receivedAt (envelopePath).size(); ++i)
        messages.insert (collector.event (i)["message"]["formatted"].toString());

    EXPECT_EQ (collector.service.receivedAt (envelopePath).size(), (size_t) (threads * reportsEach));
    EXPECT_EQ (messages.size(), (size_t) (threads * reportsEach));
    EXPECT_EQ (getSentryBreadcrumbs().size(), (size_t) (threads * reportsEach));
}
