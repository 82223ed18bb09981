/*
 * Gives every child the slot's full size on each resize, and draws the current width and height as
 * text while the resize border is visible.
 */
#include "ui/widgets/ResizableComponent.h"

namespace vardel
{
ResizableComponent::ResizableComponent (const juce::String& name)
{
    setName (name);
    constrainer.setMinimumSize (15, 15);
    resizer = std::make_unique<juce::ResizableBorderComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
    resizer->setAlwaysOnTop (true);
}

ResizableComponent::~ResizableComponent() = default;

void ResizableComponent::paint (juce::Graphics& g)
{
    if (resizer == nullptr || ! resizer->isVisible())
        return;

    g.setColour (juce::Colours::lightgrey.withAlpha (0.8f));
    g.drawSingleLineText (juce::String (getWidth()) + " x " + juce::String (getHeight()), 0, getHeight(),
                          juce::Justification::left);
    g.drawRect (getLocalBounds(), 1);
}

void ResizableComponent::resized()
{
    // Replaces the constructor's 15 by 15 minimum: from the first resize on, the limits are 56 to
    // 240 wide and 70 to 280 high.
    constrainer.setSizeLimits (56, 70, 240, 280);

    // The border is a child too, so this loop also stretches it over the slot.
    for (auto* child : getChildren())
        child->setBounds (child->getX(), child->getY(), getWidth(), getHeight());
}
}
