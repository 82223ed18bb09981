/*
 * Tests the analytics layer from event logging to the early-activation rule, with a recording
 * destination in place of a real one. The fixture registers that destination with juce::Analytics,
 * which is shared by the whole process, and undoes it after each test. Events are dropped until
 * updateAnalyticsSuperProperties has run and again after endAnalyticsSession, so a test that
 * expects events sets the properties first. The early-activation tests mostly pass in their own
 * clock and state file, so days can go by without waiting.
 */
#include "core/Analytics.h"
#include "web/AnalyticsSuperProperties.h"
#include "core/DataFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vardel::test;

namespace
{
// A copy of the event's fields, since logEvent gets the event by reference and the checks read it
// later.
struct LoggedEvent
{
    juce::String name;
    int type;
    juce::StringPairArray parameters;
    juce::String userId;
    juce::StringPairArray userProperties;
};

/** Keeps what it is given; owned by juce::Analytics, so the log outlives it. */
class RecordingDestination : public juce::AnalyticsDestination
{
public:
    explicit RecordingDestination (std::shared_ptr<std::vector<LoggedEvent>> logToUse) : log (std::move (logToUse)) {}

    // juce::Analytics calls this directly from its own logEvent, so the tests can look at the log
    // without waiting.
    void logEvent (const AnalyticsEvent& event) override
    {
        log->push_back ({ event.name, event.eventType, event.parameters, event.userID, event.userProperties });
    }

private:
    std::shared_ptr<std::vector<LoggedEvent>> log;
};

class AnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The singleton outlives a test, so destinations left from elsewhere would receive these
        // events too.
        juce::Analytics::getInstance()->getDestinations().clear();
        // Process-wide as well; zero stands for no stored size, which the window-size test relies
        // on.
        lastEditorSize() = 0;
        addAnalyticsDestinationsOnce ([this]
        {
            std::vector<std::unique_ptr<juce::AnalyticsDestination>> destinations;
            destinations.push_back (std::make_unique<RecordingDestination> (events));
            return destinations;
        });
    }

    void TearDown() override
    {
        // Ends the session while the destination is still registered; only then is the list
        // emptied.
        endAnalyticsSession();
        juce::Analytics::getInstance()->getDestinations().clear();
    }

    std::vector<juce::String> eventNames() const
    {
        std::vector<juce::String> names;
        for (const auto& event : *events)
            names.push_back (event.name);
        return names;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so its folder is still
    // there when the session ends.
    ScopedStudioRoot root;
    std::shared_ptr<std::vector<LoggedEvent>> events = std::make_shared<std::vector<LoggedEvent>>();
};

// 24 x 60 x 60 x 1000 milliseconds.
constexpr juce::int64 dayMs = 86400000;
}

TEST_F (AnalyticsTest, DestinationsAreAddedOnceAndStaySuspendedUntilTheSuperPropertiesAreSet)
{
    int factoryCalls = 0;
    // SetUp has already registered a destination, so this call returns false and must not even run
    // its factory.
    EXPECT_FALSE (addAnalyticsDestinationsOnce ([&] { ++factoryCalls; return std::vector<std::unique_ptr<juce::AnalyticsDestination>>(); }));
    EXPECT_EQ (factoryCalls, 0);
    EXPECT_EQ (juce::Analytics::getInstance()->getDestinations().size(), 1);

    // Logged too early, this event is dropped and not held back: the final list has one Started
    // Session, from the second call.
    logSessionStarted ({});
    EXPECT_TRUE (events->empty());
    EXPECT_FALSE (isAnalyticsActive());

    updateAnalyticsSuperProperties ({ "ext-7", "a@b.c", "" });
    logSessionStarted (getWindowSizeAnalyticsProperties());
    // An id without a known event logs nothing, as the list of names below shows.
    logAnalyticsEvent (9999);
    EXPECT_TRUE (endAnalyticsSession());
    logAnalyticsEvent (31);

    ASSERT_EQ (eventNames(), (std::vector<juce::String> { "Started Session", "Ended Session" }));
    EXPECT_EQ (events->front().type, 1);
    EXPECT_EQ (events->front().userId, "ext-7");
    EXPECT_EQ (events->back().type, 2);
    EXPECT_FALSE (isAnalyticsActive());
}

