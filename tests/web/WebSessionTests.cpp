/*
 * Drives the web client against a local service and checks how it refreshes tokens and loads
 * account data when threads, processes and sign-outs overlap. The tests force an overlap by
 * delaying or holding back an answer, and most wait until the service has recorded a request
 * before making the competing call. They then compare the outcome, the stored tokens and the
 * number of requests sent. Completion callbacks of the asynchronous fetches arrive only while the
 * test pumps messages.
 */
#include "WebClientFixture.h"

#include "support/ChildLockHolder.h"
#include "support/ToolProcess.h"
#include "core/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace vardel::test;

namespace
{
    const std::string refreshPath = "/api/v1/token/refresh/";

    // Builds a successful token answer by plain concatenation, so the arguments must not contain
    // characters that JSON needs escaped. The delay keeps a refresh in flight long enough for
    // another caller to meet it.
    FakeWebService::Reply tokens (const char* access, const char* refresh, int delayMs = 0)
    {
        auto reply = FakeWebService::Reply::json (200, std::string (R"({"access":")") + access + R"(","refresh":")" + refresh + R"("})");
        reply.delayMs = delayMs;
        return reply;
    }

    /** Runs the function on n threads released together; their results in thread order. */
    std::vector<int> together (int n, const std::function<int()>& function)
    {
        std::atomic<bool> go { false };
        // Sized before any thread starts, so that each thread writes its own element and the
        // vector never reallocates; no lock is needed.
        std::vector<int> results ((size_t) n, 0);
        std::vector<std::thread> threads;

        for (int i = 0; i < n; ++i)
            threads.emplace_back ([&, i]
            {
                // Threads that start early spin here, so the calls overlap instead of following
                // the order of thread creation.
                while (! go.load())
                    std::this_thread::yield();
                results[(size_t) i] = function();
            });

        go = true;
        // The results may be read only after every join.
        for (auto& t : threads)
            t.join();
        return results;
    }
}

TEST (TokenRefresh, ConcurrencyEightForcedRefreshesSendOneRequest)
{
    WebClientFixture f;
    f.signIn ("expired", "r1");
    // The half-second answer keeps the winning refresh open while the other seven arrive.
    f.service.route ("POST", refreshPath, tokens ("fresh", "r2", 500));

    auto outcomes = together (8, [&] { return f.web->refreshTokens (nullptr, true); });
    // Which thread wins is not fixed, so the outcomes are sorted: one 1 for the thread that sent
    // the request, then seven 2s for those that did not need to.
    std::sort (outcomes.begin(), outcomes.end());

    EXPECT_EQ (outcomes, (std::vector<int> { 1, 2, 2, 2, 2, 2, 2, 2 }));
    EXPECT_EQ (f.service.receivedAt (refreshPath).size(), 1u);
    EXPECT_EQ (f.user().getAccessToken(), "fresh");
    EXPECT_EQ (f.user().getRefreshToken(), "r2");
}

TEST (TokenRefresh, ConcurrencyAnUnforcedRefreshIsBusyWhileAnotherThreadOrProcessRefreshes)
{
    WebClientFixture f;
    f.signIn ("expired", "r1");
    f.service.route ("POST", refreshPath, tokens ("fresh", "r2", 600));

    std::thread first ([&] { EXPECT_EQ (f.web->refreshTokens (nullptr, true), RefreshOutcome::Refreshed); });
    // Waiting for the request to arrive proves the first thread is inside its refresh. Without
    // this, the unforced call below could run first and do the refresh itself.
    while (f.service.receivedAt (refreshPath).empty())
        juce::Thread::sleep (2);

    EXPECT_EQ (f.web->refreshTokens (nullptr, false), RefreshOutcome::Busy);
    // Joined before counting, so that a second request from either caller would be seen.
    first.join();
    EXPECT_EQ (f.service.receivedAt (refreshPath).size(), 1u);

    // Another instance holds the cross-process refresh lock.
    f.service.clearReceived();
    // Cleared records above and a held lock here make the last check meaningful: an empty list now
    // means that this call gave up before sending anything.
    const ChildLockHolder child (f.user().getRefreshProcessLock().getLockFile(), 3000);
    // If the child failed to take the lock, the outcome below would say nothing about other
    // processes, so the test stops here.
    ASSERT_TRUE (child.isHolding());
    EXPECT_EQ (f.web->refreshTokens (nullptr, false), RefreshOutcome::Busy);
    EXPECT_TRUE (f.service.receivedAt (refreshPath).empty());
}

TEST (TokenRefresh, ConcurrencyATokenRotatedByAnotherProcessIsRetriedOnce)
{
    WebClientFixture f;
    f.signIn ("expired", "r-old");

    // The answer depends on the token sent. "r-old" is refused, but only after the tool has
    // finished storing "r-new"; the client then finds a different token on disk and sends that,
    // which yields "r-newer".
    f.service.route ("POST", refreshPath, [] (const FakeWebService::Received& r)
    {
        if (r.formField ("refresh") == "r-new")
            return tokens ("fresh", "r-newer");

        // While the old token is on the wire, another instance rotates the file's token.
        runTestTool ({ "vardel_store_tool", "user-refresh", "r-new" });
        return FakeWebService::Reply::json (401, R"({"detail":"Token is blacklisted"})");
    });

    EXPECT_EQ (f.web->refreshTokens (nullptr, false), RefreshOutcome::Refreshed);
    const auto sent = f.service.receivedAt (refreshPath);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].formField ("refresh"), "r-old");
    EXPECT_EQ (sent[1].formField ("refresh"), "r-new");
    EXPECT_EQ (f.user().getRefreshToken(), "r-newer");
    // A refusal that the retry makes good is not reported.
    EXPECT_TRUE (f.reportsOf ("webManager.refresh").isEmpty());
}

