/*
 * Builds a close button from three embedded SVG images for its normal, hovered and pressed states.
 * The drawables are loaded into members first and then handed to the base class, which stretches
 * them to the button's size.
 */
#include "ui/widgets/CloseButton.h"

#include "VardelControlResources.h"

namespace vardel
{
namespace
{
    // The result is null when the data cannot be read as an image.
    std::unique_ptr<juce::Drawable> load (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
}

CloseButton::CloseButton()
    : juce::DrawableButton ("Close", juce::DrawableButton::ImageStretched),
      normalImage (load (VardelControlResources::ClosePopup_Default_svg, VardelControlResources::ClosePopup_Default_svgSize)),
      overImage (load (VardelControlResources::ClosePopup_Hover_svg, VardelControlResources::ClosePopup_Hover_svgSize)),
      downImage (load (VardelControlResources::ClosePopup_Clicked_svg, VardelControlResources::ClosePopup_Clicked_svgSize))
{
    setImages (normalImage.get(), overImage.get(), downImage.get());
    buttonStateChanged();
}

CloseButton::~CloseButton() = default;
}
