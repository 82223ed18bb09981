/*
 * Gives tests two ends of error reporting to watch. Collector is the far end: it answers posts at
 * one path with a chosen status and lets a test wait for envelopes and read their events.
 * ErrorReportScope is the near end: it swaps the process-wide sink for a local one and owns a
 * temporary folder. Declare the scope before a SentryConfig that uses its folder, so the config is
 * destroyed first.
 */
#pragma once

#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

namespace vardel::test
{
    constexpr const char* publicKey = "0123456789abcdef0123456789abcdef";
    constexpr const char* envelopePath = "/api/42/envelope/";

    /** The local fake error-report service: it takes envelopes at envelopePath. */
    struct Collector
    {
        Collector() { answer (200); }

        void answer (int status) { service.route ("POST", envelopePath, FakeWebService::Reply::json (status, "{}")); }

        juce::String dsn() const
        {
            return "http://" + juce::String (publicKey) + "@" + service.getOrigin().fromFirstOccurrenceOf ("://", false, false) + "/42";
        }

        bool waitForEnvelopes (size_t count, int timeoutMs = 10000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (service.receivedAt (envelopePath).size() < count && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (20);
            /* Asks once more, so an envelope that came in just at the deadline still counts. */
            return service.receivedAt (envelopePath).size() >= count;
        }

        /** The event of the nth envelope, after checking the envelope's framing. */
        juce::var event (size_t index) const
        {
            const auto body = juce::String (service.receivedAt (envelopePath).at (index).body);
            /* trimEnd drops a closing line break, which could otherwise count as a fourth line. */
            const auto lines = juce::StringArray::fromLines (body.trimEnd());
            EXPECT_EQ (lines.size(), 3);
            const auto header = juce::JSON::parse (lines[0]);
            const auto item = juce::JSON::parse (lines[1]);
            const auto payload = juce::JSON::parse (lines[2]);
            EXPECT_EQ (item["type"].toString(), "event");
            /* The length is in UTF-8 bytes, not characters: one "é" counts as 2. */
            EXPECT_EQ ((int) item["length"], (int) lines[2].getNumBytesAsUTF8());
            EXPECT_EQ (header["event_id"], payload["event_id"]);
            return payload;
        }

        FakeWebService service;
    };

    /** A folder of reporting of its own, with a local sink in place of the installed one. */
    struct ErrorReportScope
    {
        juce::File folder = makeTemporaryFolder ("reports-");
        juce::File envelopes = folder.getChildFile (".sentry-native");
        std::shared_ptr<LocalErrorReportSink> local = std::make_shared<LocalErrorReportSink>();
        /* Members are initialised in this order, so local exists before it is installed. */
        std::shared_ptr<ErrorReportSink> previous = ErrorReportSink::install (local);

        ~ErrorReportScope()
        {
            ErrorReportSink::install (previous);
            folder.deleteRecursively();
        }

        int envelopeCount() const { return envelopes.findChildFiles (juce::File::findFiles, false, "*.envelope").size(); }
    };
}
