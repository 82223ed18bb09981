/*
 * Runs the analytics destination against a local web server and checks what is sent, when, and
 * what is left on disk. makeEvent() numbers each event in its "index" parameter, so a test can
 * follow it from the queue through the pending file into a request. FakeCollector turns the
 * received batches back into those numbers. Tests that need a folder, a server and a destination
 * declare them in that order, so the destination is destroyed first, while the other two still
 * exist.
 */
#include "support/CapturingLogger.h"
#include "support/FakeWebService.h"
#include "support/ToolProcess.h"
#include "web/AnalyticsDest.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <stdlib.h>

using VardelAnalytics::Mixpanel::AnalyticsDest;
using Event = juce::AnalyticsDestination::AnalyticsEvent;
using vardel::test::FakeWebService;

namespace
{
    // projectA is the default of makeDestination(), and its digits also stand in the expected
    // project_id header. projectB only names a file that must be left alone.
    constexpr const char* projectA = "8604273";
    constexpr const char* projectB = "7921386";

    // Type 99 stands for a type without a name; other types give names such as "Event 7".
    juce::String nameFor (int type) { return type == 99 ? juce::String() : "Event " + juce::String (type); }

    Event makeEvent (int index, juce::StringPairArray parameters = {})
    {
        // Set after the caller's own parameters, so "index" comes last; the property order test
        // relies on that. The timestamp below is the millisecond counter, not the time of day.
        parameters.set ("index", juce::String (index));
        juce::StringPairArray user;
        user.set ("Plugin Format", "VST3");
        return { "event " + juce::String (index), 7, juce::Time::getMillisecondCounter(), parameters, "user-1", user };
    }

    /** A collector on 127.0.0.1 that answers imports with the statuses it is given (the last
        one repeats) and notes when each batch arrived and what it held. */
    struct FakeCollector
    {
        FakeCollector()
        {
            service.route ("POST", path (vsweb::serviceAddresses().analyticsImportUrl), [this] (const FakeWebService::Received& request)
            {
                // Requests are handled while the test reads the results, so both sides take this
                // lock.
                const std::lock_guard<std::mutex> guard (lock);
                arrivals.push_back (juce::Time::getMillisecondCounterHiRes());
                // Splitting at either character leaves an empty token between "\r" and "\n", which
                // the next line removes. What remains is one string per record.
                batches.push_back (juce::StringArray::fromTokens (juce::String (request.body), "\r\n", {}));
                batches.back().removeEmptyStrings();
                // The new batch is already counted, so the first request takes index 0. With {
                // 503, 200 } the first answer is 503 and every later one 200.
                const auto status = statuses[juce::jmin (batches.size() - 1, statuses.size() - 1)];
                return FakeWebService::Reply::json (status, "{}");
            });
        }

        static std::string path (const juce::String& url)
        {
            // getSubPath() returns the path without its leading slash, while routes are registered
            // with one.
            return ("/" + juce::URL (url).getSubPath()).toStdString();
        }

        std::vector<juce::StringArray> getBatches() const
        {
            // Returns a copy, so the caller can walk through it without the lock while more
            // batches arrive.
            const std::lock_guard<std::mutex> guard (lock);
            return batches;
        }

        std::vector<double> getArrivals() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return arrivals;
        }

        /** The "index" of every record received, in order. */
        juce::StringArray indices() const
        {
            // A record that was sent again appears again, so comparing this list also reveals
            // resends.
            juce::StringArray all;
            for (const auto& batch : getBatches())
                for (const auto& line : batch)
                    all.add (juce::JSON::parse (line)["properties"]["index"].toString());
            return all;
        }

