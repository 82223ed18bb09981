/*
 * Shows a time taken afresh from the recorder at each paint. State changes start or stop the timer
 * and its ticks just repaint, so no time is stored here. The recorder is held by reference and
 * must outlive the readout, whose destructor still calls it.
 */
#include "recorder/TimeReadout.h"

namespace vardel
{
    TimeReadout::TimeReadout (Recorder& recorderToShow) : recorder (recorderToShow)
    {
        recorder.addListener (this);
    }

    TimeReadout::~TimeReadout()
    {
        recorder.removeListener (this);
    }

    juce::String TimeReadout::formatTime (double seconds)
    {
        // The parts are cut off, not rounded: 75.25 gives 1:15.250.
        const auto minutes = (int) (seconds / 60.0) % 99;
        const auto wholeSeconds = (int) seconds % 60;
        const auto millis = (int) (seconds * 1000.0) % 1000;
        return juce::String::formatted ("%01d:%02d.%03d", minutes, wholeSeconds, millis);
    }

    double TimeReadout::getShownSeconds() const
    {
        if (recorder.getState() == Recorder::renderResult)
            return recorder.getRenderedDuration();

        const auto rate = recorder.getSampleRate();
        // A sample rate of 0 gives a time of 0 rather than a division by zero.
        return rate > 0.0 ? (double) recorder.getRecordedSamples() / rate : 0.0;
    }

    juce::Colour TimeReadout::getTextColour() const
    {
        switch (recorder.getState())
        {
            // The cast picks the 8-bit overload of withAlpha; 0x1a of 255 is about 10 % opacity.
            case Recorder::idle: return juce::Colours::white.withAlpha ((juce::uint8) 0x1a);
            case Recorder::recording:
            case Recorder::stopping: return juce::Colours::white;
            default: return juce::Colour (0xffcccccc);
        }
    }

    void TimeReadout::recorderStateChanged (int newState)
    {
        // Stopping matches neither branch, so a running readout keeps ticking until a later state
        // ends it.
        if (newState == Recorder::recording)
        {
            if (! isTimerRunning())
                startTimer (tickIntervalMs);
        }
        else if (newState != Recorder::stopping)
        {
            stopTimer();
        }

        repaint();
    }

    void TimeReadout::paint (juce::Graphics& g)
    {
        g.setColour (getTextColour());
        g.setFont (juce::Font (fontHeight));
        g.drawText (getText(), getLocalBounds(), juce::Justification::centredLeft, true);
    }
}