TEST (TokenRefresh, ConcurrencyARefusalIsReportedWithItsContextsInKeyOrderAndKeepsTheTokens)
{
    // The reason is found in the detail text whatever its letter case, and "blacklisted" wins when
    // both words occur, as in the first case. The last case has status 200 but no refresh token:
    // it counts as a refusal too, and its access token must not be stored on its own.
    struct Case { int status; std::string body; const char* reason; const char* detail; };
    const Case cases[] = {
        { 401, R"({"detail":"Token is BlackListed and EXPIRED"})", "blacklisted", "Token is BlackListed and EXPIRED" },
        { 401, R"({"detail":"token has Expired"})",                "expired",     "token has Expired" },
        { 401, R"({"detail":""})",                                 "other",       "" },
        { 502, "<html>bad gateway</html>",                         "other",       "" },
        { 200, R"({"access":"only-access"})",                      "other",       "" },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f;
        f.signIn ("a0", "r0");
        auto reply = FakeWebService::Reply::json (c.status, c.body);
        f.service.route ("POST", refreshPath, reply);

        // Starts with a value no case expects, so an empty detail proves that the call wrote to
        // it.
        juce::String detail = "unset";
        EXPECT_EQ (f.web->refreshTokens (&detail, false), RefreshOutcome::Rejected) << c.body;
        EXPECT_EQ (detail, c.detail);
        EXPECT_EQ (f.user().getAccessToken(), "a0");
        EXPECT_EQ (f.user().getRefreshToken(), "r0");
        // Nothing else changes the stored token here, so the disk copy does not differ and no
        // retry takes place; only status and reason vary between cases.
        EXPECT_EQ (f.reportsOf ("webManager.refresh"),
                   juce::StringArray ("warning RefreshRejected: disk_copy_differed=false, process_lock_held=true, refresh_status="
                                      + juce::String (c.status) + ", retried_with_disk_copy=false, server_reason=" + c.reason)) << c.body;
    }
}

TEST (TokenRefresh, ConcurrencyNoRefreshTokenIsRejectedSilentlyAndNoAnswerThrows)
{
    {
        // Nobody is signed in, so even a forced refresh ends before any request or report.
        WebClientFixture f;
        EXPECT_EQ (f.web->refreshTokens (nullptr, true), RefreshOutcome::Rejected);
        EXPECT_TRUE (f.service.received().empty());
        EXPECT_TRUE (f.reports->getReports().empty());
    }

    // Nothing listens at this origin. A missing answer is thrown as an exception rather than
    // returned as a refusal, and the stored token stays usable.
    WebClientFixture f ({ { "VARDEL_WEB_SERVICE_ORIGIN", closedLoopbackOrigin() } });
    f.signIn ("a0", "r0");
    EXPECT_THROW (f.web->refreshTokens (nullptr, true), vsweb::BadWebRequestException);
    EXPECT_EQ (f.user().getRefreshToken(), "r0");
    // The locks were given back on the way out: an unforced refresh is not busy but tries again.
    EXPECT_THROW (f.web->refreshTokens (nullptr, false), vsweb::BadWebRequestException);
}