        // Counts arrivals, resends included: one event answered twice with 503 counts as two. A
        // true result does not show that nothing more will follow, so several tests pause
        // afterwards before they compare.
        bool waitForRecords (int count, int timeoutMs = 10000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (indices().size() < count && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (20);
            return indices().size() >= count;
        }

        FakeWebService service;
        // Built from the service, so it must be declared after it.
        const vardel::test::ScopedFakeServiceAddresses addresses { service };
        // A test that needs other answers replaces these before it makes its destination, so that
        // no request is answered while the list changes.
        std::vector<int> statuses { 200 };
        // Mutable because the const getters have to lock it.
        mutable std::mutex lock;
        std::vector<double> arrivals;
        std::vector<juce::StringArray> batches;
    };

    std::unique_ptr<AnalyticsDest> makeDestination (const juce::File& folder, const juce::String& project = projectA)
    {
        // The second argument comes back as "$token" in profile updates and the third in the
        // authorization header of imports. The tests spell both out, so they have to change
        // together.
        return std::make_unique<AnalyticsDest> (project, "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8", "NWU5ZDNiNzE6", nameFor, folder);
    }

    void writePending (const juce::File& file, int firstIndex, int count)
    {
        std::deque<Event> events;
        for (int i = 0; i < count; ++i)
            events.push_back (makeEvent (firstIndex + i));
        // The destination creates the folder itself, but some tests write their files before one
        // exists.
        file.getParentDirectory().createDirectory();
        // The text comes from the destination's own formatter, so these files look like those of
        // an earlier run. A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE (file.replaceWithText (AnalyticsDest::formatPendingDocument (events)));
    }

    juce::StringArray expectedIndices (int first, int count)
    {
        juce::StringArray all;
        for (int i = first; i < first + count; ++i)
            all.add (juce::String (i));
        return all;
    }

    /** A folder no other process is given: tests started at the same moment in parallel must not
        share pending files. */
    struct Folder
    {
        juce::File folder = makeUnique();
        // Initialised from the folder above, so the order of the two members matters. The name has
        // to match the subfolder the destination uses.
        juce::File pending = folder.getChildFile ("analytics_pending");

        ~Folder() { folder.deleteRecursively(); }

        static juce::File makeUnique()
        {
            // mkdtemp() writes the final name over the X characters, so it needs a string it may
            // change. If it fails, the result is an empty File.
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("analytics-XXXXXX")
                               .getFullPathName().toStdString();
            return ::mkdtemp (pattern.data()) != nullptr ? juce::File (juce::String::fromUTF8 (pattern.c_str())) : juce::File();
        }
    };
}

TEST (AnalyticsDest, BatchRecordsCarryTimeInSecondsIdsAndPropertiesInOrder)
{
    juce::StringPairArray withTime;
    // Given in milliseconds, while the record carries whole seconds: 1700000123999 becomes
    // 1700000123, cut off and not rounded.
    withTime.set ("time", "1700000123999");
    withTime.set ("Plugin Format", "override");
    auto timed = makeEvent (1, withTime);
    auto unnamed = makeEvent (2);
    unnamed.eventType = 99;

    // A lower bound for the time of the second event, which brings no "time" parameter.
    const auto before = juce::Time::currentTimeMillis() / 1000;
    const auto body = AnalyticsDest::formatBatch ({ timed, unnamed }, nameFor);
    const auto lines = juce::StringArray::fromTokens (body, "\n", {});
    ASSERT_EQ (lines.size(), 2);
    // Records are separated by "\r\n" and nothing follows the last one. Splitting at "\n" alone
    // therefore leaves the "\r" on the first line.
    EXPECT_TRUE (lines[0].endsWith ("\r"));
    EXPECT_FALSE (body.endsWith ("\n"));

    const auto first = juce::JSON::parse (lines[0]);
    EXPECT_EQ (first["event"].toString(), "Event 7");
    auto* properties = first["properties"].getDynamicObject();
    ASSERT_NE (properties, nullptr);

    juce::StringArray names;
    for (const auto& property : properties->getProperties())
        names.add (property.name.toString());

    // A parameter named like a user property replaces it where it stood; "time" is not repeated.
    EXPECT_EQ (names, juce::StringArray ({ "time", "distinct_id", "$insert_id", "Plugin Format", "index" }));
    EXPECT_EQ ((juce::int64) first["properties"]["time"], 1700000123);
    EXPECT_EQ (first["properties"]["Plugin Format"].toString(), "override");
    EXPECT_EQ (first["properties"]["distinct_id"].toString(), "user-1");

    const auto second = juce::JSON::parse (lines[1]);
    EXPECT_EQ (second["event"].toString(), "");
    EXPECT_GE ((juce::int64) second["properties"]["time"], before);
    EXPECT_NE (second["properties"]["$insert_id"], first["properties"]["$insert_id"]);
    EXPECT_EQ (second["properties"]["$insert_id"].toString().length(), 36);

    // A retried batch carries new insert ids.
    const auto again = juce::JSON::parse (AnalyticsDest::formatBatch ({ timed }, nameFor));
    EXPECT_NE (again["properties"]["$insert_id"], first["properties"]["$insert_id"]);
}

