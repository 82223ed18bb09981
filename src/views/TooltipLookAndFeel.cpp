/*
 * Measures, places and paints a tooltip as a single line of text. Measuring and drawing share
 * getTooltipFont and the same padding, 8 pixels at each side and 6 above and below, so a change to
 * either must be made in both methods.
 */
#include "views/TooltipLookAndFeel.h"

#include <cmath>

namespace vardel
{
juce::Font TooltipLookAndFeel::getTooltipFont()
{
    return juce::Font (getTypefaceForFont (juce::Font (15.0f))).withHeight (15.0f);
}

juce::Rectangle<int> TooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto font = getTooltipFont();
    // Rounding up keeps a fractional text width from losing its last pixel; 16 is the padding of
    // both sides.
    const int w = (int) std::ceil (font.getStringWidthFloat (tipText)) + 16;
    const float fontHeight = font.getHeight() > 0.0f ? font.getHeight() : font.getAscent() + font.getDescent();
    const int h = (int) fontHeight + 12;

    const int x0 = screenPos.x - w / 2;
    const int left = x0 >= parentArea.getX() ? juce::jmin (parentArea.getRight() - w, x0) : parentArea.getX();

    // Starts 20 pixels below the mouse and moves up if the box would pass the bottom. With height
    // 27, parent bottom 600 and mouse y 590, y0 is 610 and top becomes 573.
    const int y0 = screenPos.y + 20;
    int top = y0;
    if (y0 < parentArea.getY())
        top = parentArea.getY();
    else if (parentArea.getBottom() - h < y0)
        top = parentArea.getBottom() - h;

    return { left, top, w, h };
}

void TooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    g.setColour (juce::Colours::white);
    g.setFont (getTooltipFont());
    g.drawText (text, juce::Rectangle<int> (8, 6, juce::jmax (0, width - 16), juce::jmax (0, height - 12)),
                juce::Justification::centredLeft, false);

    g.setColour (outlineColour);
    // The half-pixel inset keeps the one-pixel line inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);
}
}
