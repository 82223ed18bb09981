#include "onboarding/WalkthroughManager.h"
#include "onboarding/WalkthroughSteps.h"
#include "support/AnalyticsRecorder.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;
using Walkthrough::WalkthroughManager;

namespace
{
    // Builds the tree that the manager walks: a root holding StepIndex 0 and one child per
    // property set, in the order given. The position in the list is therefore the index the tests
    // compare with, so the second entry is index 1.
    juce::ValueTree makeSteps (std::initializer_list<juce::NamedValueSet> steps)
    {
        juce::ValueTree tree ("Walkthrough");
        tree.setProperty ("StepIndex", 0, nullptr);

        for (const auto& properties : steps)
        {
            juce::ValueTree step ("Step");
            for (const auto& property : properties)
                step.setProperty (property.name, property.value, nullptr);
            tree.appendChild (step, nullptr);
        }

        return tree;
    }

    // Gives a step the four properties these cases share, then applies `more` on top. Since set()
    // replaces a value of the same name, an extra can also override a default. Flags such as
    // IsMandatory are absent unless passed, so a plain step also tests how the manager treats
    // missing properties.
    juce::NamedValueSet step (const char* name, const char* id, std::initializer_list<juce::NamedValueSet::NamedValue> more = {})
    {
        juce::NamedValueSet properties;
        properties.set ("StepName", name);
        properties.set ("ComponentID", id);
        properties.set ("StepInstruction", "Do it");
        properties.set ("BubblePlacement", 8);
        for (const auto& property : more)
            properties.set (property.name, property.value);
        return properties;
    }

    /** An editor on the desktop with three placeholders and a manager over a tree of steps. */
    struct ManagerRig
    {
        // The three placeholders do not overlap, so a click on the centre of one cannot land on
        // another. Cases refer to them by the IDs First, Second and Third.
        ManagerRig()
        {
            first = &editor.addPlaceholder ("First", { 60, 60, 200, 120 });
            second = &editor.addPlaceholder ("Second", { 400, 300, 160, 100 });
            third = &editor.addPlaceholder ("Third", { 700, 100, 140, 60 });
            mouse = std::make_unique<DesktopMouse> (editor);
        }

        // Assigning a ValueTree shares its node rather than copying it, so index() sees what the
        // manager writes. Both callbacks are set before start(), because the first step is
        // reported from inside that call and would otherwise be missing from `changes`.
        void start (juce::ValueTree tree)
        {
            steps = tree;
            manager = std::make_unique<WalkthroughManager> (steps, editor);
            manager->onFinished = [this] { ++finished; };
            manager->onStepChanged = [this] (const juce::ValueTree& s) { changes.add (s.isValid() ? s["StepName"].toString() : "<none>"); };
            manager->start();
        }

        int index() const { return (int) steps["StepIndex"]; }
        // Counts announcements, which differ from `changes`: a step that hides and shows again is
        // reported again there but is announced once.
        int reached() const { return analytics.count ("Walkthrough Step Reached"); }
        // True only when bubble and dim are both visible, so a false result proves just that one
        // of them is hidden. Cases that need both gone check them separately.
        bool shown() const { return manager->getBubble().isVisible() && manager->getDim().isVisible(); }
        auto& bubble() { return manager->getBubble(); }

        // Members are destroyed in reverse order, so the manager goes before the mouse, the editor
        // and the recorder declared above it. Keep the manager below the editor, since it holds a
        // reference to it.
        AnalyticsRecorder analytics;
        EditorStandIn editor;
        ClickCounter* first = nullptr;
        ClickCounter* second = nullptr;
        ClickCounter* third = nullptr;
        std::unique_ptr<DesktopMouse> mouse;
        juce::ValueTree steps;
        std::unique_ptr<WalkthroughManager> manager;
        int finished = 0;
        juce::StringArray changes;
    };

    // One named scenario. It receives a rig whose manager does not exist yet, so it can rearrange
    // the editor first and must call start() before using the manager.
    struct EdgeCase
    {
        const char* name;
        std::function<void (ManagerRig&)> run;
    };