TEST (AnalyticsDest, PendingFilesKeepTheLoggingTimeAndSkipWhatIsNotAnEventList)
{
    Folder f;
    const auto file = f.folder.getChildFile ("p.xml");

    auto event = makeEvent (3);
    // Five seconds back on the millisecond counter must come out as five seconds back on the
    // clock. The counter means nothing to a later run, so the file holds a clock time in the
    // "time" parameter.
    event.timestamp = juce::Time::getMillisecondCounter() - 5000;
    const auto expectedTime = juce::Time::currentTimeMillis() - 5000;
    ASSERT_TRUE (file.replaceWithText (AnalyticsDest::formatPendingDocument ({ event })));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    auto restored = AnalyticsDest::readPendingFile (file);
    ASSERT_EQ (restored.size(), 1u);
    EXPECT_EQ (restored[0].name, "event 3");
    EXPECT_EQ (restored[0].eventType, 7);
    EXPECT_EQ (restored[0].userID, "user-1");
    EXPECT_EQ (restored[0].userProperties["Plugin Format"], "VST3");
    EXPECT_EQ (restored[0].parameters["index"], "3");
    // The two clocks are read at slightly different moments, hence the tolerance of 200 ms.
    EXPECT_NEAR ((double) restored[0].parameters["time"].getLargeIntValue(), (double) expectedTime, 200.0);

    // Saved again, it keeps the time at which it was first logged.
    ASSERT_TRUE (file.replaceWithText (AnalyticsDest::formatPendingDocument (restored)));
    // An exact match this time: an existing "time" parameter is carried over and not worked out
    // again from the timestamp.
    EXPECT_EQ (AnalyticsDest::readPendingFile (file)[0].parameters["time"], restored[0].parameters["time"]);

    // The third case lacks only the user_properties element, which is enough for the event to be
    // skipped.
    const struct { const char* text; size_t events; } cases[] = {
        { "not xml at all", 0 },
        { "<other><event name='a'><event_properties/><user_properties/></event></other>", 0 },
        { "<events><event name='a'><event_properties/></event></events>", 0 },
        // Attributes are taken by position, whatever their names; any child tag is an event.
        { "<events><x name='a' type='q'><event_properties><property k='one' v='1'/></event_properties>"
          "<user_properties/></x></events>", 1 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto events = AnalyticsDest::readPendingFile (file);
        EXPECT_EQ (events.size(), c.events) << c.text;

        if (! events.empty())
        {
            // The property's first attribute is its name and the second its value, so k='one'
            // v='1' gives "one" = "1". The type 'q' is not a number and reads as 0.
            EXPECT_EQ (events[0].parameters["one"], "1");
            EXPECT_EQ (events[0].eventType, 0);
            // Reading adds no time of its own when the file holds none.
            EXPECT_FALSE (events[0].parameters.containsKey ("time"));
        }
    }
}

TEST (AnalyticsDest, PluginFormatNamesFollowTheWrapperTable)
{
    const struct { juce::AudioProcessor::WrapperType type; const char* name; } cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, "Undefined" },
        { juce::AudioProcessor::wrapperType_VST, "VST" },
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "" },
        { juce::AudioProcessor::wrapperType_AAX, "AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
        { juce::AudioProcessor::wrapperType_LV2, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VardelAnalytics::getPluginFormatName ((int) c.type), c.name) << (int) c.type;

    Folder f;
    auto destination = makeDestination (f.folder);
    const auto name = destination->getPendingFile().getFileName();
    // The format of the running test program is asked for and not written out, because it depends
    // on how the tests are hosted.
    EXPECT_TRUE (name.startsWith (juce::String (projectA) + "_" + VardelAnalytics::getPluginFormatName() + "_")) << name;
    EXPECT_TRUE (name.endsWith (".xml"));
    EXPECT_EQ (name.length(), juce::String (projectA).length() + 1 + VardelAnalytics::getPluginFormatName().length() + 1 + 36 + 4);
    // Making the destination is enough to create the folder; no event has been logged yet.
    EXPECT_TRUE (f.pending.isDirectory());
}

