/*
 * Exercises quick tips in a real editor, from a preset load requested by the page to the bubble on
 * the pad. The fixture writes factory presets to disk, lists them in a catalogue and clears the
 * stored tip settings. Tests then call the page's natives, pump messages and inspect the tip
 * manager and the recorded analytics. Settings and preset files outlive the editor, so both are
 * cleaned up after each test. The last two tests use the same editor to check the analytics of a
 * load and the text of the About page.
 */
#include "EditorMenuFixture.h"

#include "core/DataFolders.h"
#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "editor/ambience/EditorAmbience.h"
#include "framework/ModuleParameterIds.h"
#include "editor/browser/PresetBrowserProvider.h"
#include "onboarding/QuickTipManager.h"
#include "onboarding/QuickTipSettings.h"
#include "onboarding/WalkthroughBubbleMessageComponent.h"
#include "onboarding/WalkthroughManager.h"
#include "settings/AboutSettings.h"
#include "support/Snapshots.h"
#include "settings/SettingsViewComponent.h"
#include "views/SharedModeComponent.h"

namespace vardel::test
{
namespace
{
// The preset names have to equal the names of the files SetUp() writes. A preset's category
// decides its tip here: "Gravel Walk" is listed under footsteps and gets the "Footsteps" tip,
// while "Rain Bed" under weather matches none.
const char* const catalogueText = R"({"version": "2",
    "categories": [{"footsteps": {"name": "Footsteps", "description": "Walks", "thumbnailUrl": ""}},
                   {"weather": {"name": "Weather", "description": "Skies", "thumbnailUrl": ""}}],
    "presets": {"footsteps": [{"name": "Gravel Walk", "label": "Gravel"}, {"name": "Snow Walk", "label": "Snow"}],
                "weather": [{"name": "Rain Bed", "label": "Rain"}]}})";

/** A shown editor over the real menu hooks whose start-up sequence is over, with factory presets
    of a four-zone pad ("Gravel Walk", "Snow Walk") and of none ("Rain Bed") in the catalogue. */
class EditorQuickTips : public MenuEditor
{
protected:
    void SetUp() override
    {
        MenuEditor::SetUp();
        clearTipSettings();
        // A welcome walkthrough that is still due holds tips back, so it is switched off before
        // the editor opens.
        SettingsStore::getInstance().setValue (juce::Identifier (settings_keys::show_welcome_screen), false);

        ASSERT_TRUE (waitForStartupLoad (*processor));
        auto& e = open (false);
        e.addToDesktop (0);
        e.setVisible (true);
        bothPagesReady();
        // At 6 the start-up sequence counts as over; at 5 it still holds tips back.
        e.popupState = 6;

        // Each call changes the pads of the live sound before saving it. "Snow Walk" comes last,
        // so the editor is left with its single pad, which the assertion below confirms.
        writeFactoryPreset ("Rain Bed", {});
        writeFactoryPreset ("Gravel Walk", { "XYPad4Zone" });
        writeFactoryPreset ("Snow Walk", { "XYPad4Zone" });
        ASSERT_EQ (QuickTipManager::findXyPadPanels (e).size(), 1);

        auto* provider = processor->webManager.getPresetBrowserProvider();
        ASSERT_NE (provider, nullptr);
        auto data = provider->getData();
        ASSERT_NE (data, nullptr);
        data->update (juce::JSON::parse (catalogueText));
        // The scan reads the folder, so it has to come after the presets have been written.
        data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());
    }

    void TearDown() override
    {
        MenuEditor::TearDown();
        // Covers the factory presets and any user preset that a test added to the list.
        for (const auto& file : written)
            file.deleteFile();
        clearTipSettings();
    }

    // Overwrites the on/off setting and the seen mark of each known tip with an empty value.
    // Without this, a tip seen in one test would stay hidden in the next.
    static void clearTipSettings()
    {
        auto& store = SettingsStore::getInstance();
        store.setValue (settings_keys::quick_tips_enabled, {});
        for (const auto& name : getQuickTipNames())
            store.setValue (juce::String (settings_keys::quick_tip_seen_prefix) + name, {});
    }

    /** The processor's sound with pads of these types of its own (new module IDs), as a factory preset of that name. */
    void writeFactoryPreset (const juce::String& name, const juce::StringArray& padTypes)
    {
        auto* shared = dynamic_cast<SharedModeComponent*> (editor->sharedModeArea.get());
        ASSERT_NE (shared, nullptr);
        // Removes the pads left by the previous call. Otherwise "Snow Walk" would be saved with
        // the pad of "Gravel Walk" as well as its own. An empty type list leaves the sound without
        // pads.
        processor->removeVwidgetsOfTypes (moduleids::xyPadTypeNames);
        for (const auto& type : padTypes)
            shared->addModuleOfType (type);

        // The presets get a subfolder of their own, for example "Quick Tips/Gravel Walk.vsp".
        const auto file = getFactoryPresetFolder().getChildFile ("Quick Tips/" + name + ".vsp");
        file.getParentDirectory().createDirectory();
        writePresetXml (processor->getState().createCopy(), file);
        written.add (file);
    }

    /** The preset browser page loads a factory preset; the tip has up to 3 s to appear. */
    juce::var loadFromPage (const juce::String& name)
    {
        // The reply is taken before the wait, so it tells whether the load worked, not whether a
        // tip came. When none comes, the wait lasts the full 3.5 s, past the tip's deadline, and a
        // check for no tip is then conclusive.
        const auto reply = callNative ("loadPreset", { name });
        pumpMessagesUntil ([this] { return tips().isShowingTip(); }, 3500);
        return reply;
    }

    QuickTipManager& tips() const { return *editor->quickTips; }
    // Empty when no tip is shown.
    juce::String shownTip() const { return tips().getCurrentTip() != nullptr ? tips().getCurrentTip()->name : juce::String(); }

    AnalyticsRecorder analytics;
    juce::Array<juce::File> written;
};

