#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** One modulation target: a button that lights up while an acceptable source is dragged over
        it and hands each drop's description, unread, to `onDrop`. Sources are accepted when
        their properties hold a "DropComponent" entry. */
    class DropComponent : public juce::Button,
                          public juce::DragAndDropTarget,
                          public juce::Value::Listener
    {
    public:
        DropComponent (const juce::String& name, const juce::String& targetId);
        ~DropComponent() override;

        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;
        void resized() override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override;
        void itemDragMove (const SourceDetails&) override {}
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        void valueChanged (juce::Value&) override;

        /** The colour that paintButton fills with in the current state. */
        juce::Colour getFillColour (bool isHighlighted, bool isDown) const;

        std::function<void (const juce::var&)> onDrop;
        juce::Label label;
        juce::String targetId;
        bool isDragOver = false;
        juce::Value displayValue;
        /** 6 all corners rounded; 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right,
            4 both top, 5 both bottom. */
        int shape = 6;
        float cornerSize = 4.0f;
        float normalAlpha = 0.5f;
        float highlightAlpha = 1.0f;
        float brightness = 0.055f;
        float assignedBrightness = 0.15f;
        bool isAssigned = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropComponent)
    };
}
