/*
 * Builds and destroys whole processors and checks what they set up and leave behind: threads,
 * analytics destinations, logged session events, error reporting, stored settings and the services
 * made at construction. Much of this state belongs to the process, so a test first puts it in a
 * known condition, with a recorder, a signed-in user, a host override or a stored setting, and
 * then calls makeProductProcessor(). Inner scopes and explicit reset() calls fix the moment a
 * processor dies, because the expected state before and after that moment differs.
 */
#include "ProcessorTestSupport.h"
#include "content/factory/FactoryContentSupport.h"

#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/PresetFolders.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/Serialiser.h"
#include "content/PackageManager.h"
#include "ml/FactoryAssetsWatcher.h"
#include "ml/search/DirectoryWatcher.h"
#include "support/AnalyticsRecorder.h"
#include "support/ProcessThreads.h"
#include "web/AnalyticsDest.h"
#include "web/SentryConfig.h"

#include "web/PresetBrowserData.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
SettingsStore& settings()
{
    return SettingsStore::getInstance();
}
}

TEST (ProductProcessorConcurrency, ConstructDestroyCyclesJoinEveryThreadTheyStart)
{
    AnalyticsRecorder analytics (false);
    const ScopedSignedInUser user;

    // The first processor adds the analytics destinations, whose threads stay with the process.
    makeProductProcessor().reset();
    // The baseline is taken after one processor has come and gone, so it already holds the threads
    // that stay. Counted any earlier, those threads would look like a leak in the first cycle.
    const int threadsBetweenProcessors = steadyThreadCount();
    ASSERT_EQ (juce::Analytics::getInstance()->getDestinations().size(), 2);

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        auto processor = makeProductProcessor();
        ASSERT_NE (processor->getFactoryAssetsWatcher(), nullptr);
        ASSERT_NE (processor->getTextToPresetWatcher(), nullptr);
        EXPECT_TRUE (processor->getTextToPresetWatcher()->isWatching());
        // Shows that a living processor does start threads; without this the comparison after
        // reset() would prove nothing.
        EXPECT_GT (countThreadsOfThisProcess(), threadsBetweenProcessors);

        // Jobs the pools still hold when it goes are waited for, not cut off.
        processor->jobPool.addJob ([] { juce::Thread::sleep (5); });
        // Both jobs sleep 5 ms, so they are likely to be still queued or running when reset()
        // follows at once.
        processor->webManager.runAsync ([] { juce::Thread::sleep (5); });
        processor.reset();

        // At most the baseline, not exactly: a thread that was there before may end meanwhile
        // without failing the cycle.
        EXPECT_LE (settledThreadCount (threadsBetweenProcessors), threadsBetweenProcessors) << "cycle " << cycle;
    }

    // Still two after 21 processors, so the later ones added none.
    EXPECT_EQ (juce::Analytics::getInstance()->getDestinations().size(), 2);
}

TEST (ProductProcessorConcurrency, TwoProcessorsShareOnePairOfAnalyticsDestinations)
{
    AnalyticsRecorder analytics (false);

    auto first = makeProductProcessor();
    auto second = makeProductProcessor();
    auto& destinations = juce::Analytics::getInstance()->getDestinations();

    // Both processors are alive here; a pair added by each would give four.
    ASSERT_EQ (destinations.size(), 2);
    for (auto* destination : destinations)
        EXPECT_NE (dynamic_cast<VardelAnalytics::Mixpanel::AnalyticsDest*> (destination), nullptr);

    EXPECT_EQ (static_cast<VardelAnalytics::Mixpanel::AnalyticsDest*> (destinations[0])->getPendingFolder(), getUserDataFolder().getChildFile ("analytics_pending"));
}

