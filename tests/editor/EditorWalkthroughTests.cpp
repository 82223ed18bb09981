/*
 * Drives the welcome walkthrough, alerts, hover help and drag highlight through an opened editor,
 * and checks what the pages are told, what the settings keep and which components react. The base
 * fixture makes the walkthrough due; a derived one also starts it and keeps pointers to its
 * manager and the recorder area, so its start() has to run before its other helpers. Part of the
 * work is deferred, which is why tests pump messages before they read such a result.
 */
#include "EditorMenuFixture.h"

#include "constants/ComponentHelpTexts.h"
#include "core/PresetFile.h"
#include "core/PresetVersion.h"
#include "framework/Vwidget.h"
#include "panels/VwidgetGUI.h"
#include "onboarding/QuickTipManager.h"
#include "onboarding/WalkthroughManager.h"
#include "recorder/RecorderContainerArea.h"
#include "support/DesktopMouse.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel::test
{
namespace
{
/** The shared area's info text, as the hover help leaves it. */
class RecordingSharedArea : public SharedModeView
{
public:
    void setInfoText (const juce::String& text) override { infoText = text; ++writes; }
    juce::String infoText;
    int writes = 0;
};

class Walkthrough : public MenuEditor
{
protected:
    void SetUp() override
    {
        MenuEditor::SetUp();
        // A void value counts as a walkthrough still due, while false means it was completed. The
        // reminder starts as not eligible, so a completed walkthrough shows as a change from false
        // to true.
        SettingsStore::getInstance().setValue (juce::Identifier (settings_keys::show_welcome_screen), juce::var());
        SettingsStore::getInstance().setValue (juce::Identifier (settings_keys::dnd_reminder_eligible), false);
    }

    // Keeps the events of the three walkthrough functions in their order of arrival. A name must
    // match whole or be followed by a space, so a function whose name only begins the same way is
    // left out.
    juce::StringArray pageEvents()
    {
        juce::StringArray found;
        for (const auto& line : takeEvents())
            for (const auto* name : { "walkthroughHighlight", "setInteractive", "showPresetsTab" })
                if (line == name || line.startsWith (juce::String (name) + " "))
                    found.add (line);
        return found;
    }

    // Leaves a property out when it has nothing to say, so the code under test also meets steps
    // without IsMandatory or ComponentID.
    static juce::ValueTree step (bool mandatory, const juce::String& id)
    {
        juce::ValueTree s ("Step");
        if (mandatory)
            s.setProperty ("IsMandatory", true, nullptr);
        if (id.isNotEmpty())
            s.setProperty ("ComponentID", id, nullptr);
        return s;
    }
};

TEST_F (Walkthrough, StepsKeepThePageInStepWithTheWalkthrough)
{
    auto& e = open (false);
    bothPagesReady();

    struct Row
    {
        bool mandatory;
        const char* id;
        bool soundsTabActive, placeholderVisible;
        juce::StringArray events;
    };
    // showPresetsTab is expected only when the sounds tab was active and the step blocks the
    // browser or points at that tab: the two mandatory Master rows differ in just that. An empty
    // highlight is sent too, which clears the one of an earlier step.
    const Row rows[] {
        { true, "Preset Browser Web View", false, true, { "setInteractive true", "walkthroughHighlight \"\"" } },
        { true, "Preset Browser Web View", true, true, { "setInteractive true", "walkthroughHighlight \"\"" } },
        { true, "Master", true, true, { "showPresetsTab", "setInteractive false", "walkthroughHighlight \"\"" } },
        { true, "Master", false, true, { "setInteractive false", "walkthroughHighlight \"\"" } },
        { false, "Master", true, true, { "setInteractive true", "walkthroughHighlight \"\"" } },
        { false, "", false, true, { "setInteractive true", "walkthroughHighlight \"\"" } },
        { false, "Preset Browser Sounds Tab", true, true, { "showPresetsTab", "setInteractive true", "walkthroughHighlight \"soundsTab\"" } },
        { true, "Preset Browser Sounds Tab", false, false, { "setInteractive false", "walkthroughHighlight \"soundsTab\"" } },
    };

    for (const auto& row : rows)
    {
        e.soundsTabActive = row.soundsTabActive;
        e.soundsTabTarget.setVisible (row.placeholderVisible);
        takeEvents();
        e.menu->updateBrowserForWalkthroughStep (step (row.mandatory, row.id));
        EXPECT_EQ (pageEvents(), row.events) << row.id << " " << row.mandatory << row.soundsTabActive;
        // A mandatory step blocks the browser unless the browser itself is its target. For { true,
        // "Master", true } this is true, so the sounds tab is left and the browser stops being
        // interactive; for { false, "Master", true } it is false, the tab stays active and the
        // browser interactive.
        const auto blocking = row.mandatory && juce::String (row.id) != "Preset Browser Web View";
        EXPECT_EQ (e.soundsTabActive, row.soundsTabActive && ! blocking && juce::String (row.id) != "Preset Browser Sounds Tab") << row.id;
        EXPECT_EQ (e.menu->presetBrowserInteractive, ! blocking);
    }
}

TEST_F (Walkthrough, AStartFromTheEditModeShowsTheFirstStepInThePerformMode)
{
    auto& e = open (false);
    e.addToDesktop (0);
    e.setVisible (true);
    bothPagesReady();
    e.setEditorMode (1);
    e.soundsTabActive = true;
    takeEvents();

    e.menu->performMenuAction (10);
    auto* manager = e.menu->getWalkthroughManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (e.getEditorMode(), 0);
    EXPECT_TRUE (manager->isRunning());
    EXPECT_TRUE (pageEvents().contains ("showPresetsTab"));
    EXPECT_TRUE (manager->isSuspended());   // until the mode change's deferred call
    EXPECT_TRUE (e.menu->isWalkthroughRunning());
    pump();
    EXPECT_FALSE (manager->isSuspended());

    // A new start replaces the manager.
    e.menu->startWelcomeWalkthrough();
    // Asked for again, because the pointer taken above belongs to the replaced manager and must
    // not be used any more.
    EXPECT_NE (e.menu->getWalkthroughManager(), nullptr);
}

TEST_F (Walkthrough, AtTheFirstStartItPointsAtThePadOfTheInitPreset)
{
    // The first step needs the loaded preset's pad as its target, so the load has to end before
    // the walkthrough starts.
    ASSERT_TRUE (waitForStartupLoad (*processor));
    ASSERT_EQ (processor->getCurrentPresetName(), "Vuva-Zavov-Iravove");
    auto& e = open (false);
    e.addToDesktop (0);
    e.setVisible (true);
    bothPagesReady();

    // The update check found nothing: the start-up sequence's last stage starts the walkthrough.
    e.popupState = 5;
    e.checkForPopups();
    auto* manager = e.menu->getWalkthroughManager();
    ASSERT_NE (manager, nullptr);
    pump();
    ASSERT_TRUE (manager->isRunning()) << "a first step without a target ends it at once";

    const auto pads = QuickTipManager::findXyPadPanels (e);
    ASSERT_EQ (pads.size(), 1);
    EXPECT_EQ (manager->getTarget(), pads[0]);
    EXPECT_TRUE (manager->getBubble().isVisible());
}

/** The welcome walkthrough over a shown editor, driven through the hooks the product binds. */
class WalkthroughInEditor : public Walkthrough
{
protected:
    void TearDown() override
    {
        mouse.reset();   // before the editor goes
        Walkthrough::TearDown();
    }

    // Opens the editor, starts the walkthrough from the menu and fills mouse, manager and area.
    // With browserPageReady false only the current preset's page reports ready, so steps inside
    // the browser page find no target. The checks are EXPECT ones because ASSERT cannot be used in
    // a function that returns a value, so a test still has to assert what it relies on.
    PluginEditor& start (bool browserPageReady = true)
    {
        EXPECT_TRUE (waitForStartupLoad (*processor));
        auto& e = open (false);
        mouse = std::make_unique<DesktopMouse> (e);
        if (browserPageReady)
            bothPagesReady();
        else
            pageReady (*e.getCurrentPresetView());
        e.menu->performMenuAction (10);
        pump();
        manager = e.menu->getWalkthroughManager();
        EXPECT_NE (manager, nullptr);
        area = e.sharedModeArea != nullptr ? e.sharedModeArea->getRecorderArea() : nullptr;
        EXPECT_NE (area, nullptr);
        return e;
    }

    // getCurrentStep() is read only while the walkthrough runs; afterwards a fixed text takes its
    // place, so a test can compare the end like any other step.
    juce::String stepName() const { return manager->isRunning() ? manager->getCurrentStep()["StepName"].toString() : "(finished)"; }

    // Turns the centre from the component's own coordinates into the editor's. A 40 by 20 button
    // placed at (100, 50) in the editor has its own centre at (20, 10), which becomes (120, 60).
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    // Holds the value as it is at this moment and does not follow the store, so each check has to
    // call it again.
    juce::Value setting (const char* key) const
    {
        return juce::Value (SettingsStore::getInstance().getValue (juce::Identifier (key)));
    }

    std::unique_ptr<DesktopMouse> mouse;
    // Not owned: the editor's menu replaces the manager at a new start, and both pointers end with
    // the editor.
    vardel::Walkthrough::WalkthroughManager* manager = nullptr;
    RecorderContainerArea* area = nullptr;
};

TEST_F (WalkthroughInEditor, EveryStepIsFinishedByDoingWhatItSays)
{
    auto& e = start();
    ASSERT_NE (area, nullptr);
    ASSERT_TRUE (manager->isRunning());

    // 1: a click on the pad; a delivered recording is not what this step asks for.
    ASSERT_EQ (stepName(), "Use XY pad");
    area->onRecordingDelivered();
    EXPECT_EQ (stepName(), "Use XY pad");
    mouse->click (centreOf (*manager->getTarget()));
    ASSERT_EQ (stepName(), "Drag Recording");

    // 2: Next only while the recorder is idle; a click does nothing; neither does a drag
    // while the walkthrough is suspended; the drag out (the stems, from their button) does.
    EXPECT_EQ (manager->getTarget(), area);
    auto& next = manager->getBubble().nextButton;
    area->onIdleChanged (false);
    EXPECT_FALSE (next.isVisible()) << "a finished take hides Next: the step wants the drag";
    area->onIdleChanged (true);
    EXPECT_TRUE (next.isVisible());
    area->onIdleChanged (false);

    mouse->click (centreOf (*area));
    EXPECT_EQ (stepName(), "Drag Recording");
    e.menu->setWalkthroughSuspended (true);
    area->onRecordingDelivered();
    EXPECT_EQ (stepName(), "Drag Recording");
    e.menu->setWalkthroughSuspended (false);

    // The delivery comes while the button is still held, as in a real drag. Step 3 has the same
    // button as its target, so a release taken for a click would finish it unasked.
    mouse->press (centreOf (area->stemDragButton));
    area->onRecordingDelivered();
    ASSERT_EQ (stepName(), "Drag Stems");
    mouse->release (centreOf (area->stemDragButton));
    EXPECT_EQ (stepName(), "Drag Stems") << "the release of the drag that ended step 2 is no click on step 3";

    // 3: a click on the stems button; the preset column, closed meanwhile, opens for step 4.
    EXPECT_EQ (manager->getTarget(), &area->stemDragButton);
    e.setPresetBrowserHidden (true);
    mouse->click (centreOf (area->stemDragButton));
    ASSERT_EQ (stepName(), "Change Preset");
    EXPECT_FALSE (e.presetBrowserHidden);
    EXPECT_TRUE (e.menu->presetBrowserInteractive);

    // 4: the page asks for a preset.
    callNative ("loadPreset", { juce::var ("Vuva-Zavov-Iravove") });
    ASSERT_EQ (stepName(), "Explore Sounds");

    // 5: the page switches to the sounds tab, whichever of its filters was last chosen.
    callNative ("setBrowserTab", { juce::var ("sfxFavourites") });
    EXPECT_EQ (stepName(), "(finished)");
    // Tells a completed walkthrough from one that never found a component to show, which would
    // leave the settings checked next as they were.
    EXPECT_FALSE (manager->endedWithoutTarget());

    EXPECT_EQ (setting (settings_keys::show_welcome_screen).getValue(), juce::var (false));
    EXPECT_EQ (setting (settings_keys::dnd_reminder_eligible).getValue(), juce::var (true));
    EXPECT_FALSE (e.menu->shouldShowWelcomeWalkthrough()) << "it does not return at the next start";
    EXPECT_TRUE (e.menu->presetBrowserInteractive);
}

TEST_F (WalkthroughInEditor, WithoutThePresetBrowserPageItsStepsAreSkippedAndTheEditorTakesClicks)
{
    auto& e = start (false);
    ASSERT_TRUE (manager->isRunning());
    for (const juce::String expected : { "Use XY pad", "Drag Recording", "Drag Stems" })
    {
        ASSERT_EQ (stepName(), expected);
        manager->nextStep();
    }

    // The page this step points at never showed: nothing of the walkthrough covers the editor.
    ASSERT_EQ (stepName(), "Change Preset");
    EXPECT_FALSE (manager->getBubble().isVisible());
    EXPECT_FALSE (manager->getOverlay().isVisible());
    mouse->click (centreOf (*e.burgerButton));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return menuResult != nullptr; }, 1000)) << "the click reached the menu button";

    // Change Preset and Explore Sounds are still to be given up, each after a wait for its target,
    // so four waits leave room to spare.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! manager->isRunning(); },
                                    4 * vardel::Walkthrough::WalkthroughManager::targetWaitMs));
    EXPECT_FALSE (manager->endedWithoutTarget()) << "its first three steps were shown";
    EXPECT_EQ (setting (settings_keys::show_welcome_screen).getValue(), juce::var (false));
    EXPECT_TRUE (e.menu->presetBrowserInteractive);
}

