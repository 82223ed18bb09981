/*
 * Builds the three-dot image as SVG text and hands it to the base button with its opacities.
 */
#include "panels/ContextMenuButton.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
std::unique_ptr<juce::Drawable> ContextMenuButton::createDotsDrawable()
{
    juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"16\" viewBox=\"0 0 4 16\">");

    // Centres 2, 8 and 14 with radius 1.5 cover 0.5 to 15.5 of the 16 units in height.
    for (auto y : { 2, 8, 14 })
        for (int copy = 0; copy < 2; ++copy)
            svg << "<circle cx=\"1.51631\" cy=\"" << y << "\" r=\"1.5\" fill=\"#FFFFFF\"/>";

    svg << "</svg>";

    return createEmbeddedSvg (svg);
}

ContextMenuButton::ContextMenuButton()
    : OpacityDrawableButton (createDotsDrawable(), "ContextMenu", 0.5f, 1.0f, 0.0f, 0.0f, juce::Colour (0xffffffff))
{
}
}
