#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vardel
{
    /** The outline of every basic module's panel. */
    inline const juce::Colour basicModulePanelOutline { 0xff7fffd4 };

    /** Lays controls out in a wrapping, centred row: each grows equally, at least 20 x 80, with
        a margin of 2. */
    void layOutControlRow (juce::Array<juce::Component*> controls, juce::Rectangle<int> area);
}