    const EdgeCase edgeCases[] = {
        { "two components with one ID: the larger showing one; a hidden only match starts hidden, announced once shown",
          [] (ManagerRig& rig)
          {
              // Both components match and both are showing, so area decides: 300 x 150 = 45000
              // against 100 x 80 = 8000. The larger one is added first, so a search that kept the
              // last match would fail here.
              auto& bigger = rig.editor.addPlaceholder ("Shared", { 300, 420, 300, 150 });
              rig.editor.addPlaceholder ("Shared", { 20, 420, 100, 80 });
              rig.second->setComponentID ("HiddenOnly");
              rig.second->setVisible (false);
              rig.start (makeSteps ({ step ("Shared step", "Shared"), step ("Hidden step", "HiddenOnly") }));
              EXPECT_EQ (rig.manager->getTarget(), &bigger);
              EXPECT_TRUE (rig.shown());

              rig.manager->nextStep();
              EXPECT_EQ (rig.manager->getTarget(), rig.second);
              EXPECT_FALSE (rig.shown());
              EXPECT_EQ (rig.reached(), 1);
              EXPECT_EQ (rig.changes, juce::StringArray ({ "Shared step", "Hidden step", "<none>" }));

              // Becoming visible is enough to bring up the step and send its announcement. No pump
              // follows, so the manager has to react within setVisible().
              rig.second->setVisible (true);
              EXPECT_TRUE (rig.shown());
              EXPECT_EQ (rig.reached(), 2);
              EXPECT_EQ (rig.changes[rig.changes.size() - 1], "Hidden step");
          } },
        { "StepIndex past the end reloads the last step; negative ends",
          [] (ManagerRig& rig)
          {
              rig.start (makeSteps ({ step ("One", "First"), step ("Two", "Second") }));
              // With two steps the last index is 1, so 7 is brought back to 1 and the corrected
              // value is written into the tree.
              rig.steps.setProperty ("StepIndex", 7, nullptr);
              EXPECT_EQ (rig.index(), 1);
              EXPECT_EQ (rig.manager->getTarget(), rig.second);
              EXPECT_TRUE (rig.manager->isRunning());

              // A negative index is the way to end the sequence through the tree. It counts as a
              // normal finish, because steps had already been shown.
              rig.steps.setProperty ("StepIndex", -1, nullptr);
              EXPECT_FALSE (rig.manager->isRunning());
              EXPECT_EQ (rig.finished, 1);
              EXPECT_FALSE (rig.manager->endedWithoutTarget());
              EXPECT_FALSE (rig.shown());
          } },
        { "Back on step 1 does nothing, Next on the last ends once",
          [] (ManagerRig& rig)
          {
              rig.start (makeSteps ({ step ("One", "First"), step ("Two", "Second") }));
              EXPECT_FALSE (rig.bubble().backButton.isEnabled());
              // triggerClick() delivers the click through the message loop, so the pump is needed
              // before the result can be seen. The direct previousStep() call then checks that the
              // manager itself holds index 0, not just the disabled button.
              rig.bubble().backButton.triggerClick();
              DesktopMouse::pump (20);
              rig.manager->previousStep();
              EXPECT_EQ (rig.index(), 0);

              rig.bubble().nextButton.triggerClick();
              DesktopMouse::pump (20);
              EXPECT_EQ (rig.index(), 1);
              EXPECT_EQ (rig.bubble().nextButton.getButtonText(), "Finish");

              // The same button ends the sequence on the last step. The counter must be exactly 1,
              // since an owner would otherwise handle the end twice.
              rig.bubble().nextButton.triggerClick();
              DesktopMouse::pump (20);
              EXPECT_EQ (rig.finished, 1);
              EXPECT_FALSE (rig.manager->isRunning());
          } },
        { "mandatory steps hide Back and Next; a mandatory drag step shows Next as told",
          [] (ManagerRig& rig)
          {
              rig.start (makeSteps ({ step ("Mandatory", "First", { { "IsMandatory", true } }),
                                      step ("Drag", "Second", { { "IsMandatory", true }, { "RequiresDragAndDrop", true } }) }));
              EXPECT_FALSE (rig.bubble().backButton.isVisible());
              EXPECT_FALSE (rig.bubble().nextButton.isVisible());
              EXPECT_TRUE (rig.bubble().readout.isVisible());
              EXPECT_TRUE (rig.manager->getOverlay().isVisible());

              // Hiding the buttons limits the user and not the code: nextStep() still leaves a
              // mandatory step. On the drag step Next is visible by default although the step is
              // mandatory.
              rig.manager->nextStep();
              EXPECT_TRUE (rig.manager->currentStepRequiresDragAndDrop());
              EXPECT_FALSE (rig.bubble().backButton.isVisible());
              EXPECT_TRUE (rig.bubble().nextButton.isVisible());
              // The setting acts on the step already on screen, without a reload or a pump.
              rig.manager->setNextShownOnDragSteps (false);
              EXPECT_FALSE (rig.bubble().nextButton.isVisible());
              rig.manager->setNextShownOnDragSteps (true);
              EXPECT_TRUE (rig.bubble().nextButton.isVisible());

              rig.mouse->click (centreOf (rig.editor, *rig.second));
              EXPECT_EQ (rig.index(), 1) << "a click does not advance a drag step";
          } },
        { "clicking the target advances unless ClickAdvances is false",
          [] (ManagerRig& rig)
          {
              rig.start (makeSteps ({ step ("Click", "First"), step ("No click", "Second", { { "ClickAdvances", false } }),
                                      step ("Last", "Third") }));
              rig.mouse->click (centreOf (rig.editor, *rig.first));
              EXPECT_EQ (rig.index(), 1);
              // The index stays at 1, yet the component counts a release. The manager watches
              // clicks without consuming them, so the target keeps working during the walkthrough.
              rig.mouse->click (centreOf (rig.editor, *rig.second));
              EXPECT_EQ (rig.index(), 1);
              EXPECT_EQ (rig.second->releases, 1) << "the target still gets its click";
          } },
        { "a release whose press began before the step is no click on its target",
          [] (ManagerRig& rig)
          {
              rig.start (makeSteps ({ step ("Drag", "First", { { "RequiresDragAndDrop", true } }), step ("Click", "Second"),
                                      step ("Last", "Third") }));
              // The press lands on Second while step 1 is current, and the step changes with the
              // button still down. If the release alone counted, the new step would be passed
              // before the user had seen it, taking the index from 1 to 2.
              rig.mouse->press (centreOf (rig.editor, *rig.second));
              rig.manager->nextStep();   // the drag that the owner reports finishes step 1
              rig.mouse->release (centreOf (rig.editor, *rig.second));
              EXPECT_EQ (rig.index(), 1);
              rig.mouse->click (centreOf (rig.editor, *rig.second));
              EXPECT_EQ (rig.index(), 2);
          } },
        { "a hidden ancestor hides everything and reports an empty step; showing it again restores them",
          [] (ManagerRig& rig)
          {
              auto& holder = rig.editor.addPlaceholder ("Holder", { 500, 420, 300, 200 });
              rig.editor.addPlaceholder ("Inner", { 20, 20, 100, 60 }, &holder);
              rig.start (makeSteps ({ step ("Inner step", "Inner", { { "IsMandatory", true } }) }));
              EXPECT_TRUE (rig.shown());
              EXPECT_TRUE (rig.manager->getOverlay().isVisible());

              // Only the parent is hidden, so Inner's own visible flag stays true. The manager has
              // to take the ancestors into account, and must also remove the overlay, which would
              // otherwise go on blocking clicks for a step nobody can see.
              holder.setVisible (false);
              EXPECT_FALSE (rig.bubble().isVisible());
              EXPECT_FALSE (rig.manager->getDim().isVisible());
              EXPECT_FALSE (rig.manager->getOverlay().isVisible());
              EXPECT_EQ (rig.changes, juce::StringArray ({ "Inner step", "<none>" }));

              holder.setVisible (true);
              EXPECT_TRUE (rig.shown());
              EXPECT_TRUE (rig.manager->getOverlay().isVisible());
              EXPECT_EQ (rig.changes, juce::StringArray ({ "Inner step", "<none>", "Inner step" }));
              // The step was reported twice through onStepChanged but announced once, so hiding
              // and showing a parent does not inflate the analytics.
              EXPECT_EQ (rig.reached(), 1);
          } },
        { "a deleted target of a step that ends with it ends the sequence once, after the event",
          [] (ManagerRig& rig)
          {
              auto doomed = std::make_unique<ClickCounter> ("Doomed");
              rig.editor.addAndMakeVisible (*doomed);
              doomed->setBounds (300, 300, 100, 100);
              rig.start (makeSteps ({ step ("Doomed step", "Doomed", { { "EndsWithTarget", true } }) }));
              // The manager learns of the deletion while the component is being destroyed. The
              // parts are hidden at once, but onFinished waits for the message loop, so the
              // owner's code does not run inside that destruction.
              doomed.reset();
              EXPECT_FALSE (rig.shown());
              EXPECT_EQ (rig.finished, 0) << "ends through a posted call";
              DesktopMouse::pump (50);
              EXPECT_EQ (rig.finished, 1);
              EXPECT_FALSE (rig.manager->isRunning());
          } },
        { "a deleted target found again within two seconds reloads the step without a second announcement",
          [] (ManagerRig& rig)
          {
              auto doomed = std::make_unique<ClickCounter> ("Again");
              rig.editor.addAndMakeVisible (*doomed);
              doomed->setBounds (300, 300, 100, 100);
              rig.start (makeSteps ({ step ("Again step", "Again") }));
              doomed.reset();
              EXPECT_FALSE (rig.manager->getDim().isVisible());
              // The hole in the overlay must go with the component, or it would mark a place where
              // nothing is left.
              EXPECT_TRUE (rig.manager->getOverlay().cutOut.isEmpty());
              DesktopMouse::pump (250);

              // The replacement has the same ID but is a new object at other bounds, so the
              // manager must search again rather than keep its old pointer. The two pumps add up
              // to about 500 ms, well inside the two seconds, and the announcement count stays at
              // 1.
              auto& back = rig.editor.addPlaceholder ("Again", { 320, 320, 80, 80 });
              DesktopMouse::pump (250);
              EXPECT_EQ (rig.manager->getTarget(), &back);
              EXPECT_TRUE (rig.shown());
              EXPECT_EQ (rig.reached(), 1);
              EXPECT_EQ (rig.finished, 0);
          } },
        { "while suspended nothing shows; resuming reloads and announces only what was owed",
          [] (ManagerRig& rig)
          {
              rig.start (makeSteps ({ step ("One", "First"), step ("Two", "Second") }));
              EXPECT_EQ (rig.reached(), 1);
              rig.manager->setSuspended (true);
              EXPECT_FALSE (rig.shown());
              rig.manager->setSuspended (false);
              EXPECT_TRUE (rig.shown());
              EXPECT_EQ (rig.reached(), 1) << "nothing was owed";

              // Moving on while suspended changes the index to 1 at once, but the new step is
              // neither shown nor announced. That announcement is the one owed on resuming, which
              // takes the count from 1 to 2.
              rig.manager->setSuspended (true);
              rig.manager->nextStep();
              EXPECT_FALSE (rig.shown());
              EXPECT_EQ (rig.reached(), 1);
              rig.mouse->click (centreOf (rig.editor, *rig.second));
              EXPECT_EQ (rig.index(), 1) << "clicks do not advance while suspended";
              // Reports from the owner are ignored during suspension just as mouse clicks are,
              // even when the ID is that of the current target.
              rig.manager->componentActivated ("Second");
              EXPECT_EQ (rig.index(), 1);

              rig.manager->setSuspended (false);
              EXPECT_TRUE (rig.shown());
              EXPECT_EQ (rig.manager->getTarget(), rig.second);
              EXPECT_EQ (rig.reached(), 2);
          } },
    };
}

