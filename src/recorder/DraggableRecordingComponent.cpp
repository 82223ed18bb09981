/*
 * Listens to the owner's mouse events and turns a press that moves into a single onDragStart call.
 * The dragging flag is set by the first accepted drag event and cleared by mouseUp, so the many
 * drag events of one press cannot fire the callback twice.
 */
#include "recorder/DraggableRecordingComponent.h"

#include "recorder/RecorderIcons.h"

namespace vardel
{
    DraggableRecordingComponent::DraggableRecordingComponent (juce::Component& ownerToListenTo)
        : cursorImage (makeCursorImage()), dragCursor (cursorImage, 0, 0), owner (ownerToListenTo)
    {
        owner.addMouseListener (this, false);
    }

    DraggableRecordingComponent::~DraggableRecordingComponent()
    {
        // Unregisters while the owner still exists, so the owner must outlive this listener.
        owner.removeMouseListener (this);
    }

    juce::Image DraggableRecordingComponent::makeCursorImage()
    {
        juce::Image image (juce::Image::ARGB, cursorImageSize, cursorImageSize, true);
        juce::Graphics g (image);

        if (auto hand = recorder_icons::create (recorder_icons::Icon::dragHand))
            hand->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);

        return image;
    }

    bool DraggableRecordingComponent::canDrag() const
    {
        return dragEnabled && owner.isEnabled();
    }

    void DraggableRecordingComponent::mouseEnter (const juce::MouseEvent&)
    {
        if (canDrag())
            owner.setMouseCursor (dragCursor);
    }

    void DraggableRecordingComponent::mouseExit (const juce::MouseEvent&)
    {
        // Done without asking canDrag: dragging may have been disabled while the drag cursor was
        // showing.
        owner.setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    void DraggableRecordingComponent::mouseDrag (const juce::MouseEvent&)
    {
        if (dragging || ! canDrag())
            return;

        // Set before the callback, so a drag event arriving while it runs is ignored.
        dragging = true;

        if (onDragStart)
            onDragStart();
    }

    void DraggableRecordingComponent::mouseUp (const juce::MouseEvent&)
    {
        dragging = false;
    }
}
