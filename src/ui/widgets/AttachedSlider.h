#pragma once

#include "ui/widgets/DraggableLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace vardel
{
    /** A panel's labelled knob: the label shows the name, or the live value with its unit while
        the pointer is over the knob, and can be dragged to name the parameter as a modulation
        destination. The panel that adds it creates its attachment and its right-click menu. */
    class AttachedSlider : public juce::Component
    {
    public:
        enum class LabelLayout
        {
            fixedLabelArea,
            leftLabelColumn
        };

        AttachedSlider (const juce::String& name, bool showLabel, const juce::String& dragDescription);
        ~AttachedSlider() override;

        void setValueSuffix (const juce::String& suffix);
        void setValueFormat (const juce::String& format);
        /** Draggable when the description is a non-empty array or has a non-empty text. */
        void setDragDescription (const juce::var& description);
        /** The label shows the slider's value, formatted, a space and the suffix. */
        void updateValueText();

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void resized() override;

        std::optional<std::function<void (const juce::MouseEvent&)>> contextMenuCallback;
        int leftColumnWidth = 26;
        int leftColumnFontHeight = 13;
        juce::Rectangle<int> linearLabelArea { 0, 10, 87, 10 };
        juce::Rectangle<int> rotaryLabelArea { 0, 0, 70, 14 };
        juce::String valueFormat;
        juce::String valueSuffix;
        bool isHovering = false;
        const juce::String name;
        LabelLayout labelLayout = LabelLayout::fixedLabelArea;
        DraggableLabel label { {}, {} };
        juce::Slider slider;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedSlider)
    };
}
