/*
 * Checks the side effects the processor has around its main work: recorder track names,
 * error-report breadcrumbs and tags, analytics events and the reset of the factory embeddings. A
 * state load is the main trigger; it leaves a breadcrumb at its start and one at its end, and
 * renames the tracks only if it succeeds. Editor mode changes arrive through a juce::Value, whose
 * listeners are called asynchronously, so those tests pump messages before reading the tags.
 */
#include "ProcessorTestSupport.h"

#include "core/DataFolders.h"
#include "content/PackageManager.h"
#include "constants/StateIds.h"
#include "support/AnalyticsRecorder.h"
#include "web/SentryConfig.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
// Starts at track 1 because track 0 carries the plain preset name, without a label suffix.
juce::StringArray trackNames (VardelStudioAudioProcessor& processor)
{
    juce::StringArray names;
    auto& recorder = processor.getRecorder();
    for (int track = 1; track < recorder.getNumTrackRecorders(); ++track)
        names.add (recorder.getTrackRecorder (track)->getNamer().getPresetName());
    return names;
}

/** The current state with the engine-tab labels replaced (none for an empty list). */
juce::ValueTree stateWithLabels (VardelStudioAudioProcessor& processor, const juce::StringArray& labels)
{
    auto state = processor.getState();
    auto customData = state.getOrCreateChildWithName (vardel::ids::CUSTOMDATA, nullptr);

    // Runs backwards because removing a child moves the later ones down, and a forward loop would
    // skip one.
    for (int i = customData.getNumChildren(); --i >= 0;)
        if (customData.getChild (i).getType().toString() == "C_E_LABELS")
            customData.removeChild (i, nullptr);

    if (! labels.isEmpty())
    {
        juce::ValueTree list ("C_E_LABELS");
        for (const auto& label : labels)
            list.appendChild (juce::ValueTree ("ITEM", { { "text", label } }), nullptr);
        customData.appendChild (list, nullptr);
    }

    return state;
}

std::vector<SentryBreadcrumb> lastBreadcrumbs (size_t count)
{
    const auto all = getSentryBreadcrumbs();
    // Takes no more than there are, so the start of the range cannot fall before the first
    // breadcrumb. Callers that index the result rely on enough having been recorded.
    return { all.end() - (std::ptrdiff_t) juce::jmin (count, all.size()), all.end() };
}
}

TEST (ProcessorHooks, AStateLoadNamesTheRecorderTracksAfterThePresetAndItsTabs)
{
    auto processor = makeProductProcessor();
    ASSERT_TRUE (waitForStartupLoad (*processor));

    ASSERT_TRUE (processor->setState (stateWithLabels (*processor, {}), "Name"));
    // The underscore stays even when there is no label, so each of the four tracks is called
    // Name_.
    EXPECT_EQ (trackNames (*processor).joinIntoString ("|"), "Name_|Name_|Name_|Name_");
    EXPECT_EQ (processor->getRecorder().getTrackRecorder (0)->getNamer().getPresetName(), "Name");

    // Two labels for four tracks: the first two tracks take them in order and the rest fall back
    // to the bare Storm_ form.
    ASSERT_TRUE (processor->setState (stateWithLabels (*processor, { "Wind", "Rain" }), "Storm"));
    EXPECT_EQ (trackNames (*processor).joinIntoString ("|"), "Storm_Wind|Storm_Rain|Storm_|Storm_");
}

TEST (ProcessorHooks, AStateLoadLeavesTwoBreadcrumbsWithItsVerdict)
{
    auto processor = makeProductProcessor();
    ASSERT_TRUE (waitForStartupLoad (*processor));
    // Breadcrumbs are recorded through error reporting, so without it the checks below would have
    // nothing to read.
    ASSERT_TRUE (processor->isErrorReportingSetUp());

    ASSERT_TRUE (processor->setState (processor->getState(), "Good"));
    auto crumbs = lastBreadcrumbs (2);
    ASSERT_EQ (crumbs.size(), 2u);
    EXPECT_EQ (crumbs[0].message, "State load started");
    EXPECT_EQ (crumbs[0].category, "State Load");
    EXPECT_EQ (crumbs[0].type, "info");
    EXPECT_EQ (crumbs[0].data["preset_name"], "Good");
    // The verdict is not known when the load starts, so the first breadcrumb must not carry one.
    EXPECT_FALSE (crumbs[0].data.containsKey ("state_load_success"));
    EXPECT_EQ (crumbs[1].message, "State load finished");
    EXPECT_EQ (crumbs[1].data["state_load_success"], "true");

    // A refused state changes nothing; the tracks keep the current preset's name.
    auto refused = processor->getState();
    // A widget of an unknown type is enough to have the whole state refused.
    refused.getChildWithName (vardel::ids::VWIDGETS)
        .appendChild (juce::ValueTree (vardel::ids::VWIDGET, { { vardel::ids::type, "Nonexistent" }, { vardel::ids::id, "X0" } }), nullptr);
    EXPECT_FALSE (processor->setState (refused, "Broken"));
    crumbs = lastBreadcrumbs (2);
    EXPECT_EQ (crumbs[1].data["preset_name"], "Broken");
    EXPECT_EQ (crumbs[1].data["state_load_success"], "false");
    EXPECT_EQ (trackNames (*processor)[0], "Good_");

    // The state block round trip goes through the same load, as the host's.
    processor->reloadState();
    crumbs = lastBreadcrumbs (2);
    EXPECT_EQ (crumbs[0].data["preset_name"], "Host");
    EXPECT_EQ (crumbs[1].data["state_load_success"], "true");
}

