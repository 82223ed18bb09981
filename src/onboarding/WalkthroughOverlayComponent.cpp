/*
 * Catches mouse presses around a cut-out and hands them to a callback, while presses inside it go
 * to whatever lies beneath.
 */
#include "onboarding/WalkthroughOverlayComponent.h"

#include "onboarding/OnboardingLook.h"

namespace vardel
{
WalkthroughOverlayComponent::WalkthroughOverlayComponent()
{
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
}

WalkthroughOverlayComponent::~WalkthroughOverlayComponent() = default;

void WalkthroughOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown)
        onMouseDown (e);
}

bool WalkthroughOverlayComponent::hitTest (int x, int y)
{
    // An empty cut-out blocks nothing: the whole overlay lets clicks through.
    if (cutOut.getWidth() < 1 || cutOut.getHeight() < 1)
        return false;

    // With a cut-out of (10, 10, 20, 20), x = 29 passes through and x = 30 is caught.
    return ! cutOut.contains (x, y);
}

void WalkthroughOverlayComponent::paint (juce::Graphics& g)
{
    if (! drawOutline)
        return;

    g.setColour (Walkthrough::colours::holeOutline);
    g.drawRoundedRectangle (cutOut.toFloat(), Walkthrough::holeCornerSize, Walkthrough::holeOutlineThickness);
}
}
