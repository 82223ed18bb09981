#pragma once

#include "onboarding/GestureOverlay.h"
#include "onboarding/WalkthroughBubbleMessageComponent.h"
#include "onboarding/WalkthroughDimComponent.h"
#include "onboarding/WalkthroughOverlayComponent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace vardel::Walkthrough
{
    /** Leads the user through the steps of a "Walkthrough" tree over the live interface: finds
        each step's target in the parent by component ID, dims everything around it, points the
        bubble at it, blocks clicks outside it on mandatory steps, animates the step's gesture on
        its pads and advances on a click, an action the owner reports or the bubble's buttons.
        A step whose target is missing is skipped; one whose target does not show (hidden, of
        no size, outside the parent, or the parent not on screen) shows nothing, blocks nothing
        and is skipped when it has not shown within targetWaitMs. Escape pressed in the parent
        ends a walkthrough. Dim, bubble and overlay are children of the parent. Message thread
        only. */
    class WalkthroughManager : private juce::ValueTree::Listener,
                               private juce::MouseListener,
                               private juce::ComponentListener,
                               private juce::KeyListener,
                               private juce::Timer,
                               private juce::AsyncUpdater
    {
    public:
        WalkthroughManager (juce::ValueTree steps, juce::Component& parent);
        ~WalkthroughManager() override;

        /** How long a step waits for its target to show (or to come back once deleted). */
        static constexpr int targetWaitMs = 2000;

        /** Called whenever the sequence ends. */
        std::function<void()> onFinished;
        /** Called with the step when it is loaded with its target found or its target shows
            again, and with an empty tree when the target is hidden. */
        std::function<void (const juce::ValueTree&)> onStepChanged;
        /** Called by the tip buttons before the sequence ends: true for "Turn off tips". */
        std::function<void (bool turnOffTips)> onTipClosed;
        /** When set, replaces the analytics event of a shown step. */
        std::function<void (const juce::ValueTree&)> onStepShown;

        /** running = true, then shows the step at "StepIndex" with its announcement. */
        void start();
        void loadStep (bool announce);
        void nextStep();
        void previousStep();
        void closeTip (bool turnOffTips);
        /** Ends a running sequence as its last step would: onFinished, then everything hidden. */
        void endSequence();
        /** Advances when running, not suspended and the ID is the current step's target ID. */
        void componentActivated (const juce::String& componentId);
        bool currentStepRequiresDragAndDrop() const;
        void setSuspended (bool shouldBeSuspended);
        void setNextShownOnDragSteps (bool shown);
        void hideComponents();

        bool isRunning() const noexcept { return running; }
        bool isSuspended() const noexcept { return suspended; }
        const juce::ValueTree& getCurrentStep() const noexcept { return currentStep; }
        /** Set when the sequence ended without showing any step (every target missing or
            never shown), so that the owner does not count it as completed. */
        bool endedWithoutTarget() const noexcept { return endedForMissingTarget; }
        juce::Component* getTarget() const noexcept { return target.getComponent(); }

        /** The largest showing component with the ID; with none, the showing module panels of
            that module type (the left pad of two equal ones); else the first one with the ID. */
        juce::Component* findTargetComponent (const juce::String& componentId) const;

        WalkthroughBubbleMessageComponent& getBubble() noexcept { return bubble; }
        WalkthroughDimComponent& getDim() noexcept { return dim; }
        WalkthroughOverlayComponent& getOverlay() noexcept { return overlay; }
        GestureOverlay& getGestureOverlay() noexcept { return gestureOverlay; }

    private:
        class TargetWatcher;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentBroughtToFront (juce::Component&) override;
        void componentVisibilityChanged (juce::Component&) override;
        void componentBeingDeleted (juce::Component&) override;
        void timerCallback() override;
        void handleAsyncUpdate() override;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        void finish();
        /** Waits (at most targetWaitMs) for the target to show or to be found again. */
        void waitForTarget();
        void clearStep (bool keepBubbleAndDim);
        void setupHighlights();
        void showStep();
        void updateOverlay();
        void updateDim();
        void announceStep();
        void refreshTarget();
        void restackWindows();
        void pointBubble();
        /** The area the bubble points at, and its placement; moved beside a page view that holds the target. */
        juce::Rectangle<int> bubbleAnchor (int& placement) const;
        bool isTargetShowing (const juce::Component&) const;
        bool isHighlight (const juce::Component&) const;
        juce::Array<juce::Component*> visibleHighlights() const;
        juce::Rectangle<int> getTargetArea() const;
        /** The editor's visible web pages, relative to the editor. */
        juce::Array<juce::Rectangle<int>> findPageAreas() const;
        juce::Rectangle<int> boundsInParent (const juce::Component&) const;

        juce::ValueTree steps;
        juce::Value stepIndex;
        juce::ValueTree currentStep;
        bool running = false;
        bool nextShownOnDragSteps = true;
        bool suspended = false;
        bool pendingAnnounce = false;
        bool targetHidden = false;
        bool endedForMissingTarget = false;
        bool anyStepShown = false;
        /** A button was down when the step loaded (a drag that finished the step before): its
            release is no click on this step's target. */
        bool releaseOwedToEarlierPress = false;
        WalkthroughBubbleMessageComponent bubble;
        WalkthroughOverlayComponent overlay;
        GestureOverlay gestureOverlay;
        WalkthroughDimComponent dim;
        juce::Component& parent;
        juce::Component::SafePointer<juce::Component> target;
        juce::Array<juce::Component::SafePointer<juce::Component>> highlights;
        int retryCount = 0;
        std::unique_ptr<TargetWatcher> targetWatcher;

        JUCE_DECLARE_WEAK_REFERENCEABLE (WalkthroughManager)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WalkthroughManager)
    };
}
