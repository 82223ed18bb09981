#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel::recorder_icons
{
    /** Accent fill of the start/stop images, and the white their symbols are drawn in. */
    inline constexpr juce::uint32 accentFill = 0xff487ef1;
    inline constexpr juce::uint32 symbolFill = 0xffffffff;

    enum class Icon
    {
        startFull, startFullDisabled, stopFull, stopFullDisabled,
        startCompact, startCompactDisabled, stopCompact, stopCompactDisabled,
        render, renderOver, renderDown, renderDisabled,
        stereoDrag, stereoDragOver,
        stemDrag, stemDragOver,
        dragHand
    };

    /** A new drawing of the icon (its own SVG, parsed once per call). */
    std::unique_ptr<juce::Drawable> create (Icon icon);
}