TEST_F (WalkthroughInEditor, APresetLoadedFromTheMenuFinishesOnlyTheChangePresetStep)
{
    auto& e = start();
    ASSERT_TRUE (manager->isRunning());
    // Deletes its file when it goes out of scope, and preset refers into it, so it has to outlive
    // the last load.
    const juce::TemporaryFile temporary (".vsp");
    const auto& preset = temporary.getFile();
    auto state = processor->getState().createCopy();
    stampPluginVersion (state, "3.2.1");
    writePresetXml (state, preset);

    for (const juce::String expected : { "Use XY pad", "Drag Recording", "Drag Stems" })
    {
        ASSERT_EQ (stepName(), expected);
        // The same call that finishes Change Preset below must leave the three steps before it
        // alone.
        e.menu->loadFactoryCompleted (preset);
        EXPECT_EQ (stepName(), expected);
        manager->nextStep();
    }

    ASSERT_EQ (stepName(), "Change Preset");
    e.menu->loadFactoryCompleted (preset);
    EXPECT_EQ (stepName(), "Explore Sounds");
}

TEST_F (WalkthroughInEditor, EscapeEndsAShownWalkthroughAsItsLastStepWould)
{
    auto& e = start();
    ASSERT_TRUE (manager->isRunning());
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // Hidden behind the edit view, it is not what Escape is for.
    e.menu->setWalkthroughSuspended (true);
    // The result says whether the key was used: false while suspended or finished, true when it
    // ends a shown walkthrough.
    EXPECT_FALSE (e.menu->handleShortcut (escape));
    EXPECT_TRUE (manager->isRunning());
    e.menu->setWalkthroughSuspended (false);

    EXPECT_TRUE (e.menu->handleShortcut (escape));
    EXPECT_FALSE (manager->isRunning());
    EXPECT_FALSE (manager->getBubble().isVisible());
    EXPECT_FALSE (manager->getOverlay().isVisible()) << "the mandatory step's overlay no longer blocks clicks";
    EXPECT_EQ (setting (settings_keys::show_welcome_screen).getValue(), juce::var (false));
    EXPECT_EQ (setting (settings_keys::dnd_reminder_eligible).getValue(), juce::var (true));

    EXPECT_FALSE (e.menu->handleShortcut (escape)) << "with nothing to end, Escape is not taken";
}