TEST_F (AnalyticsTest, WindowSizePropertiesComeFromTheLastStoredSize)
{
    EXPECT_EQ (getWindowSizeAnalyticsProperties().size(), 0);

    storeLastEditorSize (1144, 662);
    const auto properties = getWindowSizeAnalyticsProperties();
    EXPECT_EQ (properties["Window Width"], "1144");
    EXPECT_EQ (properties["Window Height"], "662");
    // Width sits in the upper 32 bits and height in the lower, so one load yields a matching pair.
    // The shift binds tighter than the or.
    EXPECT_EQ (lastEditorSize().load(), (juce::uint64) 1144 << 32 | 662);
}

TEST_F (AnalyticsTest, SuperPropertiesCarryBuildAccountPersonaAndTheLastingTheme)
{
    // Set before the other properties exist, to show that the later updates keep the theme.
    setAnalyticsThemeProperty ("Darker");
    EXPECT_EQ (getPublishedAnalyticsProperties()["Theme"], "Darker");

    const auto questionnaire = getUserDataFolder().getChildFile ("questionnaire.json");
    ASSERT_TRUE (questionnaire.getParentDirectory().createDirectory());
    ASSERT_TRUE (questionnaire.replaceWithText (R"({"persona": "Sound Designer"})"));

    updateAnalyticsSuperProperties ({ "", "me@example.com", "2024-03-05T10:20:30.5Z" });
    auto published = getPublishedAnalyticsProperties();

    EXPECT_EQ (published["App Version"], "3.2.1");
    EXPECT_EQ (published["Build"], "a6f61a1");
    EXPECT_EQ (published["Build Type"], "Release");
    EXPECT_EQ (published["Theme"], "Darker");
    EXPECT_EQ (published["User Persona"], "Sound Designer");
    EXPECT_EQ (published["Account Created"], "2024-03-05T10:20:30");
    EXPECT_EQ (published["$email"], "me@example.com");
    EXPECT_EQ (published["session_id"].length(), 36);
    EXPECT_TRUE (published.containsKey ("Plugin Format"));
    // The questionnaire is read once and then deleted, so each update that needs one has to write
    // it again.
    EXPECT_FALSE (questionnaire.exists());

    ASSERT_TRUE (questionnaire.replaceWithText (R"({"persona": ""})"));
    // An empty account and an empty persona remove their keys instead of publishing empty values
    // or keeping those of the last update.
    updateAnalyticsSuperProperties ({});
    published = getPublishedAnalyticsProperties();
    EXPECT_FALSE (published.containsKey ("User Persona"));
    EXPECT_FALSE (published.containsKey ("Account Created"));
    EXPECT_FALSE (questionnaire.exists());

    logAnalyticsEvent (62);
    ASSERT_EQ (events->size(), 1u);
    EXPECT_EQ (events->front().userId, "");
    EXPECT_EQ (events->front().userProperties["Theme"], "Darker");

    setAnalyticsThemeProperty ("Graphite");
    EXPECT_EQ (getPublishedAnalyticsProperties()["Theme"], "Graphite");
    EXPECT_EQ (getPublishedAnalyticsProperties()["Build"], "a6f61a1");
}

TEST (AnalyticsTime, IsoTimesReadFractionsToMillisecondsAndFormatAsUtc)
{
    const auto base = juce::Time::fromISO8601 ("2024-03-05T10:20:30Z").toMilliseconds();

    EXPECT_EQ (parseIsoTimeToMillis ("2024-03-05T10:20:30.5Z"), base + 500);
    // Digits beyond the milliseconds have no effect: .123456 adds 123.
    EXPECT_EQ (parseIsoTimeToMillis ("2024-03-05T10:20:30.123456Z"), base + 123);
    EXPECT_EQ (parseIsoTimeToMillis ("2024-03-05T10:20:30Z"), base);
    EXPECT_EQ (parseIsoTimeToMillis (""), 0);

    // The fraction is dropped, not rounded: 999 ms later still reads 30 seconds.
    EXPECT_EQ (formatAnalyticsTimestamp (base + 999), "2024-03-05T10:20:30");
    EXPECT_EQ (formatAnalyticsTimestamp (0), "1970-01-01T00:00:00");
    EXPECT_EQ (formatAnalyticsTimestamp (-1000), "1969-12-31T23:59:59");
    EXPECT_EQ (formatAnalyticsTimestamp (juce::Time::fromISO8601 ("2000-02-29T23:59:59Z").toMilliseconds()), "2000-02-29T23:59:59");
}

