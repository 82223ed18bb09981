/*
 * Turns mouse input on a thin grip into callbacks and leaves all resizing to the owner. A press
 * stores its x, and drags report their distance from it. The hovered and dragging flags only
 * affect how the grip is painted.
 */
#include "views/ColumnResizeHandle.h"

namespace vardel
{
namespace
{
    // Args is deduced from the callback and the arguments alike, so their types have to agree
    // exactly.
    template <typename... Args>
    void callIfSet (const std::function<void (Args...)>& callback, Args... args)
    {
        if (callback)
            callback (args...);
    }
}

ColumnResizeHandle::ColumnResizeHandle()
{
    setComponentID ("Column Resize Handle");
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

ColumnResizeHandle::~ColumnResizeHandle()
{
    onDragStart = nullptr;
    onDrag = nullptr;
    onDragEnd = nullptr;
    onClick = nullptr;
    onDoubleClick = nullptr;
}

int ColumnResizeHandle::xInParent (const juce::MouseEvent& event) const
{
    // The handle may move along with the column, so its own coordinates would hide the drag. A
    // press at parent x 300 that moves to 320 reads as 20 wherever the handle now lies.
    if (auto* parent = getParentComponent())
        return event.getEventRelativeTo (parent).getPosition().x;

    return event.getScreenPosition().x;
}

void ColumnResizeHandle::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (juce::Colours::white.withAlpha (hovered || dragging ? 0.35f : 0.1f));
    // A centred bar 2 pixels wide: at height 100 it runs from 35 to 65.
    g.fillRoundedRectangle (width / 2.0f - 1.0f, height / 2.0f - 0.15f * height, 2.0f, 0.3f * height, 1.0f);
}

void ColumnResizeHandle::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
    updateMouseCursor();
}

void ColumnResizeHandle::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ColumnResizeHandle::mouseMove (const juce::MouseEvent&)
{
    updateMouseCursor();
}

void ColumnResizeHandle::mouseDown (const juce::MouseEvent& event)
{
    dragging = true;
    dragStartX = xInParent (event);
    repaint();
    callIfSet (onDragStart);
}

void ColumnResizeHandle::mouseDrag (const juce::MouseEvent& event)
{
    // The distance counts from the press, not from the last event, so it must be added to the
    // width at the press.
    callIfSet (onDrag, xInParent (event) - dragStartX);
}

void ColumnResizeHandle::mouseUp (const juce::MouseEvent& event)
{
    dragging = false;
    repaint();
    callIfSet (onDragEnd);

    // A plain click therefore reports onDragStart, onDragEnd and onClick, in that order.
    if (! event.mouseWasDraggedSinceMouseDown())
        callIfSet (onClick);
}

void ColumnResizeHandle::mouseDoubleClick (const juce::MouseEvent&)
{
    callIfSet (onDoubleClick);
}
}
