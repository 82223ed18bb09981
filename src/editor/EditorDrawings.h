#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel::editor_drawings
{
/** The 200 x 14 word mark of the top bar. */
std::unique_ptr<juce::Drawable> makeLogo();
/** Three bars in an 18 x 18 box. */
std::unique_ptr<juce::Drawable> makeBurgerIcon (juce::Colour colour);
/** A microphone with a wave in a 36 x 36 box. */
std::unique_ptr<juce::Drawable> makeVoiceIcon (juce::Colour colour);
}