TEST_F (AnalyticsTest, EarlyActivationFiresOnASecondDayInsideTheWindowOnce)
{
    const auto state = root.getRoot().getChildFile ("cache/.early-activation");
    const juce::String joined ("2024-03-05T10:20:30Z");
    const auto joinedMs = parseIsoTimeToMillis (joined);

    // One hour after joining is 11:20:30 on the same day, so the first day is recorded but nothing
    // fires.
    auto decision = evaluateEarlyActivation (joined, state, joinedMs + 3600000);
    EXPECT_FALSE (decision.shouldFire);
    auto written = juce::JSON::parse (state.loadFileAsString());
    EXPECT_EQ (juce::JSON::toString (written, true), R"({"version": 1, "days": ["2024-03-05"], "fired": false})");

    // Backdates the file so that a rewrite would show. The time is read back because the file
    // system may store it less precisely.
    ASSERT_TRUE (state.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    const auto stamp = state.getLastModificationTime();
    // A second use on a recorded day changes nothing, so the file must not be written again.
    EXPECT_FALSE (evaluateEarlyActivation (joined, state, joinedMs + 7200000).shouldFire);
    EXPECT_EQ (state.getLastModificationTime(), stamp);

    // 2024-03-06 is the second distinct day, and the index counts from the joining day: 0, then 1.
    decision = evaluateEarlyActivation (joined, state, joinedMs + dayMs);
    EXPECT_TRUE (decision.shouldFire);
    EXPECT_EQ (decision.dayIndex, 1);
    written = juce::JSON::parse (state.loadFileAsString());
    EXPECT_EQ (juce::JSON::toString (written, true), R"({"version": 1, "days": ["2024-03-05", "2024-03-06"], "fired": true})");

    EXPECT_FALSE (evaluateEarlyActivation (joined, state, joinedMs + 2 * dayMs).shouldFire);
}

TEST_F (AnalyticsTest, EarlyActivationNeedsAJoinDateAndAWritableStateInsideFiveDays)
{
    const auto state = root.getRoot().getChildFile (".early-activation");
    const juce::String joined ("2024-03-05T10:20:30Z");
    const auto joinedMs = parseIsoTimeToMillis (joined);

    EXPECT_FALSE (evaluateEarlyActivation ("", state, joinedMs).shouldFire);
    EXPECT_FALSE (evaluateEarlyActivation ("not a date", state, joinedMs).shouldFire);
    EXPECT_FALSE (state.exists());

    // The window is open at its end: exactly five days after joining is already outside, and no
    // state is written.
    EXPECT_FALSE (evaluateEarlyActivation (joined, state, joinedMs + 5 * dayMs).shouldFire);
    EXPECT_FALSE (state.exists());

    // A folder where the state belongs: the day is never recorded, so nothing fires.
    ASSERT_TRUE (state.createDirectory());
    EXPECT_FALSE (evaluateEarlyActivation (joined, state, joinedMs).shouldFire);
    EXPECT_FALSE (evaluateEarlyActivation (joined, state, joinedMs + dayMs).shouldFire);
}

TEST_F (AnalyticsTest, EarlyActivationLogsEvent51WithItsDayIndex)
{
    const auto state = root.getRoot().getChildFile (".early-activation");
    // logEarlyActivation takes no time argument, so this test works from the real clock and joins
    // one day back, which makes today index 1.
    const auto now = juce::Time::currentTimeMillis();
    const auto joined = juce::Time (now - dayMs).toISO8601 (true);

    updateAnalyticsSuperProperties ({});
    // Records today as the first day; a single day is not enough to log the event.
    logEarlyActivation (joined, state);
    EXPECT_TRUE (events->empty());

    // Pretend the first use was the day before.
    auto stateObject = juce::JSON::parse (state.loadFileAsString());
    // The first ten characters of the UTC timestamp are the date, in the form the state file uses.
    const auto yesterday = formatAnalyticsTimestamp (now - dayMs).substring (0, 10);
    ASSERT_TRUE (state.replaceWithText (R"({"version": 1, "days": [")" + yesterday + R"("], "fired": false})"));

    logEarlyActivation (joined, state);
    ASSERT_EQ (eventNames(), (std::vector<juce::String> { "Reached Early Activation" }));
    EXPECT_EQ (events->front().type, 51);
    EXPECT_EQ (events->front().parameters["Day Index"], "1");
    EXPECT_EQ (events->front().parameters["Account Created"], formatAnalyticsTimestamp (parseIsoTimeToMillis (joined)));
    // Parsed before the file was overwritten, so this shows that the first call had written a JSON
    // object.
    EXPECT_TRUE (stateObject.isObject());
}
