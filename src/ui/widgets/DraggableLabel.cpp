/*
 * Turns a label into the source of a drag and draws the image that follows the pointer. While
 * draggable, the label changes alpha and cursor as the pointer moves; a press finds the drag
 * container, renders a DragComponent to a snapshot and starts the drag with it. isDragging then
 * holds the highlighted look until mouseUp clears it.
 */
#include "ui/widgets/DraggableLabel.h"

#include "VardelControlResources.h"

#include <cmath>

namespace vardel
{
DraggableLabel::DraggableLabel (const juce::String& componentName, const juce::String& labelText)
    : juce::Label (componentName, labelText)
{
    setAlpha (normalAlpha);
    getProperties().set ("DropComponent", "DraggableLabel");
}

bool DraggableLabel::isOverLabelItself (const juce::MouseEvent& e)
{
    // From the event rather than the pointer's screen position, which the desktop reads back.
    const auto local = e.getEventRelativeTo (this);
    // An event that began on another component fails the first test, even with the pointer over
    // the label.
    return e.eventComponent == this && getLocalBounds().contains (local.getPosition());
}

void DraggableLabel::setCursorFor (const juce::Image& image)
{
    if (image.isValid())
        setMouseCursor (juce::MouseCursor (image, image.getWidth() / 2, image.getHeight() / 2));
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void DraggableLabel::mouseMove (const juce::MouseEvent& e)
{
    if (! draggable)
        return;

    // Stays invalid when the pointer is outside the label, and setCursorFor then falls back to the
    // standard dragging hand.
    juce::Image image;

    if (isOverLabelItself (e))
    {
        setAlpha (hoverAlpha);
        image = isDragging ? grabCursorImage : hoverCursorImage;
    }
    else if (! isDragging)
    {
        setAlpha (normalAlpha);
    }

    setCursorFor (image);
}

void DraggableLabel::mouseExit (const juce::MouseEvent&)
{
    if (isDragging)
        return;

    setMouseCursor (juce::MouseCursor::NormalCursor);
    setAlpha (normalAlpha);
}

void DraggableLabel::mouseDown (const juce::MouseEvent&)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr || ! draggable)
        return;

    // The pill is needed only for its snapshot, so it can be a local object that ends with this
    // method.
    DragComponent pill (getText());
    const auto snapshot = pill.createComponentSnapshot (pill.getLocalBounds(), true, 1.0f);
    // The pill is 32 high, so the offset is (0, -32) and the image sits above the pointer.
    const juce::Point<int> offset (0, -pill.getHeight());

    container->startDragging (dragDescription, this, juce::ScaledImage (snapshot, 1.0), false, &offset, nullptr);

    isDragging = true;
    setAlpha (hoverAlpha);
    setCursorFor (grabCursorImage);
}

void DraggableLabel::mouseUp (const juce::MouseEvent& e)
{
    isDragging = false;

    // mouseExit leaves the alpha alone during a drag, so a release outside the label restores it
    // here.
    if (! isOverLabelItself (e))
        setAlpha (normalAlpha);
}

//==============================================================================
juce::Font DragComponent::pillFont()
{
    // Measuring and painting share this font, so the measured width fits the drawn text.
    return juce::Font ("Open Sans", 15.0f, juce::Font::bold);
}

DragComponent::DragComponent (const juce::String& pillText)
    : textWidth ((int) std::ceil (pillFont().getStringWidthFloat (pillText))),
      icon (juce::Drawable::createFromImageData (VardelControlResources::Move_Icon_svg, VardelControlResources::Move_Icon_svgSize)),
      text (pillText)
{
    // The extra 46 is 38 to the left of the text, where the icon sits, plus 8 to its right: a text
    // 60 wide gives a pill 106 wide.
    setSize (juce::jmax (0, textWidth + 46), 32);
}

void DragComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (fillColour);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (borderColour);
    g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

    if (icon != nullptr)
        icon->drawWithin (g, { 8.0f, 6.0f, 20.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (textColour);
    g.setFont (pillFont());
    g.drawText (text, juce::Rectangle<int> (38, 9, textWidth, 15), juce::Justification::centred, true);
}
}
