/*
 * Exercises how the plug-in picks its theme at start, stores and draws a change of theme, and
 * unlocks the seasonal one, using a real processor and the real settings store. Each test opens a
 * ScopedStudioRoot first, writes the settings it needs and only then makes the plug-in, because
 * the start theme is chosen from what is stored by then. Where the date matters, a ScopedClock
 * stands in for the current time. Storing and drawing a change happen after the message loop has
 * run, so the tests pump messages before reading those results.
 */
#include "core/SettingsStore.h"
#include "app/ThemeSelection.h"
#include "app/VardelStudioAudioProcessor.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_analytics/juce_analytics.h>

#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Plugin = std::unique_ptr<VardelStudioAudioProcessor>;

Plugin makePlugin()
{
    // The cast is unchecked, so it relies on the factory building exactly this class. The
    // unique_ptr takes over the raw pointer the factory returns.
    return Plugin (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
}

juce::int64 localNoon (int year, int month, int day)
{
    // juce::Time counts months from 0, so localNoon (2026, 10, 15) passes 9 for October. The last
    // argument selects local time.
    return juce::Time (year, month - 1, day, 12, 0, 0, 0, true).toMilliseconds();
}

juce::var stored (const char* key)
{
    return SettingsStore::getInstance().getValue (key);
}

void pumpMessages()
{
    // The condition is never met, so this pumps for the full 50 ms. That also suits checks that
    // nothing more happens.
    vardel::test::pumpMessagesUntil ([] { return false; }, 50);
}

class RecordingDestination : public juce::AnalyticsDestination
{
public:
    explicit RecordingDestination (std::vector<AnalyticsEvent>& eventsToFill) : events (eventsToFill) {}
    void logEvent (const AnalyticsEvent& event) override { events.push_back (event); }

private:
    std::vector<AnalyticsEvent>& events;
};
}

TEST (ThemeSelection, StartStatesAreMigratedOrRevertedAsTheSettingsSay)
{
    // A void theme, before or unlockedYear means the key is not written at all, which is a
    // different start state from an empty string.
    struct Case
    {
        const char* what;
        juce::var theme, before, unlockedYear;
        juce::int64 now;
        const char* startsWith;
        juce::var storedAfter;
        bool unlocked;
    };

    // A stored "halloween" survives only inside its period. On 3 November 2026 it gives way to the
    // remembered "graphite", and the stored theme is rewritten to match. With nothing remembered,
    // or "halloween" itself remembered, the fallback is "darker".
    const Case cases[] = {
        { "legacy dark", "dark", {}, {}, localNoon (2026, 8, 15), "classic", "classic", false },
        { "nothing stored", {}, {}, {}, localNoon (2026, 8, 15), "darker", {}, false },
        { "empty stored", "", {}, {}, localNoon (2026, 8, 15), "darker", "", false },
        { "graphite outside the period", "graphite", {}, {}, localNoon (2026, 8, 15), "graphite", "graphite", false },
        { "halloween on 3 November", "halloween", "graphite", 2026, localNoon (2026, 11, 3), "graphite", "graphite", false },
        { "halloween a year later", "halloween", {}, 2026, localNoon (2027, 10, 15), "darker", "darker", false },
        { "halloween remembered as halloween", "halloween", "halloween", 2026, localNoon (2026, 11, 3), "darker", "darker", false },
        { "halloween while unlocked", "halloween", "classic", 2026, localNoon (2026, 10, 15), "halloween", "halloween", true },
        { "unlocked this year, other theme", "darker", {}, 2026, localNoon (2026, 10, 31), "darker", "darker", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vardel::test::ScopedStudioRoot root;
        // The clock has to be in place before makePlugin, since the start-up decision depends on
        // the date.
        theme_selection::ScopedClock clock ([&c] { return c.now; });

        auto& settings = SettingsStore::getInstance();
        if (! c.theme.isVoid()) settings.setValue ("theme", c.theme);
        if (! c.before.isVoid()) settings.setValue ("themeBeforeHalloween", c.before);
        if (! c.unlockedYear.isVoid()) settings.setValue ("halloweenUnlockedYear", c.unlockedYear);

        auto plugin = makePlugin();
        EXPECT_EQ (plugin->themeValue.toString(), c.startsWith);
        EXPECT_EQ ((bool) plugin->seasonalThemeUnlocked.getValue(), c.unlocked);
        // Comparing with the type keeps a missing key (void) apart from a stored empty string,
        // which the second and third cases rely on.
        EXPECT_TRUE (stored ("theme").equalsWithSameType (c.storedAfter)) << stored ("theme").toString();

        // The shared look-and-feel draws in the start theme, and is JUCE's default.
        EXPECT_EQ (plugin->lookAndFeel->getTheme().background, getTheme (c.startsWith).colours.background);
        EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), plugin->lookAndFeel.get());
        pumpMessages();
        EXPECT_TRUE (stored ("theme").equalsWithSameType (c.storedAfter)) << "starting stores nothing more";
    }
}

