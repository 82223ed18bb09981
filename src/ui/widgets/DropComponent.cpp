/*
 * Paints a drop target as a filled button and forwards drops to a callback. Drag enter, exit and
 * drop switch isDragOver and repaint; paintButton then takes its fill from getFillColour, where
 * that flag outranks both isAssigned and hover. The label serves as a store of text, font and
 * bounds that paintButton draws from; nothing here adds it as a child.
 */
#include "ui/widgets/DropComponent.h"

namespace vardel
{
DropComponent::DropComponent (const juce::String& name, const juce::String& id)
    : juce::Button (name), targetId (id)
{
    setComponentID (name);
    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setFont (label.getFont().withHeight (15.0f));
}

DropComponent::~DropComponent()
{
    displayValue.removeListener (this);
}

juce::Colour DropComponent::getFillColour (bool isHighlighted, bool isDown) const
{
    if (isDragOver)
        return findColour (juce::LassoComponent<juce::Component*>::lassoOutlineColourId, false);

    // The casts give both branches one type, since the two colour ids come from different enums.
    const auto base = findColour (isAssigned ? (int) juce::LassoComponent<juce::Component*>::lassoFillColourId : (int) juce::ListBox::backgroundColourId, false);

    if (isHighlighted || isDown)
        return base.brighter (isAssigned ? assignedBrightness : brightness);

    return base;
}

void DropComponent::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    g.setColour (getFillColour (isHighlighted, isDown));

    const auto bounds = getLocalBounds().toFloat();

    // Any shape outside 0 to 5 is drawn like 6, so a stray value still gives a full button.
    if (shape == 6 || shape < 0 || shape > 6)
    {
        g.fillRoundedRectangle (bounds, cornerSize);
    }
    else
    {
        const bool topLeft = shape == 0 || shape == 4, topRight = shape == 1 || shape == 4;
        const bool bottomLeft = shape == 2 || shape == 5, bottomRight = shape == 3 || shape == 5;
        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize, cornerSize,
                                  topLeft, topRight, bottomLeft, bottomRight);
        g.fillPath (path);
    }

    g.setFont (label.getFont());
    g.setColour (findColour (juce::Label::textColourId, false));
    // Must follow setColour, which would replace the opacity set here.
    g.setOpacity (isDragOver || isAssigned || isHighlighted ? highlightAlpha : normalAlpha);
    g.drawFittedText (label.getText(), label.getBounds(), label.getJustificationType(), 1, 1.0f);
}

void DropComponent::resized()
{
    label.setBounds (getLocalBounds());
}

bool DropComponent::isInterestedInDragSource (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    // Only the presence of the property counts: a value of false or 0 is accepted too.
    return source != nullptr && ! source->getProperties()["DropComponent"].isVoid();
}

void DropComponent::itemDragEnter (const SourceDetails&)
{
    isDragOver = true;
    repaint();
}

void DropComponent::itemDragExit (const SourceDetails&)
{
    isDragOver = false;
    repaint();
}

void DropComponent::itemDropped (const SourceDetails& details)
{
    isDragOver = false;

    // The drag state is already cleared when the callback runs. The callback must not delete this
    // component, because repaint follows it.
    if (onDrop)
        onDrop (juce::var (details.description));

    repaint();
}

void DropComponent::valueChanged (juce::Value& value)
{
    label.setText (value.toString(), juce::dontSendNotification);
}
}
