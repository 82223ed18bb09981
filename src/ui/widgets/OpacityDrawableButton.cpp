/*
 * Builds the state images of a button from one drawing by replacing a single colour with the same
 * colour at another alpha. Parts of the drawing in other colours look the same in each state
 * image.
 */
#include "ui/widgets/OpacityDrawableButton.h"

#include <cmath>

namespace vardel
{
juce::uint8 OpacityDrawableButton::alphaForOpacity (float opacity)
{
    if (opacity <= 0.0f)
        return 0;

    if (opacity >= 1.0f)
        return 255;

    // With the default rounding mode, 0.5 gives 127.5 and so 128. The returns above keep the
    // result within a byte.
    return (juce::uint8) std::nearbyint (opacity * 255.0f);
}

OpacityDrawableButton::OpacityDrawableButton (std::unique_ptr<juce::Drawable> image, const juce::String& name,
                                              float normalOpacity, float overOpacity, float downOpacity, float disabledOpacity,
                                              juce::Colour colour)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted)
{
    const auto copyAt = [&image, colour] (float opacity) -> std::unique_ptr<juce::Drawable>
    {
        if (opacity <= 0.0f || image == nullptr)
            return nullptr;

        auto copy = image->createCopy();
        copy->replaceColour (colour, colour.withAlpha (alphaForOpacity (opacity)));
        return copy;
    };

    // These copies must be made before the original is recoloured below, since afterwards the
    // colour to replace would no longer be found in it.
    auto over = copyAt (overOpacity);
    auto down = copyAt (downOpacity);
    auto disabled = copyAt (disabledOpacity);

    if (image != nullptr)
        image->replaceColour (colour, colour.withAlpha (alphaForOpacity (normalOpacity)));

    setImages (image.get(), over.get(), down.get(), disabled.get());
}
}
