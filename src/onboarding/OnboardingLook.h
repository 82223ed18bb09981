#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel::Walkthrough
{
    /** Colours shared by the dim, the overlay, the bubble and the reminders. */
    namespace colours
    {
        inline const juce::Colour bubbleBlue { 0xff376cf5 };
        inline const juce::Colour bubbleOutline { 0xffcccccc };
        inline const juce::Colour holeOutline = bubbleBlue.withAlpha ((juce::uint8) 102);
        inline const juce::Colour dimFill = juce::Colours::black.withAlpha ((juce::uint8) 140);
        inline const juce::Colour secondaryText = juce::Colours::white.withAlpha ((juce::uint8) 204);
    }

    /** The product's interface typeface at a height, bold or regular. */
    juce::Font interfaceFont (float height, bool bold = false);

    constexpr float holeCornerSize = 10.0f;
    constexpr float holeOutlineThickness = 1.5f;
}