TEST (ProcessorHooks, MidiLearnNotificationsBecomeAnalyticsEvents)
{
    AnalyticsRecorder analytics;
    juce::Analytics::getInstance()->setSuspended (false);
    auto processor = makeProductProcessor();
    // Repeated after the construction, so that events get through whatever the constructor did to
    // the suspended flag.
    juce::Analytics::getInstance()->setSuspended (false);

    processor->handleAnalyticsEvent ("midiMappedEvent");
    processor->handleAnalyticsEvent ("midiMappedEvent");
    processor->handleAnalyticsEvent ("midiUnmappedEvent");
    processor->handleAnalyticsEvent ("somethingElse");

    // Four notifications give three events: repeats are not merged, and a name that is not
    // recognised is dropped.
    EXPECT_EQ (analytics.getNames().joinIntoString ("|"), "Assigned MIDI CC|Assigned MIDI CC|Removed MIDI CC");
    EXPECT_EQ (analytics.getEvents().front().type, 31);
    EXPECT_EQ (analytics.getEvents().back().type, 32);
}

TEST (ProcessorHooks, TheEditorModeIsTaggedByName)
{
    auto processor = makeProductProcessor();
    // A copied juce::Value shares its source with the original, so assigning to this copy changes
    // the processor's own editor mode.
    auto mode = processor->getEditorModeValue();

    // Neighbouring entries differ, so each assignment after the first is a real change and
    // triggers the listener. 5 is not a known mode and must be tagged as Unknown, not left with
    // the previous name.
    for (const auto& [value, name] : { std::pair { 1, "Edit Mode" }, std::pair { 5, "Unknown" }, std::pair { 2, "Content Library" },
                                       std::pair { 0, "Perform Mode" } })
    {
        mode = value;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return getSentryTags()["editor.mode"] == name; }, 2000)) << value;
    }
}

TEST (ProcessorHooks, WithoutErrorReportingTheEditorModeIsNotTagged)
{
    // Set before the processor is built, so that construction already sees this host and leaves
    // error reporting off.
    const HostTypeQuery::ScopedOverride pluginval (HostTypeQuery::Host::pluginval);
    auto processor = makeProductProcessor();
    auto mode = processor->getEditorModeValue();
    mode = 5;
    // The condition is never true, so this pumps for the full 100 ms and gives a wrongly sent tag
    // time to arrive.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (getSentryTags().empty());
}

TEST (ProcessorHooks, ResettingTheFactoryEmbeddingsRescansAndRestartsTheWatcher)
{
    auto processor = makeProductProcessor();
    const auto* before = processor->getFactoryAssetsWatcher();

    const auto cache = getEmbeddingsCacheFile();
    const auto status = getEmbeddingsStatusFile();
    // Both files are created first, so their absence afterwards proves that the reset deleted
    // them.
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    ASSERT_TRUE (cache.replaceWithText ("{}"));
    ASSERT_TRUE (status.replaceWithText ("{}"));

    processor->resetFactoryAssetEmbeddings();

    EXPECT_FALSE (cache.exists());
    EXPECT_FALSE (status.exists());
    EXPECT_NE (processor->getFactoryAssetsWatcher(), nullptr);
    // A different address shows that the watcher was replaced and not merely kept running.
    EXPECT_NE (processor->getFactoryAssetsWatcher(), before);
    EXPECT_EQ (processor->getPackageManager()->getRescanCount(), 1);
    EXPECT_EQ (processor->getPackageManager()->getDirectories().factoryAssets, getFactoryAssetsFolder());
}