TEST (ThemeSelection, UnlockingWritesNothingOutsideThePeriodAndSwitchesInsideIt)
{
    vardel::test::ScopedStudioRoot root;
    SettingsStore::getInstance().setValue ("theme", "graphite");
    auto plugin = makePlugin();
    const auto file = SettingsStore::getInstance().getFile();
    // Taken after the plug-in has started, so a difference can only come from the unlock attempt.
    // Comparing the whole text catches a write to any key.
    const auto before = file.loadFileAsString();

    {
        theme_selection::ScopedClock clock ([] { return localNoon (2026, 9, 30); });
        EXPECT_FALSE (unlockSeasonalTheme (*plugin));
        pumpMessages();
        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (plugin->themeValue.toString(), "graphite");
        EXPECT_FALSE ((bool) plugin->seasonalThemeUnlocked.getValue());
    }

    theme_selection::ScopedClock clock ([] { return localNoon (2026, 10, 20); });
    // The remembered theme, the year and the unlocked flag are checked straight after the call.
    // The "theme" key is read only after messages have been pumped.
    EXPECT_TRUE (unlockSeasonalTheme (*plugin));
    EXPECT_EQ (stored ("themeBeforeHalloween").toString(), "graphite");
    EXPECT_EQ ((int) stored ("halloweenUnlockedYear"), 2026);
    EXPECT_TRUE ((bool) plugin->seasonalThemeUnlocked.getValue());
    EXPECT_EQ (plugin->themeValue.toString(), "halloween");

    pumpMessages();
    EXPECT_EQ (stored ("theme").toString(), "halloween");
    EXPECT_EQ (stored ("themeBeforeHalloween").toString(), "graphite") << "halloween is never remembered";
    EXPECT_TRUE (plugin->lookAndFeel->getTheme().seasonal);
}

TEST (ThemeSelection, AChangeIsStoredAppliedAndReportedAsEvent62)
{
    vardel::test::ScopedStudioRoot root;
    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
    auto* analytics = juce::Analytics::getInstance();
    analytics->setSuspended (false);
    // Analytics owns the destination from here, while the destination holds only a reference to
    // the local vector. It is therefore removed, and so deleted, at the end of the test, before
    // the vector goes.
    analytics->addDestination (new RecordingDestination (events));

    auto plugin = makePlugin();
    // The copied Value refers to the same source as the processor's, so assigning to it acts like
    // a choice made in the editor.
    auto editorSide = plugin->getThemeValue();
    editorSide = "graphite";
    vardel::test::pumpMessagesUntil ([&] { return ! events.empty(); }, 2000);

    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].name, "Changed Theme");
    EXPECT_EQ (events[0].parameters["Theme"], "Graphite");
    EXPECT_EQ (events[0].userProperties["Theme"], "Graphite");
    EXPECT_EQ (stored ("theme").toString(), "graphite");
    EXPECT_EQ (stored ("themeBeforeHalloween").toString(), "graphite");
    EXPECT_EQ (plugin->lookAndFeel->getTheme().background, getTheme ("graphite").colours.background);

    analytics->getDestinations().removeLast();
}

TEST (ThemeSelection, ApplyingFromAWorkerThreadLandsOnTheMessageThread)
{
    vardel::test::ScopedStudioRoot root;
    SettingsStore::getInstance().setValue ("theme", "darker");
    auto plugin = makePlugin();
    // Puts the drawn colours out of step with the stored "darker", so that applyTheme has a
    // visible effect.
    plugin->lookAndFeel->setTheme (getTheme ("classic").colours);

    std::thread worker ([&] { plugin->applyTheme(); });
    worker.join();
    EXPECT_EQ (plugin->lookAndFeel->getTheme().background, getTheme ("classic").colours.background)
        << "nothing changes before the message thread runs";

    pumpMessages();
    EXPECT_EQ (plugin->lookAndFeel->getTheme().background, getTheme ("darker").colours.background);
}

TEST (ThemeSelection, TwoProcessorsShareOneLookAndFeelAndTheLastClearsTheDefault)
{
    vardel::test::ScopedStudioRoot root;
    auto first = makePlugin();
    auto second = makePlugin();
    EXPECT_EQ (first->lookAndFeel, second->lookAndFeel);

    // Kept for its address only. After the second reset it is compared but not dereferenced, as
    // the object may be gone.
    auto* shared = first->lookAndFeel.get();
    first.reset();
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared);
    second.reset();
    EXPECT_NE (&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared);
}
