#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel::test
{
    /** Draws the component through the product look-and-feel under the Classic and the
        Halloween themes and writes <name>-classic.png and <name>-halloween.png into the snapshot
        folder; the images, Classic first. The component's own look-and-feel is restored. */
    juce::Array<juce::Image> writeThemedSnapshots (juce::Component& component, const juce::String& name);
}
