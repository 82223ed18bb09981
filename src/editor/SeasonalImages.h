#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel::seasonal_images
{
/** The seasonal theme's 200 x 14 word mark of the top bar. */
std::unique_ptr<juce::Drawable> makeLogo();
/** The seasonal theme's 108 x 53 picture for the editor's bottom-right corner. */
std::unique_ptr<juce::Drawable> makeDecoration();

/** Where the decoration goes in an editor of this size. */
inline juce::Rectangle<int> decorationArea (int editorWidth, int editorHeight)
{
    return { editorWidth - 112, editorHeight - 53, 108, 53 };
}
}