//==============================================================================
TEST (AccountSession, ConcurrencyOfTwoFetchesOnlyTheSecondAppliesAndBothFinish)
{
    WebClientFixture f;
    f.signIn ("a", "r");

    // Atomic because the service's handlers run beside the test thread, which reads and sets them
    // too.
    std::atomic<int> packageCalls { 0 }, keyCalls { 0 };
    std::atomic<bool> secondDone { false };
    f.service.route ("GET", "/api/v1/packages/", [&] (const FakeWebService::Received&)
    {
        return FakeWebService::Reply::json (200, ++packageCalls == 1 ? R"([{"slug":"first"}])" : R"([{"slug":"second"}])");
    });
    // The first fetch finishes last: its key is answered only once the second has finished
    // (a fixed delay lost that race on a loaded machine).
    f.service.route ("GET", "/api/v1/key-delivery/", [&] (const FakeWebService::Received&)
    {
        // Only the first key request is held. The wait is capped at about ten seconds (2000 sleeps
        // of 5 ms), so a second fetch that never finishes fails the test instead of hanging it.
        if (++keyCalls == 1)
            for (int waited = 0; ! secondDone.load() && waited < 10000; waited += 5)
                juce::Thread::sleep (5);
        return FakeWebService::Reply::json (200, R"({"claude-api-key":"k"})");
    });

    juce::StringArray done;
    f.web->fetchSessionData (WebManager::SessionFetch::Warmup, [&] { done.add ("first"); });
    // The second fetch may start only once the first has reached the key request; otherwise the
    // second could take the held answer and the order would be reversed.
    while (keyCalls.load() == 0)
        juce::Thread::sleep (2);
    f.web->fetchSessionData (WebManager::SessionFetch::Warmup, [&] { done.add ("second"); secondDone = true; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return done.size() == 2; }, 10000));
    EXPECT_EQ (done, juce::StringArray ("second", "first"));
    // The first fetch ended last, yet its package list must not replace the newer one. Its
    // callback still runs, so a caller waiting on it is not left hanging.
    EXPECT_EQ (f.web->getPackageList()[0]["slug"].toString(), "second");
}

TEST (AccountSession, ConcurrencyWarmUpStartsNothingWithoutTokensAndLeavesPresetsOutWhenSwitchedOff)
{
    {
        WebClientFixture f;
        f.web->warmup();
        // Gives a request that should not exist time to show up before the record is checked.
        pumpFor (300);
        EXPECT_TRUE (f.service.received().empty());
        EXPECT_TRUE (f.web->hasWarmedUp());
        EXPECT_NE (f.web->presetBrowserData, nullptr);
        EXPECT_TRUE ((bool) SettingsStore::getInstance().getValue (settings_keys::enable_vswpb)) << "stored as true when missing";
    }

    WebClientFixture f;
    // A refresh token alone, with an empty access token, is enough for the warm-up to start
    // fetching.
    f.signIn ("", "r");
    // Has to be stored before the warm-up, which would otherwise find the presets switched on by
    // default.
    SettingsStore::getInstance().setValue (settings_keys::enable_vswpb, false);
    f.service.route ("GET", "/api/v1/packages/", FakeWebService::Reply::json (200, "[]"));

    f.web->warmup();
    // The call returns before its requests are done; the flag turns true only while messages are
    // pumped.
    EXPECT_FALSE (f.web->hasWarmedUp());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return f.web->hasWarmedUp(); }, 10000));

    // A set, because neither the order of the requests nor a repeated one matters here, only which
    // paths were asked for. The key path has no answer set up in this test but is recorded all the
    // same.
    std::set<std::string> paths;
    for (const auto& r : f.service.received())
        paths.insert (r.path);
    EXPECT_EQ (paths, (std::set<std::string> { "/api/v1/packages/", "/api/v1/key-delivery/" }))
        << "packages and key only, no account record and no presets";
}

TEST (AccountSession, ConcurrencyThreeAccountRefreshesShareOneJobAndCallBackInOrder)
{
    WebClientFixture f;
    f.signIn ("a", "r");
    auto reply = FakeWebService::Reply::json (200, R"({"id":7,"email":"someone@example.com","name":"Someone"})");
    // Keeps the first job unfinished while the second and third calls join it.
    reply.delayMs = 200;
    f.service.route ("GET", "/api/v1/user/", reply);

    juce::StringArray order;
    // The name is captured by value because the loop variable has moved on by the time the
    // callbacks run.
    for (auto* name : { "one", "two", "three" })
        f.web->refreshAccountAsync ([&, name] { order.add (name); });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return order.size() == 3; }, 10000));
    EXPECT_EQ (order, juce::StringArray ("one", "two", "three"));
    EXPECT_EQ (f.service.receivedAt ("/api/v1/user/").size(), 1u);
    EXPECT_EQ (f.user().getUserEmail(), "someone@example.com");
    EXPECT_TRUE (f.web->pendingAccountCallbacks.empty());
}

