/*
 * Limits a rectangular button to a circle and reports press and release through callbacks. Mouse
 * moves set isOverCircle, which the press, release and paint code then rely on, and resized
 * supplies the circle they are measured against.
 */
#include "ui/widgets/TriggerButton.h"

#include <cmath>

namespace vardel
{
TriggerButton::TriggerButton (const juce::String& name)
    : juce::TextButton (name)
{
}

void TriggerButton::resized()
{
    area = getLocalBounds().toFloat();
    centre = { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
    // The shorter side decides: 100 by 60 gives a radius of 30 - 5 = 25 around (50, 30).
    radius = juce::jmin ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f) - circleInset;
}

void TriggerButton::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition().toFloat();
    // Moves are not sent while a button is held, so the flag keeps its value during a drag and a
    // release outside the circle still reaches onRelease.
    isOverCircle = std::hypot (position.x - centre.x, position.y - centre.y) <= radius;
    repaint();
}

void TriggerButton::mouseDown (const juce::MouseEvent& e)
{
    if (isOverCircle)
    {
        isPressedInCircle = true;
        // The base class is called only inside the circle, so a press in the corners neither
        // changes the button's state nor clicks it.
        juce::TextButton::mouseDown (e);

        if (onPress)
            onPress();
    }

    repaint();
}

void TriggerButton::mouseUp (const juce::MouseEvent& e)
{
    if (isOverCircle)
    {
        isPressedInCircle = false;
        juce::TextButton::mouseUp (e);

        if (onRelease)
            onRelease();
    }

    repaint();
}

void TriggerButton::paint (juce::Graphics& g)
{
    // Both flags are false because hover and press are shown by the circle's fill, not by the
    // text.
    getLookAndFeel().drawButtonText (g, *this, false, false);

    juce::Path circle;
    circle.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);

    // The flag can stay true after the mouse has left the button, so the normal state is checked
    // as well.
    if (getState() == juce::Button::buttonNormal || ! isOverCircle)
    {
        g.setColour (ringColour);
        g.strokePath (circle, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        g.setColour (isPressedInCircle ? pressedColour : hoverColour);
        g.fillPath (circle);
    }
}

//==============================================================================
TriggerButtonParameterAttachment::TriggerButtonParameterAttachment (TriggerButton& b, juce::RangedAudioParameter& parameter,
                                                                    juce::UndoManager* undoManager)
    : button (b), attachment (parameter, [] (float) {}, undoManager)
{
    // These take over the button's two callbacks, replacing handlers set earlier. The attachment's
    // own callback is empty, so parameter changes made elsewhere do not alter the button.
    button.onPress = [this] { attachment.setValueAsCompleteGesture (1.0f); };
    button.onRelease = [this] { attachment.setValueAsCompleteGesture (0.0f); };
    attachment.sendInitialUpdate();
}

TriggerButtonParameterAttachment::~TriggerButtonParameterAttachment()
{
    // The lambdas hold a pointer to this object and must not outlive it. The button itself has to
    // exist until this point.
    button.onPress = nullptr;
    button.onRelease = nullptr;
}
}
