#pragma once

namespace vardel::editor_design
{
    /** The editor's size at scale 1, its top bar included: the processor's default editor size,
        the views' and the editor's layouts and the program window's fallback. */
    inline constexpr int width = 1144, height = 662;
    /** The top bar's height at scale 1. */
    inline constexpr int topBarHeight = 48;
}
