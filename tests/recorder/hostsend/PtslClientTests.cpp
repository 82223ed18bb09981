/*
 * Runs PtslClient against a fake server in the same process and checks both what the client sends
 * and how it reports each kind of answer. The first command makes the client register and keep the
 * session id it gets, which later commands carry. Tests script the answers by command number, call
 * the client, then compare the returned result with the calls the server recorded. Timeouts,
 * cancelling and a closed port are covered by measuring elapsed time.
 */
#include "recorder/hostsend/PtslClient.h"
#include "recorder/hostsend/PtslMessages.h"
#include "support/hostsend/FakePtslServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vardel;
using vardel::test::FakePtslServer;
using Answer = FakePtslServer::Answer;

namespace
{
    struct PtslClientFixture : ::testing::Test
    {
        PtslClientFixture()
        {
            // Every test of the fixture starts with a registration that succeeds; a test that
            // needs another outcome replaces this answer.
            server.answer (70, Answer::withBody (R"({"session_id":"session-7"})"));
        }

        FakePtslServer server;
        // Must follow server, because it is built from the server's port. It is also destroyed
        // first, while the server still exists.
        PtslClient client { server.getPort() };
    };

    juce::var parse (const char* json) { return juce::JSON::parse (json); }
}

TEST_F (PtslClientFixture, TheFirstCommandRegistersAndLaterOnesCarryTheSession)
{
    server.answer (55, Answer::withBody (R"({"version":2025,"version_minor":6})"));

    const auto version = client.sendCommand (55, {}, 5000);
    ASSERT_EQ (version.status, PtslClient::ok) << version.message;
    EXPECT_EQ ((int) version.body["version"], 2025);
    EXPECT_EQ (client.sendCommand (3, parse (ptslCommands::trackListBody), 5000).status, PtslClient::ok);

    const auto calls = server.getCalls();
    // Three calls for two commands: one registration, then the commands themselves. A fourth would
    // mean that the client registered again without need.
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].command, 70);
    EXPECT_EQ (calls[0].sessionId, "") << "RegisterConnection carries no session";
    EXPECT_EQ (calls[0].bodyText, R"({"company_name":"Vardel","application_name":"Vardel Studio"})");
    EXPECT_FALSE (calls[1].hasBody) << "a void body sends no body field";

    for (const auto& call : calls)
    {
        EXPECT_EQ (call.path, "/ptsl.PTSL/SendGrpcRequest");
        EXPECT_EQ (call.authority, "localhost:31416");
        EXPECT_EQ (call.version, 2025);
        EXPECT_EQ (call.versionMinor, 6);
        EXPECT_EQ (call.sessionId, call.command == 70 ? "" : "session-7");
    }

    EXPECT_EQ (calls[2].body, nlohmann::json::parse (ptslCommands::trackListBody));
}

TEST_F (PtslClientFixture, AForgottenSessionIsRegisteredOnceMore)
{
    const auto forgotten = Answer::failedTask ("PT_UnknownError", "Call RegisterConnection first");
    // This answer is used up by the first attempt. The client then registers again and repeats the
    // command, which gives 70, 82, 70, 82.
    server.answerOnce (82, forgotten);
    EXPECT_EQ (client.sendCommand (82, {}, 5000).status, PtslClient::ok);
    EXPECT_EQ (server.getCommands(), (std::vector<int> { 70, 82, 70, 82 }));

    // The same failure twice: returned after the single retry.
    server.answerOnce (82, forgotten);
    server.answerOnce (82, forgotten);
    const auto twice = client.sendCommand (82, {}, 5000);
    EXPECT_EQ (twice.status, PtslClient::commandFailed);
    EXPECT_EQ (twice.message, "Call RegisterConnection first");
    // The list is cumulative: the first four entries are from the call above. The second call adds
    // 82, 70, 82 and begins without 70 because the client still holds a session.
    EXPECT_EQ (server.getCommands(), (std::vector<int> { 70, 82, 70, 82, 82, 70, 82 }));
}

