#pragma once

#include "capture/Recorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** The length of the take being recorded, or of the last render while it is the result. */
    class TimeReadout : public juce::Component,
                        public Recorder::Listener,
                        private juce::Timer
    {
    public:
        explicit TimeReadout (Recorder& recorderToShow);
        ~TimeReadout() override;

        /** "m:ss.mmm", the minutes wrapping at 99. */
        static juce::String formatTime (double seconds);

        /** The seconds shown now. */
        double getShownSeconds() const;
        juce::String getText() const { return formatTime (getShownSeconds()); }
        juce::Colour getTextColour() const;

        void recorderStateChanged (int newState) override;
        void paint (juce::Graphics&) override;

        bool isTicking() const { return isTimerRunning(); }

        static constexpr float fontHeight = 12.0f;
        static constexpr int tickIntervalMs = 33;

    private:
        void timerCallback() override { repaint(); }

        Recorder& recorder;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeReadout)
    };
}
