#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** An information icon with a one-line label beside it, where the editor shows the help
        text of whatever the mouse is over. */
    class InfoArea : public juce::Component
    {
    public:
        InfoArea();
        ~InfoArea() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The help text of what the mouse is over; "" gives the notice back. */
        void setHelpText (const juce::String& text);
        /** A standing message, in the notice colour, shown while there is no help text. */
        void setNotice (const juce::String& text);
        const juce::String& getNotice() const noexcept { return notice; }

        juce::Label label;
        std::unique_ptr<juce::Drawable> icon;

        static constexpr int labelX = 23;
        static constexpr int labelHeight = 22;
        static constexpr int iconSize = 20;
        static inline const juce::Colour helpColour = juce::Colours::white.withAlpha ((juce::uint8) 0x80);
        static inline const juce::Colour noticeColour { 0xffffb454 };

    private:
        void showText();

        juce::String helpText, notice;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoArea)
    };
}