TEST (ProductProcessor, SessionEventsAreLoggedOncePerSignedInProcessor)
{
    AnalyticsRecorder analytics;
    // Clears the remembered editor size, because the session event carries a window size. With 0
    // stored, 1144 by 662 is expected.
    lastEditorSize() = 0;

    {
        // Declared before the processors and in an inner scope: the user is still signed in when
        // both end, and signed out for the last part of the test.
        const ScopedSignedInUser user;
        auto first = makeProductProcessor();
        auto second = makeProductProcessor();
        EXPECT_EQ (analytics.count ("Started Session"), 2);

        const auto started = analytics.getEvents().front();
        EXPECT_EQ (started.parameters["Window Width"], "1144");
        EXPECT_EQ (started.parameters["Window Height"], "662");
        EXPECT_EQ (started.userId, "ext-1");

        // The processors go one at a time to show that each logs its own end: the count reads 1,
        // then 2.
        first.reset();
        EXPECT_EQ (analytics.count ("Ended Session"), 1);
        second.reset();
        EXPECT_EQ (analytics.count ("Ended Session"), 2);
    }

    // Nobody is signed in any more, so a full processor life must leave both counts at 2.
    auto signedOut = makeProductProcessor();
    signedOut.reset();
    EXPECT_EQ (analytics.count ("Started Session"), 2);
    EXPECT_EQ (analytics.count ("Ended Session"), 2);
}

TEST (ProductProcessor, ErrorReportingIsOpenWithTheUserAndHostTagsWhileAProcessorLives)
{
    const ScopedSignedInUser user ("tags@example.com");

    {
        auto processor = makeProductProcessor();
        EXPECT_TRUE (processor->isErrorReportingSetUp());
        EXPECT_TRUE (SentryConfig::isReportingOpen());
        // The reporter holds the hash made from the address, so the expected value goes through
        // the same function.
        EXPECT_EQ (getSentryUser(), hashSentryUser ("tags@example.com"));

        const auto tags = getSentryTags();
        // Must be an ASSERT: at() throws when the key is missing.
        ASSERT_EQ (tags.count ("plugin.host"), 1u);
        EXPECT_EQ (tags.at ("plugin.host"), juce::String (juce::PluginHostType().getHostDescription()));
        // This test sets no ScopedWrapperType, hence the undefined wrapper.
        EXPECT_EQ (tags.at ("plugin.wrapper"), "Undefined");
    }

    // The processor died at the brace above, and reporting closed with it.
    EXPECT_FALSE (SentryConfig::isReportingOpen());
}

TEST (ProductProcessor, UnderThePluginValidatorNothingIsReportedOrLogged)
{
    // Has to be in place before a processor is built, since the effects checked here come from
    // construction.
    const HostTypeQuery::ScopedOverride pluginval (HostTypeQuery::Host::pluginval);
    const ScopedSignedInUser user;

    {
        // With false the recorder leaves no destination of its own in the list, which the check
        // for an empty list needs.
        AnalyticsRecorder cleared (false);
        auto processor = makeProductProcessor();
        EXPECT_FALSE (processor->isErrorReportingSetUp());
        EXPECT_FALSE (SentryConfig::isReportingOpen());
        EXPECT_TRUE (juce::Analytics::getInstance()->getDestinations().isEmpty());
    }

    // This recorder does collect events, so an empty list means that neither construction nor
    // destruction logged one.
    AnalyticsRecorder analytics;
    makeProductProcessor().reset();
    EXPECT_TRUE (analytics.getNames().isEmpty());
}

TEST (ProductProcessor, EachProcessorCountsDownTheNewIconOpens)
{
    // Pairs of the stored count and the count expected after one processor: one less, but not
    // below zero. So 5 gives 4, 1 gives 0, 0 stays, and a negative -3 is lifted to 0.
    const std::vector<std::pair<int, int>> cases { { 5, 4 }, { 1, 0 }, { 0, 0 }, { -3, 0 } };

    for (const auto& [before, after] : cases)
    {
        settings().setValue (settings_keys::num_opens_new_icon_aag, before);
        makeProductProcessor().reset();
        EXPECT_EQ ((int) settings().getValue (settings_keys::num_opens_new_icon_aag), after) << before;
    }
}