TEST_F (EditorQuickTips, AFootstepsPresetFromThePageShowsItsTipOnItsPadOnce)
{
    EXPECT_TRUE ((bool) loadFromPage ("Gravel Walk").getProperty ("ok", false));
    ASSERT_TRUE (tips().isShowingTip());
    EXPECT_EQ (shownTip(), "Footsteps");

    auto* walkthrough = tips().getTipWalkthrough();
    // Looked up after the load, since the tip has to point at a pad the editor has now, not at one
    // from before the preset came in.
    const auto pads = QuickTipManager::findXyPadPanels (*editor);
    ASSERT_EQ (pads.size(), 1);
    EXPECT_EQ (walkthrough->getTarget(), pads[0]);
    EXPECT_TRUE (walkthrough->getBubble().isVisible());
    EXPECT_EQ (analytics.count ("Viewed Quick Tip"), 1);
    EXPECT_EQ (analytics.getEvents().back().parameters["Preset Name"], "Gravel Walk");
    EXPECT_TRUE (writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-quick-tip-footsteps").existsAsFile());

    // The next load dismisses it first; a seen tip does not come back.
    loadFromPage ("Snow Walk");
    // "Snow Walk" is also a footsteps preset with a pad, so the seen mark is the only thing that
    // keeps the tip away.
    EXPECT_FALSE (tips().isShowingTip());
    EXPECT_FALSE (tips().isTipPending());
    EXPECT_EQ (analytics.count ("Viewed Quick Tip"), 1);
}

TEST_F (EditorQuickTips, GotItDismissesTheTipAndAPresetOfAnotherKindShowsNone)
{
    loadFromPage ("Gravel Walk");
    ASSERT_TRUE (tips().isShowingTip());
    tips().getTipWalkthrough()->getBubble().gotItButton.triggerClick();
    // triggerClick() posts its click as a message, so the dismissal happens only once messages are
    // pumped.
    pump();
    EXPECT_FALSE (tips().isShowingTip());
    EXPECT_EQ (analytics.count ("Dismissed Quick Tip"), 1);

    // Forgets the seen mark, so that the missing tip below is due to the preset's category.
    clearTipSettings();
    loadFromPage ("Rain Bed");
    EXPECT_FALSE (tips().isShowingTip());
    EXPECT_FALSE (tips().isTipPending()) << "no tip matches a weather preset";
}

TEST_F (EditorQuickTips, NoTipWhileTheEditorIsBusyElsewhere)
{
    // Each entry puts an otherwise ready editor into one state that must hold tips back. The label
    // names the state in a failure message.
    const std::vector<std::pair<const char*, std::function<void (PluginEditor&)>>> cases {
        { "edit mode", [] (PluginEditor& e) { e.setEditorMode (1); } },
        { "content library", [] (PluginEditor& e) { e.setEditorMode (2); } },
        { "start-up sequence", [] (PluginEditor& e) { e.popupState = 5; } },
        { "welcome walkthrough due", [] (PluginEditor&) { SettingsStore::getInstance().setValue (juce::Identifier (settings_keys::show_welcome_screen), true); } },
        { "walkthrough running", [] (PluginEditor& e)
          {
              e.menu->startWelcomeWalkthrough();
              // Confirms that the walkthrough really runs, so the case cannot pass for want of
              // one.
              EXPECT_TRUE (e.menu->isWalkthroughRunning());
          } },
    };

    for (const auto& [name, setUp] : cases)
    {
        // A new editor for each case keeps the mode, popup state or walkthrough of the last one
        // from carrying over.
        open (false);
        editor->addToDesktop (0);
        editor->setVisible (true);
        bothPagesReady();
        editor->popupState = 6;
        setUp (*editor);

        loadFromPage ("Gravel Walk");
        EXPECT_FALSE (tips().isShowingTip()) << name;
        // The recorder is not cleared between cases, so zero here also covers the cases before.
        EXPECT_EQ (analytics.count ("Viewed Quick Tip"), 0) << name;
        // This setting lives outside the editor and survives reopening. Left on, it would hold
        // back the tip in the next case and hide what that case tests.
        SettingsStore::getInstance().setValue (juce::Identifier (settings_keys::show_welcome_screen), false);
    }
}

TEST_F (EditorQuickTips, TheTipHidesOutsideThePerformModeAndGoesWhenTheWalkthroughStarts)
{
    loadFromPage ("Gravel Walk");
    ASSERT_TRUE (tips().isShowingTip());
    auto& bubble = tips().getTipWalkthrough()->getBubble();

    editor->setEditorMode (1);
    pump();
    // The tip is suspended, not dismissed: the same bubble comes back with mode 0, without another
    // load.
    EXPECT_TRUE (tips().getTipWalkthrough()->isSuspended());
    EXPECT_FALSE (bubble.isVisible());
    editor->setEditorMode (0);
    pump();
    EXPECT_FALSE (tips().getTipWalkthrough()->isSuspended());
    EXPECT_TRUE (bubble.isVisible());

    editor->menu->startWelcomeWalkthrough();
    // Holds without pumping, so the tip is gone by the time startWelcomeWalkthrough() returns.
    EXPECT_FALSE (tips().isShowingTip());
}

TEST_F (EditorQuickTips, AUserPresetFileShowsNoTipButDismissesOne)
{
    loadFromPage ("Gravel Walk");
    ASSERT_TRUE (tips().isShowingTip());

    // The file bears the name of a tip, yet that must not bring one up.
    const auto file = getUserPresetFolder().getChildFile ("Footsteps.vsp");
    file.getParentDirectory().createDirectory();
    writePresetXml (processor->getState().createCopy(), file);
    written.add (file);
    // Calls the menu's completion step directly, without going through the page or its
    // "loadPreset" native.
    editor->menu->loadUserCompleted (file);
    pump();
    EXPECT_FALSE (tips().isShowingTip()) << "a user preset has no words to match";
}

TEST_F (EditorQuickTips, ALoadFromThePageCarriesTheTabItWasChosenIn)
{
    // Finds the latest "Loaded Preset" event, as other events may follow it. Without one it
    // returns an empty event, and the comparisons of its parameters fail.
    const auto loadedEvent = [this]
    {
        AnalyticsRecorder::Event last;
        for (const auto& event : analytics.getEvents())
            if (event.name == "Loaded Preset")
                last = event;
        return last;
    };

    loadFromPage ("Rain Bed");
    EXPECT_EQ (loadedEvent().parameters["Preset Type"], "Factory");
    EXPECT_FALSE (loadedEvent().parameters.containsKey ("Filter Name")) << "no tab reported yet";

    // The page reports the tab in lower case, and the event carries it as "Favourites". The tab
    // has to be set before the load it should count for.
    callNative ("setBrowserTab", { "favourites" });
    loadFromPage ("Gravel Walk");
    EXPECT_EQ (loadedEvent().parameters["Preset Name"], "Gravel Walk");
    EXPECT_EQ (loadedEvent().parameters["Filter Name"], "Favourites");
}

TEST_F (EditorQuickTips, TheAboutPageFollowsTheAmbienceGenerator)
{
    ASSERT_NE (editor->ambience, nullptr);
    editor->menu->openSettingsMenu();
    auto* settings = dynamic_cast<SettingsViewComponent*> (editor->settingsView.get());
    ASSERT_NE (settings, nullptr);

    // The status is passed in directly, so no generator has to run. The settings page stays open
    // throughout, and its text has to follow both changes.
    editor->ambience->availabilityStatusChanged (false);
    EXPECT_TRUE (settings->getAboutPage().getBuildInformation().contains ("Ambience Gen. Embeddings Date: Generating..."))
        << settings->getAboutPage().getBuildInformation();

    editor->ambience->availabilityStatusChanged (true);
    EXPECT_FALSE (settings->getAboutPage().getBuildInformation().contains ("Generating..."))
        << settings->getAboutPage().getBuildInformation();
}
}
}
