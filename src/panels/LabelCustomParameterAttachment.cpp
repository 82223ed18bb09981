/*
 * Carries text one way, from a label into a property of the parameter's node.
 */
#include "panels/LabelCustomParameterAttachment.h"

namespace vardel
{
LabelCustomParameterAttachment::LabelCustomParameterAttachment (juce::Label& attachedLabel, CustomParameter& attachedParameter)
    : label (&attachedLabel), parameter (&attachedParameter)
{
    // Listening starts before the first text is set, so a text that differs from the label's own
    // also passes through labelTextChanged.
    label->addListener (this);
    label->setText (parameter->getValue().toString(), juce::sendNotificationAsync);
}

LabelCustomParameterAttachment::~LabelCustomParameterAttachment()
{
    label->removeListener (this);
}

void LabelCustomParameterAttachment::labelTextChanged (juce::Label* changed)
{
    if (changed != label)
        return;

    parameter->node.setProperty (parameter->property, label->getTextValue().getValue(), parameter->undoManager);
}
}
