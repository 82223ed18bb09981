#pragma once

#include "onboarding/WalkthroughOverlayComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace vardel
{
    /** Reminds a user who has been through the welcome walkthrough, after the third and the
        tenth finished recording, that a recording can be dragged out: outlines the recorder
        area, blocks clicks elsewhere and shows a bubble to its left, for 8 s or until the next
        click. Message thread only. */
    class DragAndDropReminderManager : private juce::Timer,
                                       private juce::MouseListener
    {
    public:
        explicit DragAndDropReminderManager (juce::Component& parent);
        ~DragAndDropReminderManager() override;

        /** Whether a reminder may appear now; unset means yes. */
        std::function<bool()> canShowReminder;

        /** The recorder area's availability of a finished recording. */
        void recordingCompleted (bool available);
        void hideReminder();
        /** Shows the reminder when the editor lets it and the recorder area is on screen. */
        bool showReminder();
        /** The first component with the recorder area's ID, pre-order from the parent. */
        juce::Component* findRecorderArea() const;

        bool isReminderShowing() const noexcept { return target != nullptr; }
        WalkthroughOverlayComponent& getOverlay() noexcept { return overlay; }
        juce::BubbleMessageComponent& getBubble() noexcept { return bubble; }

        static constexpr int visibleMs = 8000;
        static constexpr int cutOutMargin = 18;

    private:
        void timerCallback() override;
        void mouseDown (const juce::MouseEvent&) override;

        juce::Component& parent;
        WalkthroughOverlayComponent overlay;
        juce::BubbleMessageComponent bubble { 150 };
        juce::Component::SafePointer<juce::Component> target;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragAndDropReminderManager)
    };
}
