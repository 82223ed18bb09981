#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** A label that starts a drag-and-drop with its description from the nearest drag-and-drop
        container, shows hand cursors while draggable and fades between two alphas. Drop targets
        recognise it by its "DropComponent" property. */
    class DraggableLabel : public juce::Label
    {
    public:
        DraggableLabel (const juce::String& componentName, const juce::String& labelText);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        float normalAlpha = 0.7f;
        float hoverAlpha = 1.0f;
        bool draggable = false;
        juce::var dragDescription;
        juce::Image hoverCursorImage;
        juce::Image grabCursorImage;
        bool isDragging = false;

    private:
        bool isOverLabelItself (const juce::MouseEvent&);
        void setCursorFor (const juce::Image& image);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableLabel)
    };

    /** The pill drawn under the pointer while a parameter label is dragged: a move icon and the text. */
    class DragComponent : public juce::Component
    {
    public:
        explicit DragComponent (const juce::String& text);

        void paint (juce::Graphics&) override;

        static juce::Font pillFont();

        juce::Colour fillColour { 0xff191919 };
        juce::Colour borderColour { 0xffb2b2b2 };
        juce::Colour textColour { juce::Colours::white };
        int textWidth = 0;
        std::unique_ptr<juce::Drawable> icon;
        juce::String text;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragComponent)
    };
}
