#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** The drag handle at the edge of a column. It reports the press, the horizontal distance
        dragged since the press, the release, a click without movement and a double click; the
        owner's callbacks change the widths. Empty callbacks are skipped. */
    class ColumnResizeHandle : public juce::Component
    {
    public:
        ColumnResizeHandle();
        ~ColumnResizeHandle() override;

        std::function<void()> onDragStart;
        std::function<void (int)> onDrag;
        std::function<void()> onDragEnd;
        std::function<void()> onClick;
        std::function<void()> onDoubleClick;

        bool isHovered() const noexcept { return hovered; }
        bool isDragging() const noexcept { return dragging; }
        int getDragStartX() const noexcept { return dragStartX; }

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        /** The event's x in the parent's coordinates (the screen's without a parent). */
        int xInParent (const juce::MouseEvent&) const;

        int dragStartX = 0;
        bool hovered = false;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColumnResizeHandle)
    };
}