TEST (AccountSession, ConcurrencyASignOutDuringTheAccountRequestDropsTheAnswer)
{
    WebClientFixture f;
    f.signIn ("a", "r");
    auto reply = FakeWebService::Reply::json (200, R"({"id":7,"email":"late@example.com"})");
    reply.delayMs = 400;
    f.service.route ("GET", "/api/v1/user/", reply);

    std::thread fetch ([&] { f.web->getUserData(); });
    // The sign-out must fall between the arrival of the request and its delayed answer. Signing
    // out sooner could stop the request from being made, and then no late answer would be tested.
    while (f.service.receivedAt ("/api/v1/user/").empty())
        juce::Thread::sleep (2);
    f.user().logOut();
    // After the join the late answer has been handled, so an empty email means it was dropped and
    // not merely still on its way.
    fetch.join();

    EXPECT_EQ (f.user().getUserEmail(), "");
    EXPECT_FALSE (f.user().isSignedIn());
}

TEST (AccountSession, TheKeyFollowsTheDeliveryAnswer)
{
    // Lists the delivery answers in order, the key expected afterwards and the number of delivery
    // requests. A 403 clears the key without a retry; a 401 leads to one refresh and one more
    // request, and a second 401 ends the attempt with an empty key.
    struct Case { std::vector<std::pair<int, std::string>> answers; const char* key; size_t requests; };
    const Case cases[] = {
        { { { 200, R"({"claude-api-key":"sk-1"})" } },                          "sk-1", 1 },
        { { { 403, R"({"detail":"no plan"})" } },                               "",     1 },
        // An expired access token: one forced refresh, one retry.
        { { { 401, "{}" }, { 200, R"({"claude-api-key":"sk-2"})" } },          "sk-2", 2 },
        { { { 401, "{}" }, { 401, "{}" } },                                     "",     2 },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f;
        f.signIn ("a", "r");
        // An old key is stored first, so an empty result shows that it was cleared.
        f.user().setLanguageModelKey ("previous");
        f.service.route ("POST", refreshPath, tokens ("a2", "r2"));

        std::atomic<size_t> call { 0 };
        f.service.route ("GET", "/api/v1/key-delivery/", [&] (const FakeWebService::Received&)
        {
            // The index stops at the last answer, so an unexpected extra request repeats it
            // instead of reading past the end; the request count below then exposes it.
            const auto& answer = c.answers[std::min (call++, c.answers.size() - 1)];
            return FakeWebService::Reply::json (answer.first, answer.second);
        });

        f.web->fetchLanguageModelKey();
        EXPECT_EQ (f.user().getLanguageModelKey(), c.key) << c.answers[0].second;
        EXPECT_EQ (f.service.receivedAt ("/api/v1/key-delivery/").size(), c.requests);
        // Each request after the first is preceded by one refresh: one request means no refresh,
        // two mean one.
        EXPECT_EQ (f.service.receivedAt (refreshPath).size(), c.requests - 1);
    }

    // With no answer at all the key is kept, unlike after a refusal, and the failure is reported
    // once.
    WebClientFixture f ({ { "VARDEL_WEB_SERVICE_ORIGIN", closedLoopbackOrigin() } });
    f.signIn ("a", "r");
    f.user().setLanguageModelKey ("kept");
    f.web->fetchLanguageModelKey();
    EXPECT_EQ (f.user().getLanguageModelKey(), "kept");
    EXPECT_EQ (f.reportsOf ("webManager.getKeyDelivery"), juce::StringArray ("warning NetworkError: exception=0"));
}

TEST (AccountSession, ReadResponseStringReadsOnlyMembersOfSuccessfulObjects)
{
    // A number is returned as text. A missing member, an empty name, an array instead of an object
    // and a failed response all give an empty string, so callers cannot tell these apart by the
    // result.
    EXPECT_EQ (readResponseString (makeResponse (true, R"({"k":"v","n":5})"), "k"), "v");
    EXPECT_EQ (readResponseString (makeResponse (true, R"({"k":"v","n":5})"), "n"), "5");
    EXPECT_EQ (readResponseString (makeResponse (true, R"({"k":"v"})"), "missing"), "");
    EXPECT_EQ (readResponseString (makeResponse (true, R"({"k":"v"})"), ""), "");
    EXPECT_EQ (readResponseString (makeResponse (true, R"(["k"])"), "k"), "");
    EXPECT_EQ (readResponseString (makeResponse (false, R"({"k":"v"})"), "k"), "");
}
