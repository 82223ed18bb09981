/*
 * Computes the editor's geometry from window sizes as plain functions that keep no state. A scale
 * function turns the window into a factor of at most 1 and an unscaled size; the column functions
 * limit stored widths in those unscaled units, and the results are scaled back to window pixels.
 * Drags follow the same path: a start function captures the base width, then each step derives the
 * new width from the total distance moved.
 */
#include "editor/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace vardel::editor_layout
{
// 2.5 gives 2 and 3.5 gives 4. It holds below zero too: -2.5 has floor -3, which is odd, so the
// result is -2.
int roundEven (double value) noexcept
{
    const auto lower = std::floor (value);
    const auto fraction = value - lower;

    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (lower, 2.0) != 0.0))
        return (int) lower + 1;

    return (int) lower;
}

namespace
{
    double divisor (float s) noexcept { return s > 0.0f ? (double) s : 1.0; }
    int scaled (int value, float s) noexcept { return roundEven (value * (double) s); }
}

EditorScale computeEditorScale (int width, int height) noexcept
{
    // A 600 x 331 window gives min (0.5, 0.88, 1) = 0.5 and an unscaled size of 1200 x 662.
    const auto s = std::min ({ (float) height / (float) designHeight, (float) width / 679.0f, 1.0f });

    if (! (s > 0.0f))
        return {};

    return { s, roundEven (width / (double) s), roundEven (height / (double) s) };
}

EditorScale computeEditorScaleWithTopBar (int width, int height) noexcept
{
    const auto s = std::min ({ (float) height / (float) designHeight, (float) width / (float) designWidth, 1.0f });

    if (! (s > 0.0f))
        return {};

    // The bar's height is taken off before dividing and added back after: 572 x 331 has scale 0.5
    // and unscaled height 283 / 0.5 + 48 = 614.
    return { s, roundEven (width / (double) s), roundEven ((height - topBarHeight) / (double) s) + topBarHeight };
}

TopBarScale computeTopBarScale (int width) noexcept
{
    const auto t = std::min ((float) width / (float) designWidth, 1.0f);

    // Unlike the editor scales, t is not reset to 1 here: a width of 0 keeps t at 0, which
    // collapses the scaled x and width to 0.
    if (! (t > 0.0f))
        return { t, designWidth };

    return { t, roundEven (width / (double) t) };
}

juce::Rectangle<int> leftAnchored (juce::Rectangle<int> design, TopBarScale bar) noexcept
{
    return { scaled (design.getX(), bar.t), design.getY(), scaled (design.getWidth(), bar.t), design.getHeight() };
}

juce::Rectangle<int> rightAnchored (juce::Rectangle<int> design, TopBarScale bar) noexcept
{
    // At width 1400, t is 1 and the perform button moves from 772 to 772 + 1400 - 1144 = 1028,
    // keeping its distance from the right edge.
    return { scaled (design.getX() + bar.unscaledWidth - designWidth, bar.t), design.getY(),
             scaled (design.getWidth(), bar.t), design.getHeight() };
}

juce::Rectangle<int> currentPresetPage (const EditorLayoutMetrics& metrics, TopBarScale bar) noexcept
{
    const auto u = bar.unscaledWidth;
    const auto left = metrics.margin + std::max (metrics.presetNameBounds.getRight(), metrics.presetMenuBounds.getRight());
    const auto right = metrics.performModeButtonBounds.getX() - metrics.margin + u - designWidth;
    const auto width = std::min (std::max (right - left, 0), metrics.currentPresetPageBounds.getWidth());
    // With the default metrics at 1144, left is 383, right 757 and width 275, so the centred x is
    // 434. The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    const auto x = std::clamp ((u - width) / 2, left, std::max (left, right - width));

    return { scaled (x, bar.t), metrics.currentPresetPageBounds.getY(), scaled (width, bar.t),
             metrics.currentPresetPageBounds.getHeight() };
}

int browserColumnWidth (int storedWidth, int unscaledWidth, bool soundsTabActive) noexcept
{
    // The sounds tab ignores the stored width and fills the window but for 20 on either side.
    if (soundsTabActive)
        return unscaledWidth - 40;

    if (storedWidth < minimumBrowserWidth)
        return minimumBrowserWidth;

    // 730 is kept for the rest of the window: at 1144 a stored 500 is cut to 414. The minimum wins
    // when the window is too narrow for both.
    return std::min (storedWidth, std::max (unscaledWidth - 730, minimumBrowserWidth));
}

int editColumnWidth (int storedWidth, int unscaledWidth) noexcept
{
    if (storedWidth < minimumEditWidth)
        return minimumEditWidth;

    return std::min (storedWidth, std::max (unscaledWidth - 774, minimumEditWidth));
}

