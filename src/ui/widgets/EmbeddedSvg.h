#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** The drawable of an SVG picture the program carries (a string compiled into it). JUCE's
        XML parser trusts its text, so it reads only these; SVG from anywhere else is no input
        for it. Null when the text is no SVG. */
    std::unique_ptr<juce::Drawable> createEmbeddedSvg (const juce::String& svgText);
}
