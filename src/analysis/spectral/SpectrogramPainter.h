#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vardel
{
    /** Paints frames side by side, spread evenly over the image's width. Row y (from 1; row 0
        is left alone) shows value trunc((1 - (y / height)^rowExponent) * span) of the frame,
        clamped to the frame's last value, as hue and brightness v = value / max(frame's
        largest, 1e-5), fully opaque; v outside 0..1 (or NaN) is clamped (NaN to 0). Low
        indices lie at the bottom. A span of 0 or less stands for each frame's own size.
        An image without pixels, one row high, no frames, or frames without values paint
        nothing (their columns keep what they had). */
    void paintSpectrogram (juce::Image& image, const std::vector<std::vector<float>>& frames,
                           float rowExponent, int span);
}
