#pragma once

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace vardel
{
    /** Sizes and draws the tooltips of the shared mode area: a rounded box with an outline,
        placed centred below the mouse and kept inside the parent area. */
    class TooltipLookAndFeel : public VardelStudio_LookAndFeel
    {
    public:
        TooltipLookAndFeel() = default;

        juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

        /** Height 15 in the product typeface. */
        juce::Font getTooltipFont();

        juce::Colour backgroundColour { 0xff191919 };
        juce::Colour outlineColour { 0xff485463 };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipLookAndFeel)
    };
}
