/*
 * Builds the editor's logo and icons as vector drawables. Each maker assembles one path in the
 * coordinates of its own box and passes it with a colour to a shared helper, which adds the box
 * corners and returns a filled shape owned by the caller.
 */
#include "editor/EditorDrawings.h"

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace vardel::editor_drawings
{
namespace
{
    /** The path in its box: two invisible corner points keep the box when drawn fitted. */
    std::unique_ptr<juce::Drawable> filled (juce::Path path, juce::Colour colour, juce::Rectangle<float> box)
    {
        path.startNewSubPath (box.getTopLeft());
        path.startNewSubPath (box.getBottomRight());
        auto shape = std::make_unique<juce::DrawablePath>();
        shape->setPath (path);
        shape->setFill (colour);
        return shape;
    }
}

std::unique_ptr<juce::Drawable> makeLogo()
{
    juce::Path path;
    juce::GlyphArrangement glyphs;
    const juce::Font font (VardelStudio_LookAndFeel::getEmbeddedTypeface());
    glyphs.addLineOfText (font.withHeight (15.0f).withExtraKerningFactor (0.12f), "VARDEL STUDIO", 0.0f, 12.0f);
    glyphs.createPath (path);
    return filled (path, juce::Colours::white, { 0.0f, 0.0f, 200.0f, 14.0f });
}

std::unique_ptr<juce::Drawable> makeBurgerIcon (juce::Colour colour)
{
    juce::Path path;
    // Each bar is 2 high, so the stack runs from 3 to 15 and leaves 3 free above and below in the
    // 18 box.
    for (auto y : { 3.0f, 8.0f, 13.0f })
        path.addRoundedRectangle (1.0f, y, 16.0f, 2.0f, 1.0f);
    return filled (path, colour, { 0.0f, 0.0f, 18.0f, 18.0f });
}

std::unique_ptr<juce::Drawable> makeVoiceIcon (juce::Colour colour)
{
    juce::Path path;
    path.addRoundedRectangle (14.0f, 7.0f, 8.0f, 14.0f, 4.0f);
    juce::Path arc;
    // Angles run clockwise from the top, so this goes from the right through the bottom to the
    // left: a cup whose lowest point, 16 + 8 = 24, is where the stem starts.
    arc.addCentredArc (18.0f, 16.0f, 8.0f, 8.0f, 0.0f, juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::pi + juce::MathConstants<float>::halfPi, true);
    // The helper fills paths and does not stroke them, so the line must first become an outline.
    juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (arc, arc);
    path.addPath (arc);
    path.addRectangle (17.1f, 24.0f, 1.8f, 4.0f);
    path.addRoundedRectangle (13.0f, 27.5f, 10.0f, 1.8f, 0.9f);
    return filled (path, colour, { 0.0f, 0.0f, 36.0f, 36.0f });
}
}