TEST (WalkthroughManager, EdgeCases)
{
    ScopedStudioRoot root;

    // Each case gets a fresh rig, so counters, moved placeholders and renamed IDs do not carry
    // over. The trace adds the case name to a failure.
    for (const auto& edgeCase : edgeCases)
    {
        SCOPED_TRACE (edgeCase.name);
        ManagerRig rig;
        edgeCase.run (rig);
    }
}

TEST (WalkthroughManager, AnnouncesEachStepWithItsNumberAndName)
{
    ScopedStudioRoot root;
    ManagerRig rig;
    rig.start (makeSteps ({ step ("One", "First"), step ("Two", "Second") }));
    // An ID other than the current target's is ignored. The matching ID then advances the step
    // just as a click on the target would.
    rig.manager->componentActivated ("Other");
    EXPECT_EQ (rig.index(), 0);
    rig.manager->componentActivated ("First");

    const auto events = rig.analytics.getEvents();
    // This must stop the test on a mismatch, because the lines below index into the list. The step
    // parameter is the index plus one, a space and the name, so index 0 gives "1 One".
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].name, "Walkthrough Step Reached");
    EXPECT_EQ (events[0].parameters["Step"], "1 One");
    EXPECT_EQ (events[1].parameters["Step"], "2 Two");
}