TEST_F (Walkthrough, OnlyTheFirstCompletedWalkthroughMakesTheReminderEligible)
{
    auto& e = open (false);
    auto& settings = SettingsStore::getInstance();
    EXPECT_TRUE (e.menu->shouldShowWelcomeWalkthrough());

    e.menu->walkthroughFinished();
    EXPECT_EQ (settings.getValue (juce::Identifier (settings_keys::dnd_reminder_eligible)), juce::var (true));
    EXPECT_EQ (settings.getValue (juce::Identifier (settings_keys::show_welcome_screen)), juce::var (false));
    EXPECT_FALSE (e.menu->shouldShowWelcomeWalkthrough());

    // A second completion, started from the menu, leaves the reminder as the user left it.
    settings.setValue (juce::Identifier (settings_keys::dnd_reminder_eligible), false);
    // Eligibility is false again by now, so a completion that wrote it a second time would show as
    // true.
    e.menu->walkthroughFinished();
    EXPECT_EQ (settings.getValue (juce::Identifier (settings_keys::dnd_reminder_eligible)), juce::var (false));
    EXPECT_TRUE (pageEvents().contains ("walkthroughHighlight \"\""));
}

TEST_F (Walkthrough, OneThatEndedWithoutATargetLeavesTheSettings)
{
    auto& e = open (false);
    auto& settings = SettingsStore::getInstance();
    e.menu->startWelcomeWalkthrough();
    auto* manager = e.menu->getWalkthroughManager();
    ASSERT_NE (manager, nullptr);

    // The editor is never shown: no step finds its target and the sequence ends by itself.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isRunning(); }, 15000));
    ASSERT_TRUE (manager->endedWithoutTarget());
    EXPECT_TRUE (settings.getValue (juce::Identifier (settings_keys::show_welcome_screen)).isVoid());
    EXPECT_EQ (settings.getValue (juce::Identifier (settings_keys::dnd_reminder_eligible)), juce::var (false));
    EXPECT_TRUE (e.menu->presetBrowserInteractive);
}

