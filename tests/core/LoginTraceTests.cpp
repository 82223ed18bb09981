/*
 * Runs the trace tool one scenario at a time and checks the JSON lines it leaves in a trace file.
 * The fixture passes the switch and the file path through environment variables, runs the tool,
 * keeps its printed output and the raw file text, and returns the parsed lines. The tests then
 * check keys, times and outcomes on the records, and search the raw text for what must not be
 * there.
 */
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vardel::test;

namespace
{
/** Runs a scenario of the trace tool with the given VS_LOGIN_TRACE and returns the trace
    file's lines (each parsed). */
class LoginTraceTest : public ::testing::Test
{
protected:
    // The variables belong to the whole test process, so they are removed before another test can
    // pick them up.
    void TearDown() override
    {
        ::unsetenv ("VS_LOGIN_TRACE");
        ::unsetenv ("VS_LOGIN_TRACE_FILE");
        folder.deleteRecursively();
    }

    // The variables are set before the tool starts, as a process takes its environment at launch.
    // A missing trace file reads as an empty string, so a disabled run gives no records. A line
    // that does not parse becomes a void var and still counts, which keeps the size checks honest.
    std::vector<juce::var> runScenario (const juce::String& scenario, const juce::String& enabled = "1")
    {
        ::setenv ("VS_LOGIN_TRACE", enabled.toRawUTF8(), 1);
        ::setenv ("VS_LOGIN_TRACE_FILE", traceFile.getFullPathName().toRawUTF8(), 1);
        printed = runTestTool ({ "vardel_trace_tool", scenario });

        juce::StringArray lines;
        lines.addLines (traceFile.loadFileAsString());
        lines.removeEmptyStrings();
        text = traceFile.loadFileAsString();

        std::vector<juce::var> records;
        for (const auto& line : lines)
            records.push_back (juce::JSON::parse (line));
        return records;
    }

    // JUCE keeps an object's properties in the order they were added, which lets the tests check
    // key order. Anything but an object gives an empty list.
    static juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* o = object.getDynamicObject())
            for (const auto& property : o->getProperties())
                keys.add (property.name.toString());
        return keys;
    }

    // Has to stand before traceFile, whose initialiser uses it, because members are built in the
    // order they are declared.
    juce::File folder = makeTemporaryFolder ("trace");
    // The fixture does not make the perf folder, so the tool has to.
    juce::File traceFile = folder.getChildFile ("perf/trace.jsonl");
    juce::String printed, text;
};
}

TEST_F (LoginTraceTest, LaunchToFilledBrowserWritesOneOkLineWithItsKeysInOrder)
{
    const auto records = runScenario ("ok");

    EXPECT_EQ (printed, "enabled");
    ASSERT_EQ (records.size(), 1u) << text;
    const auto& record = records.front();

    // Joined into one string, so a missing, extra or moved key fails alike.
    EXPECT_EQ (keysOf (record).joinIntoString (","),
               "schema,t0,method,outcome,total_ms,process_age_at_t0_ms,build,milestones,attributes,spans,stalls,max_stall_ms,total_stall_ms");
    EXPECT_EQ ((int) record["schema"], 1);
    EXPECT_EQ (record["method"].toString(), "launch");
    EXPECT_EQ (record["outcome"].toString(), "ok");
    EXPECT_EQ ((double) record["process_age_at_t0_ms"], -1.0);
    EXPECT_GE ((double) record["total_ms"], 40.0);
    EXPECT_EQ (keysOf (record["build"]).joinIntoString (","), "version,git_rev,git_branch,config,api_domain,frontend_root");
    EXPECT_EQ (record["build"]["version"].toString(), "3.2.1");
    EXPECT_EQ (record["build"]["frontend_root"].toString(), "");

    // The first occurrence is kept: the early request for presets, which decided nothing.
    const auto milestones = record["milestones"];
    EXPECT_EQ (keysOf (milestones).joinIntoString (","), "browser.getPresets,visible,browser.pageReady");
    // Equality is allowed, since two milestones may carry the same time.
    EXPECT_LE ((double) milestones["browser.getPresets"], (double) milestones["visible"]);
    // fromISO8601() gives time zero for text it cannot read, so a positive value means that t0
    // parsed.
    EXPECT_TRUE (juce::Time::fromISO8601 (record["t0"].toString()).toMilliseconds() > 0);
}

TEST_F (LoginTraceTest, TracingIsOnOnlyForExactlyOne)
{
    // Each value is set but is not exactly "1": one has a trailing space, one is a word and one is
    // empty.
    for (const auto* value : { "1 ", "true", "" })
    {
        EXPECT_TRUE (runScenario ("ok", value).empty()) << "VS_LOGIN_TRACE=\"" << value << "\"";
        EXPECT_EQ (printed, "disabled");
        EXPECT_FALSE (traceFile.exists());
    }
}

TEST_F (LoginTraceTest, AnEarlyMarkCountsBackFromTheBegin)
{
    const auto records = runScenario ("early");

    ASSERT_EQ (records.size(), 1u) << text;
    EXPECT_EQ (records[0]["method"].toString(), "oauth");
    // An exact comparison works because both sides are the double nearest to 1500.13; a time
    // written with more decimals would fail.
    EXPECT_EQ ((double) records[0]["attributes"]["oauth.browser_ms_before_t0"], 1500.13);
    // The time before the begin is kept as an attribute and does not lengthen the trace itself.
    EXPECT_EQ ((double) records[0]["total_ms"], 0.0);
}

