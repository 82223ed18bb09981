#pragma once

#include "onboarding/DesktopComponent.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vardel
{
    /** The walkthrough's bubble: the step's text, then either the step readout with Back and
        Next, or a tip's "Turn off tips" and "Got it". The manager shows and hides the buttons
        and connects them. Takes no clicks itself; its buttons do, without taking focus. */
    class WalkthroughBubbleMessageComponent : public Walkthrough::DesktopComponent<juce::BubbleMessageComponent>
    {
    public:
        /** "3 of 5", at the top left of its bounds. */
        class StepReadout : public juce::Component
        {
        public:
            void paint (juce::Graphics&) override;
            juce::String getText() const;

            int current = 0;
            int count = 0;
        };

        class NavigationButtonLookAndFeel : public Vardel_LookAndFeel
        {
        public:
            juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        };

        class TipButtonLookAndFeel : public Vardel_LookAndFeel
        {
        public:
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        };

        WalkthroughBubbleMessageComponent();
        ~WalkthroughBubbleMessageComponent() override;

        /** The text of the step at the tree's "StepIndex"; for a step (not a tip) also sets the
            readout, Back's enablement and Next's text ("Finish" on the last step). */
        juce::AttributedString createText (const juce::ValueTree& steps);

        /** Lays the text out (at most 256 px wide) and shows the bubble against the area, with
            no time-out and not removed by a click. */
        void showText (juce::Rectangle<int> targetArea, const juce::AttributedString& text);
        /** Moves the shown bubble against a new area. */
        void pointAt (juce::Rectangle<int> targetArea);

        void resized() override;
        void getContentSize (int& width, int& height) override;

        const int navButtonHeight = 24;
        const int margin = 10;
        const int navButtonWidth = 50;
        const int navButtonGap = 8;
        const int tipButtonHeight = 30;
        const int tipRowGap = 8;
        const int gotItWidth = 70;
        const int turnOffTipsWidth = 90;

        juce::TextButton backButton { "Back" }, nextButton { "Next" }, gotItButton { "Got it" }, turnOffTipsButton { "Turn off tips" };
        NavigationButtonLookAndFeel navigationLookAndFeel;
        TipButtonLookAndFeel tipLookAndFeel;
        bool isQuickTip = false;
        StepReadout readout;

    private:
        juce::TextLayout layout;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WalkthroughBubbleMessageComponent)
    };
}
