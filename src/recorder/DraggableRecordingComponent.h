/*
 * Declares a mouse listener that is attached to another component for its whole life and holds the
 * cursor and the two flags that decide whether a drag may start.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** Turns a mouse drag on its owner into one onDragStart call per press, and shows the drag
        cursor over the owner while it can drag. */
    class DraggableRecordingComponent : public juce::MouseListener
    {
    public:
        explicit DraggableRecordingComponent (juce::Component& ownerToListenTo);
        ~DraggableRecordingComponent() override;

        std::function<void()> onDragStart;

        /* Takes effect at the next enter or drag event; a drag cursor already showing stays until
           the mouse leaves. */
        void setDragEnabled (bool shouldBeEnabled) noexcept { dragEnabled = shouldBeEnabled; }
        bool isDragEnabled() const noexcept { return dragEnabled; }
        bool isDragging() const noexcept { return dragging; }

        const juce::MouseCursor& getDragCursor() const noexcept { return dragCursor; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        static constexpr int cursorImageSize = 16;

    private:
        static juce::Image makeCursorImage();
        bool canDrag() const;

        /* Must stay declared before dragCursor, which is built from it in the constructor's
           initialiser list. */
        const juce::Image cursorImage;
        const juce::MouseCursor dragCursor;
        bool dragging = false;
        bool dragEnabled = true;
        /* Not owned; the destructor still calls it. */
        juce::Component& owner;

        JUCE_DECLARE_NON_COPYABLE (DraggableRecordingComponent)
    };
}