TEST_F (LoginTraceTest, AnElapsedLineStandsBesideTheRunningTrace)
{
    const auto records = runScenario ("elapsed");

    // The elapsed line comes first, because the launch trace is still open then and is written
    // when it ends.
    ASSERT_EQ (records.size(), 2u) << text;
    EXPECT_EQ (records[0]["method"].toString(), "editor_open");
    EXPECT_EQ (records[0]["outcome"].toString(), "ok");
    EXPECT_GE ((double) records[0]["total_ms"], 30.0);
    // A wide ceiling catches a grossly wrong duration without failing on a slow machine.
    EXPECT_LT ((double) records[0]["total_ms"], 30000.0);
    EXPECT_TRUE (juce::Time::fromISO8601 (records[0]["t0"].toString()).toMilliseconds() > 0);

    // The running trace goes on, and its milestones after the line are its own.
    EXPECT_EQ (records[1]["method"].toString(), "launch");
    EXPECT_EQ (keysOf (records[1]["milestones"]).joinIntoString (","), "after");
}

TEST_F (LoginTraceTest, SpansCarryTheirDepthThreadAndAttributes)
{
    const auto records = runScenario ("spans");

    ASSERT_EQ (records.size(), 1u) << text;
    const auto* spans = records[0]["spans"].getArray();
    ASSERT_NE (spans, nullptr);
    ASSERT_EQ (spans->size(), 3);

    // Spans are listed as they end, so the inner one stands before the outer one that encloses it.
    const auto& inner = spans->getReference (0);
    EXPECT_EQ (keysOf (inner).joinIntoString (","), "n,s,e,ms,th,d,a");
    EXPECT_EQ (inner["n"].toString(), "test.inner");
    EXPECT_EQ ((int) inner["d"], 1);
    EXPECT_EQ (inner["th"].toString(), "msg");
    EXPECT_EQ ((int) inner["a"]["bytes"], 6);

    const auto& outer = spans->getReference (1);
    EXPECT_EQ (outer["n"].toString(), "test.outer");
    EXPECT_EQ ((int) outer["d"], 0);
    // A span without attributes leaves the key out instead of writing an empty object.
    EXPECT_FALSE (outer.hasProperty ("a"));
    EXPECT_LE ((double) outer["s"], (double) inner["s"]);
    EXPECT_GE ((double) outer["e"], (double) inner["e"]);

    const auto& worker = spans->getReference (2);
    EXPECT_EQ (worker["n"].toString(), "test.worker");
    EXPECT_EQ (worker["th"].toString(), "bg");
    EXPECT_EQ ((int) worker["d"], 0);
}

TEST_F (LoginTraceTest, ASpanFromAnEarlierTraceIsDropped)
{
    const auto records = runScenario ("superseded");

    // Beginning the second trace closes the first, which is still written, with an outcome of its
    // own.
    ASSERT_EQ (records.size(), 2u) << text;
    EXPECT_EQ (records[0]["method"].toString(), "launch");
    EXPECT_EQ (records[0]["outcome"].toString(), "superseded");
    EXPECT_EQ (records[1]["method"].toString(), "magic_link");
    EXPECT_EQ (records[1]["outcome"].toString(), "ok");
    // Searching the raw text covers both records, so the stale span cannot have moved into the
    // newer trace.
    EXPECT_FALSE (text.contains ("test.stale"));
}

TEST_F (LoginTraceTest, ABlockedMessageThreadIsOneStall)
{
    const auto records = runScenario ("stall");

    ASSERT_EQ (records.size(), 1u) << text;
    const auto* stalls = records[0]["stalls"].getArray();
    ASSERT_NE (stalls, nullptr);

    // A loaded machine may add stalls of its own; the block itself is exactly one.
    const auto block = records[0]["attributes"]["block"];
    // The scenario records the start and end of its own block, on the clock the stalls use, so the
    // two can be compared.
    const double blockStart = block[0], blockEnd = block[1];
    ASSERT_GE (blockEnd - blockStart, 80.0);

    int stallsOfTheBlock = 0;
    for (const auto& stall : *stalls)
    {
        // Counts stalls that reach more than 1 ms into the block. With a block from 100 to 180, a
        // stall from 95 to 178 counts and one from 179.5 to 260 does not.
        if ((double) stall[1] > blockStart + 1.0 && (double) stall[0] < blockEnd - 1.0)
        {
            ++stallsOfTheBlock;
            // The bound is 5 ms below the shortest block, since a stall's edges need not meet the
            // block's exactly.
            EXPECT_GE ((double) stall[1] - (double) stall[0], 75.0) << text;
        }
    }

    EXPECT_EQ (stallsOfTheBlock, 1) << text;
    EXPECT_GE ((double) records[0]["max_stall_ms"], 75.0);
    EXPECT_GE ((double) records[0]["total_stall_ms"], (double) records[0]["max_stall_ms"]);
}

TEST_F (LoginTraceTest, NoSignInTokenOrCodeEntersTheTrace)
{
    const auto records = runScenario ("sign-in");

    ASSERT_EQ (records.size(), 1u) << text;
    EXPECT_EQ (records[0]["outcome"].toString(), "login_exception");
    // The whole line is searched, keys and values alike, so a secret would show under whatever
    // name it was written.
    EXPECT_FALSE (text.contains ("SECRET"));
}
