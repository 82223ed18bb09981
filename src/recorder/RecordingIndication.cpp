#include "recorder/RecordingIndication.h"

namespace vardel
{
    RecordingIndication::RecordingIndication()
    {
        addAndMakeVisible (ball);
    }

    void RecordingIndication::visibilityChanged()
    {
        // Each take's indication starts with the ball shown.
        ballVisible = true;
        ball.setVisible (true);

        if (isVisible())
            startTimer (blinkPeriodMs);
        else
            stopTimer();
    }

    void RecordingIndication::timerCallback()
    {
        ballVisible = ! ballVisible;
        ball.setVisible (ballVisible);
    }

    void RecordingIndication::paint (juce::Graphics& g)
    {
        g.setColour (juce::Colour (textColour));
        g.setFont (juce::Font (fontHeight));
        g.drawText (text, textArea, juce::Justification::centredLeft, true);
    }

    void RecordingIndication::resized()
    {
        const auto width = getWidth();
        const auto ballWidth = juce::jmin (width, ballSize);
        ball.setBounds (0, 0, ballWidth, getHeight());

        // At width 12 the ball takes 8 and the gap the remaining 4, so the text width ends at 0
        // and not below.
        const auto textX = ballWidth + juce::jmin (width - ballWidth, gap);
        textArea = { textX, 0, width - textX, getHeight() };
    }

    void RecordingIndication::Ball::paint (juce::Graphics& g)
    {
        const auto diameter = (float) juce::jmin (getWidth(), getHeight());
        g.setColour (juce::Colour (colour));
        g.fillEllipse (0.0f, ((float) getHeight() - diameter) * 0.5f, diameter, diameter);
    }
}
