#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vardel
{
    /** A labelled on/off switch: the name on the left, then a pill with a knob and the word
        "ON" or "OFF". */
    class HorizontalToggleSwitch : public juce::Component
    {
    public:
        /** The pill with its knob and the state word beside it. */
        class OnOffButton : public juce::DrawableButton
        {
        public:
            OnOffButton (const juce::String& name, const bool& showStateText);

            void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

        private:
            const bool& showStateText;
        };

        explicit HorizontalToggleSwitch (const juce::String& name);
        ~HorizontalToggleSwitch() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** Width of the name in the switch's font, rounded up. */
        int getTextWidth() const;

        /** The font of the name and the state word: height 12 in the look-and-feel's typeface. */
        static juce::Font makeFont (juce::LookAndFeel& lookAndFeel);

        enum ColourIds
        {
            labelTextColourId = 0x2002001,
            offTextColourId = 0x2002002,
            onTextColourId = 0x2002003,
        };

        std::function<void()> onClick;
        juce::Label label;
        bool showStateText = true;
        std::unique_ptr<juce::Drawable> onImage, offImage;
        OnOffButton button;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalToggleSwitch)
    };
}