// The steps name a pad type while the panels carry numbered IDs, so "XYPad" has to resolve to
// "XYPad_0". A type that merely starts with the same letters is no match: "XYPad4Zone" finds
// nothing here. Once the left pad is hidden, the search for "XYPad" prefers the right one, which
// still shows.
TEST (WalkthroughManager, TheXYPadStepFindsTheLeftPadPanel)
{
    ScopedStudioRoot root;
    EditorStandIn editor;
    auto& left = editor.addPad (types::XYPad, places::leftPad);
    auto& right = editor.addPad (types::XYPad, places::rightPad);
    ASSERT_EQ (left.getComponentID(), "XYPad_0");
    ASSERT_EQ (right.getComponentID(), "XYPad_1");
    DesktopMouse mouse (editor);

    auto steps = Walkthrough::createWelcomeSteps (true);
    WalkthroughManager manager (steps, editor);
    int finished = 0;
    manager.onFinished = [&] { ++finished; };
    manager.start();

    EXPECT_EQ (manager.getTarget(), &left);
    EXPECT_EQ (finished, 0);
    EXPECT_EQ (manager.findTargetComponent ("XYPad_1"), &right);
    EXPECT_EQ (manager.findTargetComponent ("XYPad4Zone"), nullptr);

    left.setVisible (false);
    EXPECT_EQ (manager.findTargetComponent ("XYPad"), &right);
}

