#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** One row of the sample browser: mute "M" and solo "S" toggles, the sample's name (click to
        select it), a remove button and a dot for the selected or hovered row. */
    class SampleItem : public juce::Component,
                       private juce::Button::Listener
    {
    public:
        /** The mute and solo letters as bare text, faint until hovered, pressed or on. */
        class MuteSoloButtonLAF : public juce::LookAndFeel_V4
        {
        public:
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
        };

        explicit SampleItem (const juce::String& sampleName);
        ~SampleItem() override;

        /** Marks the name as cued and shows the dot. */
        void setSelected (bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }

        void paint (juce::Graphics&) override;
        void resized() override;
        /** The name's hover shows the dot. */
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }

        juce::TextButton muteButton { "M" };
        juce::TextButton soloButton { "S" };
        juce::TextButton nameButton;
        juce::DrawableButton removeButton { "Remove", juce::DrawableButton::ImageFitted };

        const int leftMargin = 6;
        const int iconColumnWidth = 13;
        const int gap = 8;
        const juce::Rectangle<int> muteCell { 6, 6, 13, 19 };
        const juce::Rectangle<int> soloCell { 6, 21, 13, 19 };
        const int muteSoloWidth = 15;
        const int muteSoloHeight = 19;
        const int removeCellWidth = 24;
        const int nameWidth = 409;
        const int nameHeight = 17;
        const juce::Colour selectionDotColour { 0xff37c9db };
        const int selectionDotX = 476;
        const int selectionDotDiameter = 12;

    private:
        void buttonClicked (juce::Button*) override;

        bool selected = false;
        std::unique_ptr<juce::Drawable> crossNormal;
        std::unique_ptr<juce::Drawable> crossOver;
        MuteSoloButtonLAF muteSoloLookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleItem)
    };
}
