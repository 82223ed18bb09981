/*
 * Declares an editor for a duration held as one juce::Value. The two editable labels and the Value
 * are kept in step by commit in one direction and valueChanged in the other.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** Minutes and seconds of the render duration, each typed into its own field. */
    class SetRangeControl : public juce::Component,
                            private juce::Value::Listener
    {
    public:
        SetRangeControl();
        ~SetRangeControl() override;

        /** Whole seconds; the owner makes it refer to the render duration. */
        juce::Value& getValueObject() noexcept { return value; }

        /* A label that acts on the press of the mouse. The units use it, so that a click on them
           opens the field they belong to. */
        class ClickableLabel : public juce::Label
        {
        public:
            using juce::Label::Label;
            /* May be left empty; mouseDown checks it. */
            std::function<void()> onClick;
            void mouseDown (const juce::MouseEvent&) override;
        };

        juce::Label& getMinutesLabel() noexcept { return minutes; }
        juce::Label& getSecondsLabel() noexcept { return seconds; }
        ClickableLabel& getMinutesUnit() noexcept { return minutesUnit; }
        ClickableLabel& getSecondsUnit() noexcept { return secondsUnit; }
        bool isEditing() const noexcept { return editing; }

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr juce::uint32 textColour = 0xffcccccc;
        static constexpr juce::uint32 highlightColour = 0xffffd259;
        static constexpr float fontHeight = 12.0f;

    private:
        /* Runs for changes made through the fields and for those made elsewhere to the same
           source. */
        void valueChanged (juce::Value&) override;
        void setUpValueLabel (juce::Label& label, int focusOrder);
        void setUpUnitLabel (ClickableLabel& label, juce::Label& target);
        void commit();

        const juce::Colour fillColour { juce::Colour (textColour).withAlpha (0.2f) };
        juce::Value value;
        /* True while a field's editor is open; paint draws the outline from it. */
        bool editing = false;
        ClickableLabel minutesUnit { {}, "m" };
        ClickableLabel secondsUnit { {}, "s" };
        juce::Label minutes { {}, "00" };
        juce::Label seconds { {}, "00" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetRangeControl)
    };
}