TEST (AnalyticsDest, FortyFiveEventsGoOutAsTwentyTwentyAndFiveASecondApart)
{
    Folder f;
    FakeCollector collector;

    // An empty queue sends nothing.
    auto destination = makeDestination (f.folder);
    // Longer than the period of 1000 ms, so at least one chance to send has passed.
    juce::Thread::sleep (1300);
    destination.reset();
    EXPECT_TRUE (collector.getBatches().empty());

    // Queued all at once: restored from an earlier run.
    writePending (f.pending.getChildFile (juce::String (projectA) + "_VST3_earlier.xml"), 0, 45);
    destination = makeDestination (f.folder);

    ASSERT_TRUE (collector.waitForRecords (45));
    const auto batches = collector.getBatches();
    // A batch holds at most 20 events, so 45 go out as 20, 20 and 5.
    ASSERT_EQ (batches.size(), 3u);
    EXPECT_EQ (batches[0].size(), 20);
    EXPECT_EQ (batches[1].size(), 20);
    EXPECT_EQ (batches[2].size(), 5);
    EXPECT_EQ (collector.indices(), expectedIndices (0, 45));

    const auto arrivals = collector.getArrivals();
    // One period apart: never early, and late only by a loaded machine's scheduling.
    EXPECT_GE (arrivals[1] - arrivals[0], 900.0);
    EXPECT_LT (arrivals[1] - arrivals[0], 1900.0);
    EXPECT_GE (arrivals[2] - arrivals[1], 900.0);
    EXPECT_LT (arrivals[2] - arrivals[1], 1900.0);

    const auto request = collector.service.received().front();
    for (const auto* line : { "strict: 1", "project_id: 8604273", "accept: application/json",
                              "content-type: application/x-ndjson", "authorization: Basic NWU5ZDNiNzE6" })
        EXPECT_TRUE (request.hasLine (line)) << line;

    destination.reset();
    // An orderly stop with an empty queue leaves neither a pending file nor a lock file behind.
    EXPECT_TRUE (f.pending.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
}

TEST (AnalyticsDest, BusyAnswersAreRetriedWithADoublingPeriodAndRefusalsAreDroppedOnce)
{
    Folder f;
    FakeCollector collector;
    // One status per batch: event 0 gets 503, 503 and 200, events 1 and 2 are refused with 400,
    // and event 3 is accepted.
    collector.statuses = { 503, 503, 200, 400, 400, 200 };
    auto sink = std::make_shared<LocalErrorReportSink>();
    // Installing returns the sink used so far, which is put back at the end, after the destination
    // has gone.
    const auto previous = ErrorReportSink::install (sink);
    auto destination = makeDestination (f.folder);

    destination->logEvent (makeEvent (0));
    // Three records here are the same event sent three times.
    ASSERT_TRUE (collector.waitForRecords (3, 15000));

    auto arrivals = collector.getArrivals();
    ASSERT_EQ (arrivals.size(), 3u);
    // Never early; late by a loaded machine's scheduling at most, well short of the next period.
    EXPECT_GE (arrivals[1] - arrivals[0], 1900.0);
    EXPECT_LT (arrivals[1] - arrivals[0], 3500.0);
    EXPECT_GE (arrivals[2] - arrivals[1], 3900.0);
    EXPECT_LT (arrivals[2] - arrivals[1], 5500.0);
    EXPECT_EQ (collector.indices(), juce::StringArray ({ "0", "0", "0" }));
    // The accepted batch sets the period back to its starting value.
    EXPECT_EQ (destination->getCurrentPeriodMs(), 1000);

    // Two refused batches: neither is sent again, one report.
    destination->logEvent (makeEvent (1));
    // Waiting before the next event is logged gives each event a batch of its own; together they
    // could share one, and the statuses would no longer line up.
    ASSERT_TRUE (collector.waitForRecords (4));
    destination->logEvent (makeEvent (2));
    ASSERT_TRUE (collector.waitForRecords (5));
    destination->logEvent (makeEvent (3));
    ASSERT_TRUE (collector.waitForRecords (6));
    // One more period, in which a refused batch would turn up again if it had been kept.
    juce::Thread::sleep (1300);

    EXPECT_EQ (collector.indices(), juce::StringArray ({ "0", "0", "0", "1", "2", "3" }));
    EXPECT_EQ (sink->getLines ("analytics.import"), juce::StringArray ({ "warning: The collector refused a batch of 1 events (400)" }));

    destination.reset();
    ErrorReportSink::install (previous);
}

TEST (AnalyticsDest, ThePeriodDoublesUpToAMinute)
{
    // Doubling 32000 would give 64000, which is cut to 60000, and from there the period no longer
    // grows.
    const struct { int period, next; } cases[] = {
        { 1000, 2000 }, { 2000, 4000 }, { 16000, 32000 }, { 32000, 60000 }, { 60000, 60000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AnalyticsDest::doubledPeriod (c.period), c.next) << c.period;
}

TEST (AnalyticsDest, ConcurrencyStoppingDuringAHangingRequestCancelsItAndKeepsTheQueue)
{
    Folder f;
    FakeWebService service;
    FakeWebService::Reply silent;
    silent.silent = true;
    // This server is routed by hand because FakeCollector always answers. The path has to be the
    // one imports are sent to, or the wait below never ends.
    service.route ("POST", FakeCollector::path (service.configuration().analyticsRelayOrigin + "/tr7vpz2hm5xsca/import"), silent);
    const vardel::test::ScopedFakeServiceAddresses addresses (service);
    // JUCE logs a message containing "killing thread" when a thread has to be stopped by force;
    // its absence shows that the thread ended by itself.
    vardel::test::CapturingLogger logger;

    auto destination = makeDestination (f.folder);
    for (int i = 0; i < 25; ++i)
        destination->logEvent (makeEvent (i));

    // Stopping before the request is under way would not test the cancelling.
    while (service.received().empty())
        juce::Thread::sleep (10);

    // Asked for now, because the destination is gone by the time the file is read.
    const auto pendingFile = destination->getPendingFile();
    const auto start = juce::Time::getMillisecondCounter();
    destination.reset();
    const auto stopMs = juce::Time::getMillisecondCounter() - start;

    EXPECT_LT (stopMs, 3000u);
    EXPECT_FALSE (logger.getText().contains ("killing thread"));

    juce::StringArray saved;
    for (const auto& event : AnalyticsDest::readPendingFile (pendingFile))
        saved.add (event.parameters["index"]);
    // Events taken for the unanswered request count as unsent. They must be saved too, and ahead
    // of those still waiting.
    EXPECT_EQ (saved, expectedIndices (0, 25));
}

TEST (AnalyticsDest, ConcurrencyWhileTheCollectorFailsThePendingFileFollowsTheQueue)
{
    Folder f;
    FakeCollector collector;
    collector.statuses = { 503, 200 };
    writePending (f.pending.getChildFile (juce::String (projectA) + "_VST3_earlier.xml"), 0, 2);
    auto destination = makeDestination (f.folder);

    // These two records are the first attempt, which was answered with 503, so both events stay in
    // the queue.
    ASSERT_TRUE (collector.waitForRecords (2));
    // Events logged after the failure reach the file within a tick, long before the retry.
    destination->logEvent (makeEvent (2));
    // The retry is due only after 2000 ms. Finding three events in the file after 400 ms shows
    // that it is updated between attempts.
    juce::Thread::sleep (400);
    EXPECT_EQ (AnalyticsDest::readPendingFile (destination->getPendingFile()).size(), 3u);

    // Two records from the failed attempt and three from the retry make five.
    ASSERT_TRUE (collector.waitForRecords (5));
    // The collector notes a batch before it answers, so the destination needs a moment to take in
    // the answer and remove its file.
    juce::Thread::sleep (300);
    EXPECT_FALSE (destination->getPendingFile().exists());
    EXPECT_EQ (collector.indices(), juce::StringArray ({ "0", "1", "0", "1", "2" }));
}

TEST (AnalyticsDest, ClaimsPendingFilesOfItsProjectAndStaleClaimsBeforeNewEvents)
{
    Folder f;
    FakeCollector collector;
    f.pending.createDirectory();

    writePending (f.pending.getChildFile (juce::String (projectA) + "_VST3_old.xml"), 0, 3);
    writePending (f.pending.getChildFile (juce::String (projectB) + "_VST3_other.xml"), 100, 2);
    // One minute past the limit, so the claim counts as abandoned. The age is taken from the time
    // in the file name; the file itself has just been written.
    const auto staleTime = juce::Time::currentTimeMillis() - AnalyticsDest::staleClaimMs - 60000;
    writePending (f.pending.getChildFile ("." + juce::String (projectA) + "_" + juce::String (staleTime) + "_x.claim"), 10, 2);
    // A claim this recent may belong to a process that is still running, so it must stay
    // untouched.
    const auto freshClaim = f.pending.getChildFile ("." + juce::String (projectA) + "_" + juce::String (juce::Time::currentTimeMillis()) + "_y.claim");
    writePending (freshClaim, 20, 2);
    // A file of the right project without any events; it must be cleared away, as the list of
    // remaining files shows.
    ASSERT_TRUE (f.pending.getChildFile (juce::String (projectA) + "_bad.xml").replaceWithText ("<nothing/>"));

    auto destination = makeDestination (f.folder);
    destination->logEvent (makeEvent (50));

    ASSERT_TRUE (collector.waitForRecords (6));
    // Stale claims come first (10, 11), then the pending file (0 to 2), then the new event 50. The
    // events of the fresh claim and of the other project are missing on purpose.
    EXPECT_EQ (collector.indices(), juce::StringArray ({ "10", "11", "0", "1", "2", "50" }));
    juce::Thread::sleep (300);

    juce::StringArray left;
    for (const auto& file : f.pending.findChildFiles (juce::File::findFiles, false, "*"))
        if (file != AnalyticsDest::lockFileOf (destination->getPendingFile()))
            left.add (file.getFileName());
    // The order in which files are found is not fixed. Sorted with case respected, the claim comes
    // first because "." sorts before digits.
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray (freshClaim.getFileName(), juce::String (projectB) + "_VST3_other.xml"));

    // Its own file written while running is not claimed by itself.
    destination.reset();
}

TEST (AnalyticsDest, ConcurrencyTwoProcessesOnOnePendingFileSendItOnce)
{
    Folder f;
    FakeCollector collector;
    writePending (f.pending.getChildFile (juce::String (projectA) + "_Standalone_shared.xml"), 0, 12);
    const auto origin = collector.service.getOrigin();

    // Each thread runs the tool as a separate process, because claiming a file has to work between
    // processes and not just between objects in one.
    std::vector<std::thread> instances;
    for (int i = 0; i < 2; ++i)
        instances.emplace_back ([&]
        {
            vardel::test::runTestTool ({ "vardel_telemetry_tool", "analytics-run", origin, f.folder.getFullPathName(), projectA, "1500" });
        });

    for (auto& instance : instances)
        instance.join();

    // Both tools have ended, so there is nothing to wait for. If each had sent the file, there
    // would be 24 records.
    EXPECT_EQ (collector.indices(), expectedIndices (0, 12));
    EXPECT_TRUE (f.pending.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
}

TEST (AnalyticsDest, EventsLoggedJustBeforeTheStopAreSentOnceByTheNextStart)
{
    Folder f;
    FakeCollector collector;

    // The stop does not wait for the next period: the last events are kept, not sent now.
    auto destination = makeDestination (f.folder);
    for (int i = 0; i < 3; ++i)
        destination->logEvent (makeEvent (i));
    // Stopped well within the first period, so the three events can reach the collector only
    // through the pending file.
    destination.reset();

    destination = makeDestination (f.folder);
    ASSERT_TRUE (collector.waitForRecords (3));
    juce::Thread::sleep (300);
    EXPECT_EQ (collector.indices(), expectedIndices (0, 3));

    destination.reset();
    EXPECT_TRUE (f.pending.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
}

TEST (AnalyticsDest, EventsOfAKilledProcessAreSentByTheNextStart)
{
    Folder f;
    // The address given to the tool accepts no connections, so nothing can be delivered. A killed
    // process runs no cleanup either, so the events must already be on disk before it ends.
    ASSERT_TRUE (vardel::test::runTestToolUntilReadyThenKill ({ "vardel_telemetry_tool", "analytics-hold", vardel::test::closedLoopbackOrigin(),
                                                                f.folder.getFullPathName(), projectA, "7" }));

    FakeCollector collector;
    auto destination = makeDestination (f.folder);
    ASSERT_TRUE (collector.waitForRecords (7));
    // The tool was asked to hold 7 events, numbered from 0 to 6.
    EXPECT_EQ (collector.indices(), expectedIndices (0, 7));
}

TEST (AnalyticsDest, ProfileUpdatesAreTrueOnlyForTheAnswerOne)
{
    Folder f;
    FakeWebService service;
    const vardel::test::ScopedFakeServiceAddresses addresses (service);
    std::string answer;
    std::mutex lock;
    service.route ("POST", "/engage", [&] (const FakeWebService::Received&)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return FakeWebService::Reply { 200, answer, "text/plain" };
    });

    auto destination = makeDestination (f.folder);
    juce::StringPairArray properties;
    properties.set ("$email", "a@example.com");
    properties.set ("Theme", "Dark");

    // Without a user id the update fails before any request is made.
    EXPECT_FALSE (destination->updateUserProfile ({}, properties));
    EXPECT_TRUE (service.received().empty());

    // Each reply has status 200, so only the text decides. White space around it is ignored, but
    // the rest must be exactly "1": "11" is turned down although it starts the same way.
    const struct { const char* answer; bool accepted; } cases[] = {
        { " 1\n", true }, { "1", true }, { "0", false }, { "11", false }, { "", false },
    };

    for (const auto& c : cases)
    {
        {
            // The handler reads the answer under the same lock, which is released before the
            // request is made; holding it longer would block the reply.
            const std::lock_guard<std::mutex> guard (lock);
            answer = c.answer;
        }
        EXPECT_EQ (destination->updateUserProfile ("user-9", properties), c.accepted) << c.answer;
    }

    const auto request = service.receivedAt ("/engage").front();
    // Compared as text, so the spacing and the order of the properties count as well as their
    // values.
    EXPECT_EQ (request.body, R"([{"$token": "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8", "$distinct_id": "user-9", "$set": {"$email": "a@example.com", "Theme": "Dark"}}])");
    EXPECT_TRUE (request.hasLine ("content-type: application/json"));
    EXPECT_TRUE (request.hasLine ("accept: text/plain"));
}
