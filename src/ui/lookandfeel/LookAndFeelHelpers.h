#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small tests shared by the product look-and-feel's drawing files. */
namespace vardel::looks
{
    /** The component or its parent is disabled. */
    inline bool isDisabledOrParentDisabled (const juce::Component& c)
    {
        return ! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled());
    }

    /** The look-and-feel's own colour for the id, black when its table lacks it. */
    inline juce::Colour ownColourOrBlack (const juce::LookAndFeel& laf, int colourId)
    {
        return laf.isColourSpecified (colourId) ? laf.findColour (colourId) : juce::Colour (0xff000000);
    }
}