TEST (ProductProcessor, PresetIconSizeReadsUnknownSizesAsLargeAndStoresChanges)
{
    settings().setValue (settings_keys::presetIconSize, "medium");
    auto processor = makeProductProcessor();
    auto size = processor->getPresetIconSizeValue();

    EXPECT_EQ (size.toString(), "large");
    // The condition is never true, so this runs the message loop for the full 50 ms. That gives a
    // wrong write-back the time to happen: the fallback to "large" must not replace the stored
    // "medium".
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (settings().getValue (settings_keys::presetIconSize).toString(), "medium");

    // "huge" is no known size either, yet it is stored as given; the fallback applies when the
    // setting is read, not when it is written.
    for (const auto* text : { "compact", "huge" })
    {
        // Assigning to a juce::Value changes the source it shares with the processor and does not
        // rebind it. Listeners are told by a message, so the store has to be polled.
        size = juce::String (text);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return settings().getValue (settings_keys::presetIconSize).toString() == text; }, 2000));
    }

    settings().setValue (settings_keys::presetIconSize, "compact");
    EXPECT_EQ (makeProductProcessor()->getPresetIconSizeValue().toString(), "compact");
}

TEST (ProductProcessor, ServicesAreBuiltWithTheirFoldersAndStateAtConstruction)
{
    // A first start after the factory package was installed.
    useFactoryAssetsOf (factoryContentFolder());
    // The presets have to be there before the processor is built, because the state checked below
    // is the one found right after construction.
    ASSERT_TRUE (factoryPresetFolderOf (factoryContentFolder()).copyDirectoryTo (getFactoryPresetFolder()));
    auto processor = makeProductProcessor();

    const auto* watcher = processor->getFactoryAssetsWatcher();
    ASSERT_NE (watcher, nullptr);
    EXPECT_EQ (watcher->getFolder(), getFactoryAssetsFolder());
    EXPECT_EQ (watcher->getStatus(), 3);
    // The watcher is held here as a pointer to const, and getThread() needs a non-const object.
    EXPECT_TRUE (const_cast<vardel::ml::FactoryAssetsWatcher*> (watcher)->getThread().isThreadRunning());
    EXPECT_EQ (const_cast<vardel::ml::FactoryAssetsWatcher*> (watcher)->getThread().getThreadName(), " Factory Assets Watcher Thread");

    EXPECT_EQ (processor->getTextToPresetWatcher()->getWatchedFolder(), getFactoryPresetFolder().getFullPathName());

    auto packages = processor->getPackageManager();
    ASSERT_NE (packages, nullptr);
    EXPECT_TRUE (PackageManager::getDefaultRegistryFile().existsAsFile());
    EXPECT_EQ (packages->getDirectories().factoryAssets, getFactoryAssetsFolder());
    // The registry migrations ran: the built-in factory manifest is registered.
    EXPECT_TRUE (packages->isPackageInstalled ("DIZadozed"));
    // The actions are collected in file order, so the comparison checks their sequence as well as
    // their names. A missing or unreadable file parses to a void value, gives an empty list and
    // fails there.
    const auto records = juce::JSON::parse (vardel::Serialiser::getDefaultFile())["actions"];
    juce::StringArray actions;
    for (int i = 0; i < records.size(); ++i)
        actions.add (records[i]["action"].toString());
    EXPECT_EQ (actions, juce::StringArray ({ "SerialiseBasicRegistry", "SerialiseDIZadozedManifest", "SerialiseFactoryContent",
                                             "AddWelcomeScreenSetting", "EnableReactAAG" }));

    EXPECT_TRUE (processor->webManager.hasWarmedUp());
    // Without the web service's catalogue the preset browser offers the installed factory presets.
    ASSERT_NE (processor->webManager.presetBrowserData, nullptr);
    EXPECT_EQ (processor->webManager.presetBrowserData->getCategoryOrder().size(), 9u);
    EXPECT_TRUE (processor->webManager.presetBrowserData->getFactoryPresetFile ("Rain on a Tin Roof").isNotEmpty());
    EXPECT_FALSE (processor->isPreparedToPlay());
    // A rate is already reported although prepareToPlay() has not been called.
    EXPECT_EQ (processor->getCurrentSampleRate(), 44100.0);
    EXPECT_FALSE (processor->isOfflineRendering());
    EXPECT_FALSE (processor->areStemsEnabled());
    EXPECT_TRUE (processor->getEditorModeValue().getValue().isVoid());
    EXPECT_EQ (processor->getName(), "Vardel Studio");

    // Every second the stems setting is copied.
    settings().setValue (settings_keys::enable_stems, true);
    // Three seconds leave room for more than one of the copies made each second.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->areStemsEnabled(); }, 3000));
}
