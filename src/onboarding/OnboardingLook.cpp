/*
 * Builds the onboarding font from the embedded typeface, setting the height before deriving a bold
 * copy.
 */
#include "onboarding/OnboardingLook.h"

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace vardel::Walkthrough
{
juce::Font interfaceFont (float height, bool bold)
{
    juce::Font font (VardelStudio_LookAndFeel::getEmbeddedTypeface());
    font.setHeight (height);
    return bold ? font.boldened() : font;
}
}