TEST (WalkthroughManager, AStepWhoseTargetIsMissingIsSkippedAndOneThatShowedNothingEndsWithoutTarget)
{
    ScopedStudioRoot root;
    ManagerRig rig;
    rig.start (makeSteps ({ step ("One", "First"), step ("Gone", "NoSuchComponent"), step ("Three", "Third") }));
    rig.manager->nextStep();
    EXPECT_EQ (rig.index(), 2);
    EXPECT_EQ (rig.manager->getTarget(), rig.third);
    EXPECT_TRUE (rig.shown());
    EXPECT_EQ (rig.changes, juce::StringArray ({ "One", "Three" }));

    rig.manager->nextStep();
    EXPECT_FALSE (rig.manager->isRunning());
    EXPECT_EQ (rig.finished, 1);
    EXPECT_FALSE (rig.manager->endedWithoutTarget()) << "two of its steps were shown";

    ManagerRig fresh;
    bool endedWithoutTargetInCallback = false;
    // Set up by hand because ManagerRig::start() installs its own onFinished and starts at once.
    // Here the sequence ends inside start(), so the callback must be in place before it, and
    // endedWithoutTarget() must already be true when the callback runs.
    fresh.steps = Walkthrough::createWelcomeSteps (false);
    fresh.manager = std::make_unique<WalkthroughManager> (fresh.steps, fresh.editor);
    fresh.manager->onFinished = [&] { endedWithoutTargetInCallback = fresh.manager->endedWithoutTarget(); };
    fresh.manager->start();
    EXPECT_FALSE (fresh.manager->isRunning());
    EXPECT_TRUE (endedWithoutTargetInCallback) << "an editor without pads must not store the walkthrough as done";
}

// A target that exists but cannot be seen is treated differently from a missing one: the step
// becomes current and waits, and is skipped only when the wait runs out. Until then even a
// mandatory step must leave the editor usable.
TEST (WalkthroughManager, AStepWhoseTargetDoesNotShowBlocksNothingAndIsSkippedWhenItsWaitIsOver)
{
    ScopedStudioRoot root;
    struct Case { const char* what; std::function<void (ClickCounter&)> hide; };
    // Three ways of not showing. Only the first clears the visible flag, so checking that flag
    // alone would miss the others. In the last, a component 160 wide at x = -5000 ends at -4840,
    // fully outside the editor.
    const Case cases[] = {
        { "hidden", [] (ClickCounter& c) { c.setVisible (false); } },
        { "of no size", [] (ClickCounter& c) { c.setBounds (400, 300, 0, 0); } },
        { "moved out of the editor, as the page column moves its page", [] (ClickCounter& c) { c.setTopLeftPosition (-5000, 300); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ManagerRig rig;
        juce::TextButton button ("Elsewhere");
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };
        rig.editor.addAndMakeVisible (button);
        button.setBounds (800, 560, 120, 40);
        c.hide (*rig.second);

        rig.start (makeSteps ({ step ("One", "First"), step ("Blocking", "Second", { { "IsMandatory", true } }), step ("Three", "Third") }));
        rig.manager->nextStep();
        ASSERT_EQ (rig.index(), 1);
        EXPECT_FALSE (rig.shown());
        EXPECT_FALSE (rig.manager->getOverlay().isVisible());
        rig.mouse->click (centreOf (rig.editor, button));
        EXPECT_EQ (clicks, 1) << "the rest of the editor takes clicks while the step waits";

        // The skip comes from a timed wait, so the test pumps until the index changes, with three
        // times the wait as its limit. A slow machine then does not fail it.
        ASSERT_TRUE (pumpMessagesUntil ([&rig] { return rig.index() == 2; }, 3 * WalkthroughManager::targetWaitMs));
        EXPECT_EQ (rig.manager->getTarget(), rig.third);
        EXPECT_TRUE (rig.shown());
        EXPECT_EQ (rig.reached(), 2) << "the skipped step was never announced";
    }
}

// The key goes in through the window's peer, the way a real key press arrives, and the return
// value tells whether anything used it. Escape ends even a mandatory step, and is left for others
// once the walkthrough is over.
TEST (WalkthroughManager, EscapeInTheEditorEndsIt)
{
    ScopedStudioRoot root;
    ManagerRig rig;
    rig.start (makeSteps ({ step ("One", "First", { { "IsMandatory", true } }), step ("Two", "Second") }));
    ASSERT_TRUE (rig.shown());
    auto* peer = rig.editor.getPeer();
    ASSERT_NE (peer, nullptr);

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.manager->isRunning());
    EXPECT_EQ (rig.finished, 1);
    EXPECT_FALSE (rig.shown());
    EXPECT_FALSE (rig.manager->getOverlay().isVisible());
    EXPECT_FALSE (rig.manager->endedWithoutTarget());

    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey))) << "with nothing to end, Escape is not taken";
}

