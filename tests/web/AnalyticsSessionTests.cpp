/*
 * Checks how the public address is looked up and placed among the session properties, and how
 * early activation is decided from days recorded on disk. The lookup tests start local fake
 * services and install their addresses for as long as a scope object lives, so each lookup must
 * run inside that scope. A lookup asks the primary service first and goes on to the fallback when
 * no address comes back, ending in the null address. The activation test needs no service: it
 * replays uses in order against one state file per case and then reads that file back.
 */
#include "core/Analytics.h"
#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"
#include "web/AnalyticsDest.h"
#include "web/AnalyticsSession.h"

#include <gtest/gtest.h>

using vardel::test::FakeWebService;

namespace
{
    constexpr juce::int64 dayMs = 86400000;
}

TEST (AnalyticsSession, AnswersAreReadAsAddressesOrNothing)
{
    const struct { const char* answer; const char* address; } cases[] = {
        { "203.0.113.7\n", "203.0.113.7" },
        { "  198.51.100.200  ", "198.51.100.200" },
        { "2001:db8::1", "2001:db8::1" },
        { "256.1.1.1", "0.0.0.0" },
        { "1.2.3", "0.0.0.0" },
        { "<html>203.0.113.7</html>", "0.0.0.0" },
        { "", "0.0.0.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VardelAnalytics::parsePublicAddress (c.answer).toString(), c.address) << c.answer;
}

TEST (AnalyticsSession, TheSecondServiceIsAskedOnlyWhenTheFirstGivesNoAddress)
{
    FakeWebService primary, fallback;
    vardel::test::serveText (fallback, "/", "2001:db8::7\n");
    const vardel::test::ScopedFakeServiceAddresses addresses (primary, { { "VARDEL_IP_ECHO_FALLBACK_ORIGIN", fallback.getOrigin() } });

    const struct { int status; const char* body; const char* expected; size_t fallbackRequests; } cases[] = {
        { 200, "192.0.2.44", "192.0.2.44", 0 },
        { 200, "not an address", "2001:db8::7", 1 },
        { 503, "192.0.2.44", "2001:db8::7", 1 },
    };

    for (const auto& c : cases)
    {
        vardel::test::serveText (primary, "/", c.body, c.status);
        // Both services live through all rows, so the count starts again for each one.
        fallback.clearReceived();
        EXPECT_EQ (VardelAnalytics::getPublicIpAddress().toString(), c.expected) << c.body;
        EXPECT_EQ (fallback.received().size(), c.fallbackRequests) << c.body;
    }
}

TEST (AnalyticsSession, UnreachableServicesGiveTheNullAddressWithinTheTimeOut)
{
    FakeWebService silent;
    FakeWebService::Reply never;
    // This service takes the request and never answers, so only the time-out can end the wait. A
    // closed port, by contrast, fails at once.
    never.silent = true;
    silent.route ("GET", "/", never);

    const struct { juce::String primary, fallback; } cases[] = {
        { vardel::test::closedLoopbackOrigin(), vardel::test::closedLoopbackOrigin() },
        { silent.getOrigin(), vardel::test::closedLoopbackOrigin() },
    };

    for (const auto& c : cases)
    {
        const vardel::constants::DeploymentConfiguration deployment ([&] (const juce::String& name)
        {
            return name == "VARDEL_IP_ECHO_ORIGIN" ? c.primary : name == "VARDEL_IP_ECHO_FALLBACK_ORIGIN" ? c.fallback : juce::String();
        });
        const vsweb::ScopedServiceAddresses addresses (deployment);

        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (VardelAnalytics::getSessionProperties()["ip"], "0.0.0.0") << c.primary;
        // Each of the two services may use up its time-out, one after the other, and 1500 ms is
        // left for slow machines. The counter is unsigned, so the difference stays right even if
        // it wraps between the readings.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) (2 * VardelAnalytics::publicAddressTimeoutMs + 1500))
            << c.primary;
    }
}

TEST (AnalyticsSession, PropertiesComeInOrderWithANewSessionIdEachTime)
{
    FakeWebService service;
    vardel::test::serveText (service, "/", "192.0.2.1");
    const vardel::test::ScopedFakeServiceAddresses addresses (service);

    const auto first = VardelAnalytics::getSessionProperties();
    const auto second = VardelAnalytics::getSessionProperties();

    EXPECT_EQ (first.getAllKeys(), juce::StringArray ({ "ip", "session_id", "Plugin Format", "$os" }));
    EXPECT_EQ (first["ip"], "192.0.2.1");
    // Keys are found whatever their case, though the list of keys above keeps the spelling they
    // were added with.
    EXPECT_EQ (first["IP"], "192.0.2.1");
    // A UUID written with dashes has 32 digits and 4 dashes.
    EXPECT_EQ (first["session_id"].length(), 36);
    EXPECT_NE (first["session_id"], second["session_id"]);
    EXPECT_EQ (first["Plugin Format"], VardelAnalytics::getPluginFormatName());
    EXPECT_EQ (first["$os"], juce::SystemStats::getOperatingSystemName());
}

TEST (AnalyticsSession, EarlyActivationDayTable)
{
    const juce::String joined = "2026-03-01T22:30:00.123456Z";
    const auto joinedMs = parseSecondsTextToMillis (joined);
    // Months count from 0 in juce::Time, so 2 is March, and the final false asks for UTC. The
    // digits past the milliseconds are cut off: .123456 becomes 123.
    ASSERT_EQ (joinedMs, juce::Time (2026, 2, 1, 22, 30, 0, 123, false).toMilliseconds());
    // Division drops the time of day, so days are UTC calendar days and not spans of 24 hours.
    // Joined on 1 March at 22:30, onDay (1, 12) is 2 March at 12:00: just 13.5 hours later, yet
    // day 1.
    const auto onDay = [&] (int day, int hour = 0) { return (joinedMs / dayMs + day) * dayMs + hour * 3600000; };

    struct Use { int day; bool fires; int dayIndex; };
    // The second distinct day fires, provided it is no later than day 4. A repeated day is stored
    // once, and nothing is added after firing or on day 5. In the first row day 0 is stored, its
    // repeat changes nothing, day 1 fires, and day 2 leaves the list at two dates. Days before the
    // creation time count too, but fire with index -1.
    const struct { const char* name; const char* initialState; std::vector<Use> uses; const char* finalDays; } cases[] = {
        { "creation day, then again, then the next day", nullptr,
          { { 0, false, -1 }, { 0, false, -1 }, { 1, true, 1 }, { 2, false, -1 } }, "2026-03-01,2026-03-02" },
        { "days 3 and 4", nullptr, { { 3, false, -1 }, { 4, true, 4 } }, "2026-03-04,2026-03-05" },
        { "first use on day 4, second only on day 5", nullptr, { { 4, false, -1 }, { 5, false, -1 } }, "2026-03-05" },
        { "another process recorded two days", R"({"version": 1, "days": ["2026-03-01", "2026-03-02"], "fired": false})",
          { { 2, true, 2 } }, "2026-03-01,2026-03-02,2026-03-03" },
        { "already fired", R"({"version": 1, "days": ["2026-03-01"], "fired": true})", { { 1, false, -1 } }, "2026-03-01" },
        { "a damaged state counts as empty", "{not json", { { 1, false, -1 } }, "2026-03-02" },
        { "a creation time in the future passes", nullptr, { { -2, false, -1 }, { -1, true, -1 } }, "2026-02-27,2026-02-28" },
    };

    for (const auto& c : cases)
    {
        const auto work = vardel::test::makeTemporaryFolder ("activation-");
        const auto state = work.getChildFile ("cache").getChildFile (".early-activation");
        // Without an initial state even the cache folder is absent, so the evaluation has to
        // create it for the expected days to be found.
        if (c.initialState != nullptr)
        {
            state.getParentDirectory().createDirectory();
            state.replaceWithText (c.initialState);
        }

        for (const auto& use : c.uses)
        {
            const auto decision = evaluateEarlyActivation (joined, state, onDay (use.day, 12));
            EXPECT_EQ (decision.shouldFire, use.fires) << c.name << ", day " << use.day;
            EXPECT_EQ (decision.dayIndex, use.dayIndex) << c.name << ", day " << use.day;
        }

        const auto written = juce::JSON::parse (state);
        juce::StringArray days;
        if (const auto* list = written["days"].getArray())
            for (const auto& day : *list)
                days.add (day.toString());

        EXPECT_EQ (days.joinIntoString (","), c.finalDays) << c.name;
        work.deleteRecursively();
    }
}
