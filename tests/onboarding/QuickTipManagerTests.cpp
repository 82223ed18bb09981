#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "onboarding/QuickTipManager.h"
#include "onboarding/QuickTipSettings.h"
#include "support/AnalyticsRecorder.h"
#include "support/TestEnvironment.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;

namespace
{
    // Takes the full key, so the tests spell out stored names such as quick_tip_seen_Footsteps
    // independently of the prefix constant used for clearing.
    juce::var setting (const juce::String& key) { return SettingsStore::getInstance().getValue (key); }

    /** An editor on the desktop with the pads of an old preset, a quick-tip manager over it and
        the tip settings cleared before and after. */
    struct QuickTipFixture : public ::testing::Test
    {
        QuickTipFixture()
        {
            clearTipSettings();
            editor.replacePads ({ types::XYPad });
            mouse = std::make_unique<DesktopMouse> (editor);
            // Both callbacks read the fixture's fields at the time of the call, so a test can
            // change the preset name or withdraw consent while a tip is pending.
            manager.currentPresetName = [this] { return presetName; };
            manager.canShowTip = [this] { return allowed; };
        }

        // The store is a singleton that outlives the fixture, so a seen flag left behind could
        // hold back a tip in a later test. This body runs before the members are destroyed, so
        // root is still in place for the writes.
        ~QuickTipFixture() override { clearTipSettings(); }

        // Writes empty values, not false. An unset switch counts as on, which is why the tests get
        // tips without enabling them first, and an unset seen flag leaves its tip free to show.
        static void clearTipSettings()
        {
            auto& store = SettingsStore::getInstance();
            store.setValue (settings_keys::quick_tips_enabled, {});
            for (const auto& name : getQuickTipNames())
                store.setValue (juce::String (settings_keys::quick_tip_seen_prefix) + name, {});
        }

        /** As the editor does: the preset loads, presetLoaded follows, and the new pads appear a little later. */
        void loadPreset (const juce::String& name, const juce::StringArray& words, const juce::StringArray& padTypes)
        {
            // With an earlier tip out of the way, isShowingTip in the wait below can only report a
            // tip of this load.
            manager.dismissTip();
            presetName = name;
            manager.presetLoaded (name, words);
            DesktopMouse::pump (250);
            editor.replacePads (padTypes);
            // Returns as soon as a tip shows. Where none is expected the wait runs its full 1000
            // ms, which gives a wrong tip time to appear.
            pumpUntil ([this] { return manager.isShowingTip(); }, 1000);
        }

        // Tests the condition before each 20 ms pump, so 1000 ms means at most 50 pumps and a
        // condition that already holds costs none. A timeout is not reported, so callers must
        // check the state afterwards.
        static void pumpUntil (const std::function<bool()>& condition, int milliseconds)
        {
            for (int waited = 0; waited < milliseconds && ! condition(); waited += 20)
                DesktopMouse::pump (20);
        }

        // Gives an empty name when there is no current tip, so a missing tip fails the comparison
        // instead of dereferencing null.
        juce::String shownTip() const { return manager.getCurrentTip() != nullptr ? manager.getCurrentTip()->name : juce::String(); }
        int viewed() const { return analytics.count ("Viewed Quick Tip"); }

        // Declaration order matters: the manager holds on to the editor, so it is declared after
        // it and destroyed before it. The recorder and the root come first and outlast both.
        ScopedStudioRoot root;
        AnalyticsRecorder analytics;
        EditorStandIn editor;
        std::unique_ptr<DesktopMouse> mouse;
        QuickTipManager manager { editor };
        juce::String presetName { "Init" };
        bool allowed = true;
    };
}