TEST_F (Walkthrough, AlertsAreDroppedWithoutCallbackWhileBlockedOrAnotherShows)
{
    auto& e = open (false);
    int results = 0;
    const auto count = [&results] (int) { ++results; };

    e.alertsBlocked = true;
    e.menu->showAlert (7, count);
    EXPECT_EQ (e.alertWindow, nullptr);

    e.alertsBlocked = false;
    // A bare component is enough to stand for another alert: showAlert must leave whatever is
    // there in place and not queue its own.
    e.alertWindow = std::make_unique<juce::Component>();
    auto* other = e.alertWindow.get();
    e.menu->showAlert (7, count);
    EXPECT_EQ (e.alertWindow.get(), other);
    e.alertWindow.reset();

    e.menu->showAlert (7, count);
    ASSERT_NE (e.alertWindow, nullptr);
    EXPECT_TRUE (e.alertWindow->isCurrentlyModal());
    EXPECT_TRUE (e.alertWindow->isAlwaysOnTop());
    // Zero after three calls: the two dropped ones never report, and the shown one reports when it
    // is dismissed.
    EXPECT_EQ (results, 0);

    // Dismissed: the result function gets the code and the window goes.
    e.alertWindow->exitModalState (7);
    // JUCE delivers the end of a modal state by message, so the result and the removal of the
    // window show only after pumping.
    pump();
    EXPECT_EQ (results, 1);
    EXPECT_EQ (e.alertWindow, nullptr);
}

