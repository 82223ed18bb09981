#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel::platform
{
    /** A closed hand for dragging a view. JUCE's X11 DraggingHandCursor decodes its picture with
        its GIF reader, which reads before the start of its buffer; this one is drawn instead. */
    juce::MouseCursor draggingHandCursor();
}