TEST_F (QuickTipFixture, AFootstepsPresetShowsItsTipOnce)
{
    loadPreset ("Gravel Walk", { "Footsteps", "gravel" }, { types::XYPad4Zone });
    // Stops the test here on failure, because the lines below dereference the tip's walkthrough.
    ASSERT_TRUE (manager.isShowingTip());
    EXPECT_EQ (shownTip(), "Footsteps");
    EXPECT_TRUE (manager.getTipWalkthrough()->getBubble().isVisible());
    EXPECT_EQ (manager.getTipWalkthrough()->getTarget(), editor.panels[0].get());
    EXPECT_TRUE (manager.getTipWalkthrough()->getBubble().gotItButton.isVisible());
    EXPECT_FALSE (manager.getTipWalkthrough()->getBubble().nextButton.isVisible());
    EXPECT_EQ (setting ("quick_tip_seen_Footsteps"), juce::var (true));

    const auto events = analytics.getEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].name, "Viewed Quick Tip");
    // The string arrays compare in order, so this also fixes Tip ahead of Preset Name.
    EXPECT_EQ (events[0].parameters.getAllKeys(), juce::StringArray ({ "Tip", "Preset Name" }));
    EXPECT_EQ (events[0].parameters["Tip"], "Footsteps");
    EXPECT_EQ (events[0].parameters["Preset Name"], "Gravel Walk");
    editor.snapshot ("onboarding-quick-tip-footsteps");

    // The same load again finds the seen flag set, so no tip even becomes pending and the view
    // count stays at 1.
    loadPreset ("Gravel Walk", { "Footsteps", "gravel" }, { types::XYPad4Zone });
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_FALSE (manager.isTipPending());
    EXPECT_EQ (viewed(), 1);
}

// Both words match a tip, yet one load shows one tip. Whoosh is marked as seen by the first load,
// which leaves Cloth for the second.
TEST_F (QuickTipFixture, WhooshThenClothInTableOrder)
{
    loadPreset ("Cloak Swish", { "whoosh", "cloth" }, { types::XYPad });
    EXPECT_EQ (shownTip(), "Whoosh");
    manager.getTipWalkthrough()->getBubble().gotItButton.triggerClick();
    // triggerClick posts the click as a message, so nothing has been dismissed until the loop
    // runs.
    DesktopMouse::pump (20);
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_EQ (analytics.count ("Dismissed Quick Tip"), 1);
    EXPECT_EQ (analytics.getEvents().back().parameters["Tip"], "Whoosh");

    loadPreset ("Cloak Swish", { "whoosh", "cloth" }, { types::XYPad });
    EXPECT_EQ (shownTip(), "Cloth");
    EXPECT_EQ (viewed(), 2);
}

// The first pad alone would suit the tip, as the Cloak Swish load shows; the peak pad beside it is
// what rules it out.
TEST_F (QuickTipFixture, AnyPeakPadRulesOutTheWhooshTip)
{
    loadPreset ("Peak Whoosh", { "whoosh" }, { types::XYPad, types::XYPadPeak });
    // The tip can still be pending when loadPreset returns, so this waits for the manager to give
    // up. Giving up must leave the tip unseen.
    pumpUntil ([this] { return ! manager.isTipPending(); }, 4000);
    EXPECT_FALSE (manager.isTipPending()) << "gives up after 30 attempts";
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_EQ (viewed(), 0);
    EXPECT_FALSE ((bool) setting ("quick_tip_seen_Whoosh"));
}

TEST_F (QuickTipFixture, TurnOffTipsSwitchesThemOff)
{
    loadPreset ("Forest Bed", { "ambience" }, { types::XYPad, types::XYPad });
    ASSERT_EQ (shownTip(), "Ambiences");
    // The pads sit 40 px apart, the left one ending at 380 + 300 = 680 and the right one starting
    // at 720, so two separate holes are expected.
    EXPECT_EQ (manager.getTipWalkthrough()->getDim().getHoles().size(), 2) << "both pads are cut out";
    editor.snapshot ("onboarding-quick-tip-ambiences");

    manager.getTipWalkthrough()->getBubble().turnOffTipsButton.triggerClick();
    DesktopMouse::pump (20);
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_EQ (setting ("quick_tips_enabled"), juce::var (false));
    EXPECT_EQ (setting ("quick_tip_seen_Ambiences"), juce::var (true));
    EXPECT_EQ (analytics.count ("Turned Off Quick Tips"), 1);
    EXPECT_EQ (analytics.getEvents().back().parameters["Preset Name"], "Forest Bed");

    // Footsteps has not been seen yet, so the switch alone explains why nothing becomes pending.
    loadPreset ("Gravel Walk", { "footsteps" }, { types::XYPad4Zone });
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_FALSE (manager.isTipPending());

    // Enabling the tips again also puts the seen flag back to false, so a tip viewed before the
    // switch-off can return.
    QuickTipManager::setQuickTipsEnabled (true);
    EXPECT_EQ (setting ("quick_tip_seen_Ambiences"), juce::var (false));
    loadPreset ("Gravel Walk", { "footsteps" }, { types::XYPad4Zone });
    EXPECT_EQ (shownTip(), "Footsteps");
}

