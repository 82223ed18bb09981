#include "onboarding/OnboardingLook.h"
#include "onboarding/WalkthroughManager.h"
#include "onboarding/WalkthroughSteps.h"
#include "recorder/RecorderAreaTestSupport.h"
#include "support/AnalyticsRecorder.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;

namespace
{
    /** The editor's parts the welcome walkthrough visits, at the editor's places, wired to the
        manager as the editor wires them. */
    struct WelcomeFixture : public RecorderAreaFixture
    {
        WelcomeFixture()
        {
            const auto& ids = constants::componentIds();
            leftPad = &editor.addPad (types::XYPad, places::leftPad);
            editor.addPad (types::XYPad, places::rightPad);
            editor.addAndMakeVisible (area);
            area.setBounds (places::recorderArea);
            page = &editor.addPlaceholder (ids.presetBrowserWebView, places::presetBrowser);
            editor.addPlaceholder (ids.presetBrowserSoundsTab, places::soundsTab + places::presetBrowser.getPosition());
            mouse = std::make_unique<DesktopMouse> (editor);

            area.onRecordingDelivered = [this]
            {
                // The callback is installed before start() creates the manager, hence the null
                // check. The other conditions keep a delivery from advancing a walkthrough that
                // has ended or is suspended, or a step that does not ask for a drag.
                if (manager != nullptr && manager->isRunning() && ! manager->isSuspended() && manager->currentStepRequiresDragAndDrop())
                    manager->nextStep();
            };
        }

        ~WelcomeFixture() override
        {
            // The manager was given the editor, so it goes while the editor and the parts it
            // targets are still in place.
            manager.reset();
            editor.removeChildComponent (&area);
        }

        void start()
        {
            steps = Walkthrough::createWelcomeSteps (true);
            manager = std::make_unique<Walkthrough::WalkthroughManager> (steps, editor);
            manager->onFinished = [this] { ++finished; };
            manager->start();
        }

        // Counts from zero while the bubble's readout counts from one: index 1 goes with "2 of 5".
        int index() const { return (int) steps["StepIndex"]; }

        juce::Point<float> centreInEditor (juce::Component& c) const { return centreOf (editor, c); }

        AnalyticsRecorder analytics;
        EditorStandIn editor;
        RecorderContainerArea area { recorder, thumbnail, [this] { ++refreshes; }, source, viewMode };
        VwidgetGUI_XyPad* leftPad = nullptr;
        ClickCounter* page = nullptr;
        std::unique_ptr<DesktopMouse> mouse;
        juce::ValueTree steps;
        std::unique_ptr<Walkthrough::WalkthroughManager> manager;
        int finished = 0;
    };
}

TEST_F (WelcomeFixture, AllFiveStepsDrivenAsAUserWould)
{
    start();
    ASSERT_TRUE (manager->isRunning());
    auto& bubble = manager->getBubble();
    const auto& dim = manager->getDim();

    // 1: press the pad.
    EXPECT_EQ (manager->getTarget(), leftPad);
    // The hole leaves 18 pixels around the pad on each side, so it is 36 wider and 36 higher than
    // the pad.
    EXPECT_EQ (dim.getHoles()[0], leftPad->getBounds().expanded (18));
    EXPECT_EQ (bubble.readout.getText(), "1 of 5");
    EXPECT_GE (bubble.readout.getWidth(), juce::roundToInt (Walkthrough::interfaceFont (12.0f).getStringWidthFloat ("1 of 5")))
        << "a mandatory step's readout has the row to itself";
    editor.snapshot ("onboarding-welcome-step-1");
    mouse->press (centreInEditor (leftPad->pad));
    mouse->release (centreInEditor (leftPad->pad));
    ASSERT_EQ (index(), 1);

    // 2: record, then drag the recording out.
    EXPECT_EQ (manager->getTarget(), &area);
    EXPECT_EQ (bubble.readout.getText(), "2 of 5");
    EXPECT_TRUE (bubble.nextButton.isVisible()) << "Next shows on drag steps while the area allows it";
    recordTake();
    settle();
    editor.snapshot ("onboarding-welcome-step-2");
    mouse->click (centreInEditor (area.recordTab));
    EXPECT_EQ (index(), 1) << "a click does not finish a drag step";
    // Calls the area's callback directly in place of a real drag to another window, so the
    // fixture's conditions decide whether the step advances.
    area.onRecordingDelivered();
    ASSERT_EQ (index(), 2);

    // 3: Next.
    EXPECT_EQ (manager->getTarget(), &area.stemDragButton);
    EXPECT_TRUE (bubble.backButton.isEnabled());
    editor.snapshot ("onboarding-welcome-step-3");
    mouse->click (centreInEditor (bubble.nextButton));
    ASSERT_EQ (index(), 3);

    // 4: the page asks to load a preset.
    EXPECT_EQ (manager->getTarget(), page);
    editor.snapshot ("onboarding-welcome-step-4");
    manager->componentActivated (constants::componentIds().presetBrowserWebView);
    ASSERT_EQ (index(), 4);

    // 5: the page switches to its sounds tab.
    EXPECT_EQ (bubble.nextButton.getButtonText(), "Finish");
    // The outer 15 pixels of the bubble's bounds may overlap the page; what lies inside them may
    // not.
    EXPECT_FALSE (bubble.getBounds().reduced (15).intersects (page->getBounds()));
    editor.snapshot ("onboarding-welcome-step-5");
    manager->componentActivated (constants::componentIds().presetBrowserSoundsTab);

    // Activating the sounds tab completes the last step, so the manager finishes without a click
    // on Finish.
    EXPECT_EQ (finished, 1);
    EXPECT_FALSE (manager->isRunning());
    EXPECT_FALSE (manager->endedWithoutTarget());
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (dim.isVisible());

    juce::StringArray reached;
    for (const auto& event : analytics.getEvents())
        if (event.name == "Walkthrough Step Reached")
            reached.add (event.parameters["Step"]);
    // Compares the whole list, so a step reported twice, skipped or out of order fails.
    EXPECT_EQ (reached, juce::StringArray ({ "1 Use XY pad", "2 Drag Recording", "3 Drag Stems", "4 Change Preset", "5 Explore Sounds" }));
}