TEST_F (PtslClientFixture, AnswersMapToTheirStatusesAndTexts)
{
    struct Case { const char* name; Answer answer; int status; const char* message; const char* errorType; };
    // For a failed task the message and error type come from the server unchanged, even when the
    // message is empty. For protocol errors the client writes the text itself and leaves the error
    // type empty.
    const Case cases[] {
        { "unsupported", Answer::failedTask ("PT_UnsupportedCommand", "nope"), PtslClient::unsupportedCommand, "nope", "PT_UnsupportedCommand" },
        { "command error", Answer::failedTask ("PT_InvalidParameter", "bad track"), PtslClient::commandFailed, "bad track", "PT_InvalidParameter" },
        { "command error without message", Answer::failedTask ("PT_UnknownError", ""), PtslClient::commandFailed, "", "PT_UnknownError" },
        { "gRPC status with message", Answer::status (13, "boom"), PtslClient::protocolError, "gRPC status 13: boom", "" },
        { "gRPC status without message", Answer::status (13, ""), PtslClient::protocolError, "gRPC status 13", "" },
        { "undecodable answer", Answer::rawBytes ("\x4B\x0A"), PtslClient::protocolError, "Malformed PTSL response", "" },
        { "unexpected task status", Answer::taskStatusOnly (2), PtslClient::protocolError, "Unexpected task status 2", "" },
        { "blank body", Answer::withBody ("  \n "), PtslClient::ok, "", "" },
        { "body that is not JSON", Answer::withBody ("{nope"), PtslClient::protocolError, "Malformed PTSL response", "" },
    };

    for (const auto& c : cases)
    {
        // Each scripted answer serves one request, so no case leaks into the next. Registration
        // happens only in the first round.
        server.answerOnce (124, c.answer);
        const auto result = client.sendCommand (124, {}, 5000);
        EXPECT_EQ (result.status, c.status) << c.name;
        EXPECT_EQ (result.message, juce::String (c.message)) << c.name;
        EXPECT_EQ (result.errorType, juce::String (c.errorType)) << c.name;

        if (c.status == PtslClient::ok)
        {
            // A body of nothing but white space counts as no body, not as broken JSON.
            EXPECT_TRUE (result.body.isVoid()) << c.name;
        }
    }
}

TEST_F (PtslClientFixture, ARegistrationWithoutSessionIdIsAProtocolError)
{
    server.answer (70, Answer::withBody (R"({"session_id":""})"));
    const auto result = client.sendCommand (55, {}, 5000);
    EXPECT_EQ (result.status, PtslClient::protocolError);
    EXPECT_EQ (result.message, "RegisterConnection returned no session_id");
    // Only the registration reached the server: without a session id, command 55 must not be sent.
    EXPECT_EQ (server.getCommands(), (std::vector<int> { 70 }));
}

TEST_F (PtslClientFixture, ASlowAnswerTimesOutAndACancelEndsItWithinASlice)
{
    server.answer (123, Answer::withBody ("{}").after (3000));
    // Registering beforehand keeps that exchange out of the times measured below.
    ASSERT_EQ (client.registerConnection().status, PtslClient::ok);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto slow = client.sendGrpcRequest (123, "{}", 300);
    EXPECT_EQ (slow.status, PtslClient::timedOut);
    EXPECT_EQ (slow.message, "No reply from Pro Tools within 300 ms");
    // The limit is below the 3000 ms the server waits, so passing proves that the client gave up
    // before the answer came.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2500.0);

    double cancelledAt = 0;
    std::thread canceller ([&]
    {
        juce::Thread::sleep (300);
        cancelledAt = juce::Time::getMillisecondCounterHiRes();
        client.cancel();
    });
    // With a limit of 60 seconds, the timeout cannot be what ends this request early.
    const auto cancelled = client.sendGrpcRequest (123, "{}", 60000);
    const auto ended = juce::Time::getMillisecondCounterHiRes();
    // The end time is taken before the join, so waiting for the thread does not count. The join
    // must come before cancelledAt is read, because the other thread writes it.
    canceller.join();

    EXPECT_EQ (cancelled.status, PtslClient::cancelled);
    EXPECT_EQ (cancelled.message, "Cancelled");
    EXPECT_LT (ended - cancelledAt, 400.0) << "about one slice of 100 ms (and a loaded machine)";
    EXPECT_EQ (client.sendCommand (55, {}, 5000).status, PtslClient::cancelled) << "a cancelled client stays cancelled";
}

TEST (PtslClient, NothingListeningIsUnreachableAfterAboutASecond)
{
    FakePtslServer server;
    // The port is read while the server is running, then the server stops, which leaves a valid
    // port number with nobody behind it.
    const auto port = server.getPort();
    server.stop();

    PtslClient client (port);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = client.sendCommand (55, {}, 5000);
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (result.status, PtslClient::unreachable);
    EXPECT_EQ (result.message, "Nothing listening on the PTSL port");
    EXPECT_LT (took, 2500.0);
    // The registration never succeeded, so no session id may have been stored.
    EXPECT_TRUE (client.getSessionId().isEmpty());
}