int readStoredBrowserWidth (int stored) noexcept { return std::max (stored, minimumBrowserWidth); }
int readStoredEditWidth (int stored) noexcept { return std::max (stored, minimumEditWidth); }

BrowserColumn layoutBrowserColumn (int width, int height, int storedWidth, bool soundsTabActive,
                                   bool pageShown, bool columnHidden) noexcept
{
    const auto scale = computeEditorScale (width, height);
    const auto s = (double) scale.s;
    const auto w = browserColumnWidth (storedWidth, scale.width, soundsTabActive);
    const auto y = roundEven (85 * s);
    const auto h = roundEven ((scale.height - 125) * s);

    BrowserColumn column;
    // A page that is not shown is parked far to the left and keeps its size.
    column.page = { pageShown ? roundEven (20 * s) : -5000, y, roundEven (w * s), h };

    if (columnHidden)
        column.handle = { 0, y, std::max (roundEven (20 * s), 0), h };
    else
        column.handle = { roundEven (20 * s) + roundEven (w * s), y, std::max (roundEven (16 * s), 0), h };

    return column;
}

juce::Rectangle<int> editColumnHandle (int width, int height, int storedWidth) noexcept
{
    const auto scale = computeEditorScaleWithTopBar (width, height);
    const auto c = editColumnWidth (storedWidth, scale.width);
    const auto s = scale.s;
    // At 1144 x 662 with a column of 370 this is x 772, width 6 and height 360. The top stays at
    // 48 at each scale because the bar is not scaled.
    const juce::Rectangle<float> design ((float) (scale.width - c - 2), 48.0f, 6.0f, (float) (scale.height - 302));

    return juce::Rectangle<float> (design.getX() * s, 48.0f + (design.getY() - 48.0f) * s,
                                   design.getWidth() * s, design.getHeight() * s)
        .getSmallestIntegerContainer();
}

int widenedWidthForBrowser (int width, int height, int storedWidth, int maximumWidth) noexcept
{
    const auto s = computeEditorScale (width, height).s;
    // A stored 414 asks for 1144 unscaled. The outer max below means a window already wider than
    // the limit keeps its width.
    const auto design = storedWidth < minimumBrowserWidth + 1 ? browserRoomWidth : storedWidth + 730;
    const auto wanted = (int) std::ceil (design * (double) s);

    return std::max (width, std::min (wanted, maximumWidth));
}

BrowserDrag startBrowserDrag (int width, int height, bool hidden, int storedWidth) noexcept
{
    const auto scale = computeEditorScale (width, height);
    const auto largest = std::max (scale.width - 730, minimumBrowserWidth);

    // A hidden column starts from 0, so the distance dragged is itself the width.
    return { hidden, storedWidth, hidden ? 0 : std::clamp (storedWidth, minimumBrowserWidth, largest) };
}

BrowserDragStep browserDragStep (const BrowserDrag& drag, int width, int height, bool hidden,
                                 int currentWidth, int distance) noexcept
{
    using Action = BrowserDragStep::Action;

    const auto scale = computeEditorScale (width, height);
    const auto c = drag.baseWidth + roundEven (distance / divisor (scale.s));
    const auto largest = std::max (scale.width - 730, minimumBrowserWidth);
    const auto candidate = c <= minimumBrowserWidth - 1 ? minimumBrowserWidth : std::min (c, largest);

    if (! hidden)
    {
        // From 300 to 379 the column rests at the minimum, and below 300 it collapses. A drag from
        // 500 passes through 380 first, so the collapse hands back 500 rather than the shrunken
        // width.
        if (c < 300)
            return { Action::collapse, ! drag.hiddenAtStart ? drag.widthAtStart : currentWidth };

        return candidate != currentWidth ? BrowserDragStep { Action::resize, candidate }
                                         : BrowserDragStep { Action::none, currentWidth };
    }

    // Reopening needs 380 while collapsing needs less than 300; the gap stops the column from
    // flickering around one position.
    if (c > minimumBrowserWidth - 1)
        return { Action::expand, candidate };

    return { Action::none, currentWidth };
}

int startEditDrag (int width, int height, int editWidth) noexcept
{
    const auto scale = computeEditorScaleWithTopBar (width, height);

    if (editWidth < minimumEditWidth)
        return minimumEditWidth;

    return std::min (std::max (scale.width - 774, minimumEditWidth), editWidth);
}

int editDragStep (int baseWidth, int width, int height, int distance) noexcept
{
    const auto scale = computeEditorScaleWithTopBar (width, height);
    // The handle is on the column's left side, so moving right narrows it: from 500, 40 pixels at
    // scale 0.5 give 420.
    const auto c = baseWidth - roundEven (distance / divisor (scale.s));

    if (c < minimumEditWidth)
        return minimumEditWidth;

    return std::min (c, std::max (scale.width - 774, minimumEditWidth));
}
}
