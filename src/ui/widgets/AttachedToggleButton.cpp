/*
 * Wraps a toggle button that fills the component and passes its state changes to onChange.
 */
#include "ui/widgets/AttachedToggleButton.h"

namespace vardel
{
AttachedToggleButton::AttachedToggleButton (const juce::String& name)
{
    addAndMakeVisible (toggle);
    toggle.setButtonText (name);
    // JUCE also calls onStateChange for hover and press, so onChange can run while the toggle
    // value stays the same.
    toggle.onStateChange = [this]
    {
        if (onChange)
            onChange();
    };
}

AttachedToggleButton::~AttachedToggleButton()
{
    attachment.reset();
}

void AttachedToggleButton::resized()
{
    toggle.setBounds (getLocalBounds());
}
}
