#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vardel::test
{
    /** Where the top bar's items lie at three window widths (height 662). */
    struct TopBarRow
    {
        int width;
        juce::Rectangle<int> page, perform, master;
    };

    inline const TopBarRow topBarRows[] = {
        { 1144, { 434, 4, 275, 40 }, { 772, 6, 36, 36 }, { 1012, 18, 114, 12 } },
        { 2000, { 862, 4, 275, 40 }, { 1628, 6, 36, 36 }, { 1868, 18, 114, 12 } },
        { 900, { 341, 4, 216, 40 }, { 607, 6, 28, 36 }, { 796, 18, 90, 12 } },
    };
}
