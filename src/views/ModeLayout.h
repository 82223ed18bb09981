#pragma once

#include "app/EditorDesignSize.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace vardel::modelayout
{
    /** The views' design size and its top bar. */
    constexpr int designWidth = editor_design::width, designHeight = editor_design::height,
                  topBarHeight = editor_design::topBarHeight;
    /** The narrowest perform layout. */
    constexpr int performDesignWidth = 679;

    /** Scale s and the design-unit size W x H of a view of w x h; s = min(heightSpan / 662,
        w / widthDesign, 1). fallbackHeight when the scale is not positive. */
    struct Scaled
    {
        float s = 1.0f;
        int W = designWidth, H = designHeight;
    };

    inline Scaled scaleFor (float heightSpan, int w, int widthDesign, int h, int fallbackHeight)
    {
        const auto s = juce::jmin (heightSpan / (float) designHeight, (float) w / (float) widthDesign, 1.0f);

        if (s <= 0.0f)
            return { 1.0f, designWidth, fallbackHeight };

        return { s, (int) std::lround ((float) w / s), (int) std::lround ((float) h / s) };
    }

    /** The edit column's width from the wanted width. */
    inline int editColumnWidth (int wanted, int W)
    {
        return wanted < 370 ? 370 : juce::jmin (juce::jmax (370, W - 774), wanted);
    }

    /** Where the play surface starts in perform mode. */
    inline int performLeft (bool browserHidden, int browserWidth, int W)
    {
        if (browserHidden)
            return 20;

        const auto b = browserWidth < 380 ? 380 : juce::jmin (juce::jmax (380, W - 730), browserWidth);
        return b + 71;
    }
}
