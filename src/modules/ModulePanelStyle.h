#pragma once

#include "ui/widgets/AttachedSlider.h"

#include <juce_graphics/juce_graphics.h>

namespace vardel
{
    /** The outline of every basic module's panel. */
    inline const juce::Colour basicModulePanelOutline { 0xff7fffd4 };

    /** Lays controls out in a wrapping, centred row: each grows equally, at least 20 x 80, with
        a margin of 2. */
    void layOutControlRow (juce::Array<juce::Component*> controls, juce::Rectangle<int> area);

    /** Gives each knob's name label the knob's whole width and lets long names narrow to fit,
        for rows of knobs narrower than the label area. */
    void fitKnobLabels (std::initializer_list<AttachedSlider*> knobs);

    /** A lone knob's place: the content area, at most three quarters of the panel high. */
    juce::Rectangle<int> singleKnobBounds (juce::Rectangle<int> content, int panelHeight);
}
