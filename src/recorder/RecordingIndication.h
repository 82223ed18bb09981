#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** A blinking ball and "Rec", shown while a take is recorded. It blinks only while it is
        visible: its owner hides it between takes, and a hidden one wakes nothing. */
    class RecordingIndication : public juce::Component,
                                private juce::Timer
    {
    public:
        RecordingIndication();

        class Ball : public juce::Component
        {
        public:
            void paint (juce::Graphics&) override;
            static constexpr juce::uint32 colour = 0xffff6a4d;
        };

        void paint (juce::Graphics&) override;
        void resized() override;

        bool isBallVisible() const noexcept { return ballVisible; }
        bool isBlinking() const noexcept { return isTimerRunning(); }
        const Ball& getBall() const noexcept { return ball; }

        static constexpr int ballSize = 8;
        static constexpr int gap = 8;
        /* Length of one phase, so a full cycle of on and off takes 1000 ms. */
        static constexpr int blinkPeriodMs = 500;
        static constexpr juce::uint32 textColour = 0xffcccccc;
        static constexpr float fontHeight = 12.0f;

    private:
        void timerCallback() override;
        void visibilityChanged() override;

        const juce::String text { "Rec" };
        Ball ball;
        bool ballVisible = true;
        /* Set by resized and read by paint; empty until the first layout. */
        juce::Rectangle<int> textArea;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingIndication)
    };
}
