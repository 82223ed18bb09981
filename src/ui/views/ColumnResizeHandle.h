/*
 * Shows a slim grip and turns mouse actions into callbacks, without resizing anything itself. A
 * press stores the pointer's x and calls onDragStart, dragging reports the distance from that
 * point, and release calls onDragEnd. Callbacks that are not set are skipped.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** The drag handle at the edge of a column; the owner's callbacks change the width. */
    class ColumnResizeHandle : public juce::Component
    {
    public:
        ColumnResizeHandle()
        {
            setComponentID ("Column Resize Handle");
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        }

        std::function<void()> onDragStart;
        std::function<void (int)> onDrag;
        std::function<void()> onDragEnd;
        std::function<void()> onClick;
        std::function<void()> onDoubleClick;

        void paint (juce::Graphics& g) override
        {
            const auto w = (float) getWidth(), h = (float) getHeight();
            g.setColour (juce::Colours::white.withAlpha (hovered || dragging ? 0.35f : 0.1f));
            g.fillRoundedRectangle (w / 2.0f - 1.0f, h / 2.0f - 0.15f * h, 2.0f, 0.3f * h, 1.0f);
        }

        void mouseEnter (const juce::MouseEvent&) override { hovered = true; repaint(); }
        void mouseExit (const juce::MouseEvent&) override { hovered = false; repaint(); }
        void mouseDown (const juce::MouseEvent& e) override
        {
            dragging = true;
            dragStartX = parentX (e);
            repaint();
            if (onDragStart) onDragStart();
        }
        void mouseDrag (const juce::MouseEvent& e) override
        {
            /* The distance counts from the press, not from the last event, so the owner should add
               it to the width at onDragStart. */
            if (onDrag) onDrag (parentX (e) - dragStartX);
        }
        void mouseUp (const juce::MouseEvent& e) override
        {
            dragging = false;
            repaint();
            if (onDragEnd) onDragEnd();
            /* A plain click also gets onDragStart and onDragEnd, and onClick follows them. */
            if (! e.mouseWasDraggedSinceMouseDown() && onClick) onClick();
        }
        void mouseDoubleClick (const juce::MouseEvent&) override { if (onDoubleClick) onDoubleClick(); }

    private:
        /* Parent coordinates keep the reading steady while the handle moves along with the
           column's edge. The handle therefore needs a parent when mouse events arrive. */
        int parentX (const juce::MouseEvent& e) const { return e.getEventRelativeTo (getParentComponent()).x; }

        int dragStartX = 0;
        bool hovered = false, dragging = false;
    };
}
