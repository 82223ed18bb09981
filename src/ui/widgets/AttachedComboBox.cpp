/*
 * Wraps a combo box that fills the component and passes its changes on to onChange.
 */
#include "ui/widgets/AttachedComboBox.h"

namespace vardel
{
AttachedComboBox::AttachedComboBox (const juce::StringArray& items)
{
    box.addItemList (items, 1);
    addAndMakeVisible (box);
    box.onChange = [this]
    {
        if (onChange)
            onChange();
    };
}

AttachedComboBox::~AttachedComboBox()
{
    // The attachment refers to the box, so it is released first.
    attachment.reset();
}

void AttachedComboBox::resized()
{
    box.setBounds (getLocalBounds());
}
}