TEST_F (QuickTipFixture, NothingShowsWhenTheLoadIsReplacedOrTheEditorSaysNo)
{
    // Each act ends by putting up the four-zone pad with which a footsteps load shows its tip
    // elsewhere, so a missing pad is not the reason that nothing shows.
    struct Case
    {
        const char* name;
        std::function<void (QuickTipFixture&)> act;
    };

    const Case cases[] = {
        { "a second load while pending",
          [] (QuickTipFixture& f)
          {
              f.presetName = "Gravel Walk";
              f.manager.presetLoaded ("Gravel Walk", { "footsteps" });
              EXPECT_TRUE (f.manager.isTipPending());
              f.presetName = "My Preset";
              // A load without matching words drops the pending tip at once, before any message is
              // pumped.
              f.manager.presetLoaded ("My Preset", {});
              EXPECT_FALSE (f.manager.isTipPending());
              f.editor.replacePads ({ types::XYPad4Zone });
          } },
        { "the preset changed under the pending tip",
          [] (QuickTipFixture& f)
          {
              f.presetName = "Gravel Walk";
              f.manager.presetLoaded ("Gravel Walk", { "footsteps" });
              DesktopMouse::pump (20);   // the load has applied; the old pads are still up
              f.presetName = "Something Else";
              f.editor.replacePads ({ types::XYPad4Zone });
          } },
        { "canShowTip false at the load",
          [] (QuickTipFixture& f)
          {
              f.allowed = false;
              f.manager.presetLoaded ("Gravel Walk", { "footsteps" });
              EXPECT_FALSE (f.manager.isTipPending());
              f.editor.replacePads ({ types::XYPad4Zone });
          } },
        { "canShowTip false when the pads arrive",
          [] (QuickTipFixture& f)
          {
              f.manager.presetLoaded ("Gravel Walk", { "footsteps" });
              // Consent was given at the load and is withdrawn afterwards, so the manager has to
              // ask again before it shows the tip.
              f.allowed = false;
              f.editor.replacePads ({ types::XYPad4Zone });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one fixture, so the tip, consent, name and pads are put back before each
        // act. The settings and recorder are not reset, so one stray view would also fail the
        // cases after it.
        manager.dismissTip();
        allowed = true;
        presetName = "Init";
        editor.replacePads ({ types::XYPad });
        c.act (*this);
        pumpUntil ([this] { return ! manager.isTipPending(); }, 1000);
        EXPECT_FALSE (manager.isTipPending());
        EXPECT_FALSE (manager.isShowingTip());
        EXPECT_EQ (viewed(), 0);
        EXPECT_FALSE ((bool) setting ("quick_tip_seen_Footsteps"));
    }
}

TEST_F (QuickTipFixture, ALoadThePresetManagerAppliesLaterStillShowsItsTip)
{
    // The preset manager posts the load before the editor reports it, so the manager still
    // names the old preset and shows its pads when presetLoaded runs.
    juce::MessageManager::callAsync ([this]
    {
        presetName = "Gravel Walk";
        editor.replacePads ({ types::XYPad4Zone });
    });
    // Runs before the posted callback, which needs the message loop. The name mismatch at this
    // moment must not cancel the tip, unlike a name that changes after the load has applied.
    manager.presetLoaded ("Gravel Walk", { "footsteps" });
    EXPECT_EQ (presetName, "Init");
    pumpUntil ([this] { return manager.isShowingTip(); }, 1000);
    EXPECT_EQ (shownTip(), "Footsteps");
}

TEST_F (QuickTipFixture, OldPadsStillUpAfterThirtyAttemptsShowNothing)
{
    presetName = "Gravel Walk";
    manager.presetLoaded ("Gravel Walk", { "footsteps" });
    // addPad leaves the old panel in place, unlike replacePads, so the new pad appears while an
    // old one is still up.
    editor.addPad (types::XYPad4Zone, { 380, 430, 260, 200 });
    pumpUntil ([this] { return ! manager.isTipPending(); }, 4000);
    EXPECT_FALSE (manager.isTipPending());
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_FALSE ((bool) setting ("quick_tip_seen_Footsteps")) << "still unseen, so a later load can show it";

    loadPreset ("Gravel Walk", { "footsteps" }, { types::XYPad4Zone });
    EXPECT_EQ (shownTip(), "Footsteps");
}

TEST_F (QuickTipFixture, DismissingOrDeletingThePadEndsTheTip)
{
    loadPreset ("Gravel Walk", { "footsteps" }, { types::XYPad4Zone });
    ASSERT_TRUE (manager.isShowingTip());
    manager.dismissTip();
    EXPECT_FALSE (manager.isShowingTip());
    EXPECT_EQ (manager.getCurrentTip(), nullptr);
    EXPECT_FALSE (manager.getTipWalkthrough()->getDim().isVisible());

    // The first showing marked the tip as seen, so without this the second load would show
    // nothing.
    clearTipSettings();
    loadPreset ("Gravel Walk", { "footsteps" }, { types::XYPad4Zone });
    ASSERT_TRUE (manager.isShowingTip());
    // Deletes the panel the tip points at. The tip may end on a later message, hence the wait of
    // up to 500 ms.
    editor.replacePads ({ types::XYPad });
    pumpUntil ([this] { return ! manager.isShowingTip(); }, 500);
    EXPECT_FALSE (manager.isShowingTip()) << "the tip ends with its pad";
    EXPECT_FALSE (manager.getTipWalkthrough()->getBubble().isVisible());
}

// The positions become (380, 60), (380, 420) and (100, 300) in creation order. Sorting by x puts
// the peak pad first although it is not the topmost, and y then decides between the two at x =
// 380.
TEST_F (QuickTipFixture, PanelsAreListedLeftToRightThenTopToBottom)
{
    editor.replacePads ({ types::XYPad4Zone, types::XYPad, types::XYPadPeak });
    editor.panels[1]->setTopLeftPosition (places::leftPad.getX(), 420);
    editor.panels[2]->setTopLeftPosition (100, 300);
    auto modules = QuickTipManager::collectPadModules (editor);
    ASSERT_EQ (modules.size(), 3u);
    EXPECT_EQ (modules[0].typeName, "XYPadPeak");
    EXPECT_EQ (modules[1].typeName, "XYPad4Zone");
    EXPECT_EQ (modules[2].typeName, "XYPad");
    EXPECT_EQ (modules[1].moduleId, editor.panels[0]->getComponentID());

    // A hidden panel is left out of the list although it is still a child of the editor.
    editor.panels[2]->setVisible (false);
    EXPECT_EQ (QuickTipManager::collectPadModules (editor).size(), 2u);
}

// While suspended, isShowingTip is true although bubble and dim are hidden. The seen flag and the
// view event wait until the tip is really visible, so a tip the user has not met is not used up.
TEST_F (QuickTipFixture, ATipThatArrivesWhileSuspendedCountsAsSeenOnlyOnceShown)
{
    manager.setSuspended (true);
    loadPreset ("Gravel Walk", { "footsteps" }, { types::XYPad4Zone });
    ASSERT_TRUE (manager.isShowingTip());
    EXPECT_FALSE (manager.getTipWalkthrough()->getBubble().isVisible());
    EXPECT_FALSE (manager.getTipWalkthrough()->getDim().isVisible());
    EXPECT_FALSE ((bool) setting ("quick_tip_seen_Footsteps"));
    EXPECT_EQ (viewed(), 0);

    manager.setSuspended (false);
    EXPECT_TRUE (manager.getTipWalkthrough()->getBubble().isVisible());
    EXPECT_EQ (setting ("quick_tip_seen_Footsteps"), juce::var (true));
    EXPECT_EQ (viewed(), 1);

    manager.setSuspended (true);
    manager.setSuspended (false);
    EXPECT_EQ (viewed(), 1) << "showing it again after a view switch is no new view";
}