TEST_F (Walkthrough, HoverHelpFindsTheTextOfTheComponentOrItsAncestors)
{
    auto& e = open (false);
    auto shared = std::make_unique<RecordingSharedArea>();
    // Taken before the ownership moves to the editor, which keeps the area alive for the rest of
    // the test.
    auto* area = shared.get();
    e.sharedModeArea = std::move (shared);

    // Two entries from the real help map, so the test does not depend on the wording; the map has
    // to hold at least two.
    auto it = onboarding::helpTextMap().begin();
    const auto firstId = it->first, firstText = it->second;
    ++it;
    const auto secondId = it->first, secondText = it->second;

    juce::Component parent, tooltip, withId, named, unnamed;
    tooltip.getProperties().set ("CustomTooltip", "Own words");
    withId.setComponentID (firstId);
    named.setName ("no help under this name");
    // The parent has help of its own, so a child that climbs shows secondText. The named child
    // does; unnamed and loose have to stay empty in spite of it.
    parent.setComponentID (secondId);
    for (auto* child : { &tooltip, &withId, &named, &unnamed })
        parent.addChildComponent (child);

    AttachedSlider attached ("Level", false, {});
    attached.setComponentID (firstId);
    juce::Slider inAttached, loose, withOwnId;
    attached.addChildComponent (inAttached);
    parent.addChildComponent (loose);
    withOwnId.setComponentID (secondId);

    struct Row
    {
        const char* name;
        juce::Component* component;
        juce::String expected;
    };
    const Row rows[] {
        { "own tooltip", &tooltip, "Own words" },
        { "component ID", &withId, firstText },
        { "named child climbs to its parent", &named, secondText },
        { "unnamed child without anything", &unnamed, "" },
        { "slider in an attached slider", &inAttached, firstText },
        { "slider without ID elsewhere", &loose, "" },
        { "slider with its own ID", &withOwnId, secondText },
        { "nothing", nullptr, "" },
    };

    for (const auto& row : rows)
    {
        // Makes an expected empty text meaningful: it has to be written, not just left over.
        area->infoText = "stale";
        e.menu->showHelpFor (row.component);
        EXPECT_EQ (area->infoText, row.expected) << row.name;
    }

    // A module panel's child whose name has no help shows the module's help.
    auto* master = processor->getVwidget ("Master");
    ASSERT_NE (master, nullptr);
    // The type selects the help text, and the ID takes its place when the type is empty.
    const auto moduleHelp = onboarding::getComponentHelpText (master->getType().isNotEmpty() ? master->getType() : master->getId());
    if (moduleHelp.isNotEmpty())
    {
        auto panel = VwidgetGUI::createFor (*master);
        juce::Component child;
        child.setName ("a knob without help");
        panel->addChildComponent (child);
        e.menu->showHelpFor (&child);
        EXPECT_EQ (area->infoText, moduleHelp);
        // The child is a local and not owned by the panel, so it is taken out before either is
        // destroyed.
        panel->removeChildComponent (&child);
    }

    // The editor's hover hooks: entering shows, leaving clears.
    e.hooks.menu.showHelpFor (e, &tooltip);
    EXPECT_EQ (area->infoText, "Own words");
    e.hooks.menu.showHelpFor (e, nullptr);
    EXPECT_EQ (area->infoText, "");
}

TEST_F (Walkthrough, DragsOfDropComponentsLightTheAssignerUp)
{
    auto& e = open (false);
    juce::Array<bool> highlights;
    e.menu->setModulationDragHighlight = [&highlights] (bool on) { highlights.add (on); };

    juce::Component source, other;
    source.getProperties().set ("DropComponent", 1);
    e.menu->dragOperationStarted (&other);
    e.menu->dragOperationStarted (&source);
    e.menu->dragOperationEnded (&other);
    e.menu->dragOperationEnded (&source);
    e.menu->dragOperationEnded (nullptr);
    // Five calls leave two entries: true from the start of source and false from its end. The
    // calls for other, which lacks the DropComponent property, and for a null component add none.
    EXPECT_EQ (highlights, juce::Array<bool> (true, false));
}
}
}
