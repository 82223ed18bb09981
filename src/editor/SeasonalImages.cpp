/*
 * Builds the seasonal theme's two drawings from embedded SVG data, both through inBox, which fixes
 * the size of the drawing whatever the shapes cover. The caller owns the result and gets null when
 * the SVG yields no picture.
 */
#include "editor/SeasonalImages.h"

#include "ui/widgets/EmbeddedSvg.h"

#include "VardelEditorResources.h"

namespace vardel::seasonal_images
{
namespace
{
    /** The picture over an invisible box of its view box's size, so that a fitted drawing
        keeps the whole box and not just the painted shapes. */
    std::unique_ptr<juce::Drawable> inBox (const char* data, int size, juce::Rectangle<float> box)
    {
        auto picture = createEmbeddedSvg (juce::String::fromUTF8 (data, size));
        if (picture == nullptr)
            return nullptr;

        auto group = std::make_unique<juce::DrawableComposite>();
        auto frame = std::make_unique<juce::DrawablePath>();
        juce::Path square;
        square.addRectangle (box);
        frame->setPath (square);
        frame->setFill (juce::Colours::transparentBlack);
        // The composite deletes its children, so ownership is released to it here.
        group->addAndMakeVisible (frame.release());
        group->addAndMakeVisible (picture.release());
        // Content area and bounding box are the same rectangle, so the picture keeps its own
        // coordinates, without scaling or shift.
        group->setContentArea (box);
        group->setBoundingBox (juce::Parallelogram<float> (box));
        return group;
    }
}

std::unique_ptr<juce::Drawable> makeLogo()
{
    return inBox (VardelEditorResources::SeasonalLogo_svg, VardelEditorResources::SeasonalLogo_svgSize, { 0.0f, 0.0f, 200.0f, 14.0f });
}

std::unique_ptr<juce::Drawable> makeDecoration()
{
    return inBox (VardelEditorResources::SeasonalDecoration_svg, VardelEditorResources::SeasonalDecoration_svgSize,
                  { 0.0f, 0.0f, 108.0f, 53.0f });
}
}