TEST (WalkthroughManager, AMandatoryStepBlocksClicksOutsideItsTarget)
{
    ScopedStudioRoot root;

    for (const bool mandatory : { true, false })
    {
        SCOPED_TRACE (mandatory ? "mandatory" : "not mandatory");
        EditorStandIn editor;
        auto& pad = editor.addPad (types::XYPad, places::leftPad);
        auto& outside = editor.addPlaceholder ("Outside", { 800, 500, 120, 40 });
        juce::TextButton button ("Elsewhere");
        int buttonClicks = 0;
        button.onClick = [&] { ++buttonClicks; };
        editor.addAndMakeVisible (button);
        button.setBounds (800, 560, 120, 40);
        DesktopMouse mouse (editor);

        auto steps = Walkthrough::createWelcomeSteps (false);
        // getChild() returns a handle to the shared node, so this changes the tree itself. It must
        // happen before the manager starts and loads the step.
        steps.getChild (0).setProperty ("IsMandatory", mandatory, nullptr);
        WalkthroughManager manager (steps, editor);
        manager.start();
        ASSERT_EQ (manager.getTarget(), &pad);

        // Dim and bubble are the editor's children, the dim directly behind the bubble, both above the overlay.
        const int dimIndex = editor.getIndexOfChildComponent (&manager.getDim());
        EXPECT_FALSE (manager.getDim().isOnDesktop());
        EXPECT_FALSE (manager.getBubble().isOnDesktop());
        EXPECT_GE (dimIndex, 0);
        EXPECT_EQ (editor.getIndexOfChildComponent (&manager.getBubble()), dimIndex + 1);
        EXPECT_LT (editor.getIndexOfChildComponent (&manager.getOverlay()), dimIndex);
        EXPECT_FALSE (manager.getBubble().getWantsKeyboardFocus());

        // Both clicks miss the target, so the step stays at 0 in either mode. The flag only
        // decides whether they reach what lies under them: no click when mandatory, one each when
        // not.
        mouse.click (centreOf (editor, button));
        mouse.click (centreOf (editor, outside));
        EXPECT_EQ (buttonClicks, mandatory ? 0 : 1);
        EXPECT_EQ (outside.presses, mandatory ? 0 : 1);
        EXPECT_EQ ((int) steps["StepIndex"], 0);

        const auto inPad = centreOf (editor, pad.pad);
        mouse.press (inPad);
        EXPECT_TRUE (pad.pad.isMouseDownOnPad) << "the press reaches the pad through the cut-out";
        // The release completes the click and moves past step 0. The remaining three have no
        // target, so the index runs to 3 in this tree of four and the sequence ends.
        mouse.release (inPad);
        // The step is done; the steps after it have no target in this editor and are skipped.
        EXPECT_EQ ((int) steps["StepIndex"], steps.getNumChildren() - 1);
        EXPECT_FALSE (manager.isRunning());
    }
}
