/*
 * Maps a list of value frames onto image columns, picking for every column the frame at the same
 * relative position. Each frame is scaled by its own largest value, so brightness compares rows
 * within a column but not between columns. The row curve spends most of the height on low indices.
 */
#include "analysis/spectral/SpectrogramPainter.h"

#include <cmath>

namespace vardel
{
namespace
{
    float largestValue (const std::vector<float>& frame)
    {
        float largest = 0.0f;
        // Without this flag an all-negative frame would report 0 instead of its negative maximum.
        // A frame of nothing but NaN still gives 0.
        bool first = true;

        for (const float value : frame)
        {
            if (std::isnan (value))
                continue;

            if (first || value > largest)
                largest = value;

            first = false;
        }

        return largest;
    }

    float brightnessOf (float value, float largest)
    {
        const float v = value / std::max (largest, 0.00001f);
        return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
    }
}

void paintSpectrogram (juce::Image& image, const std::vector<std::vector<float>>& frames, float rowExponent, int span)
{
    const int width = image.getWidth();
    const int height = image.getHeight();

    if (! image.isValid() || width <= 0 || height <= 1 || frames.empty())
        return;

    const float step = (float) frames.size() / (float) width;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int x = 0; x < width; ++x)
    {
        // With 3 frames on 10 columns step is 0.3, so x = 9 takes frame 2; the min catches float
        // rounding at the right edge.
        const auto c = std::min ((size_t) (step * (float) x), frames.size() - 1);
        const auto& frame = frames[c];

        if (frame.empty())
            continue;

        const int last = (int) frame.size() - 1;
        const float rows = (float) (span > 0 ? span : (int) frame.size());
        const float largest = largestValue (frame);

        for (int y = 1; y < height; ++y)
        {
            // Starting at y = 1 keeps 0 out of the logarithm. Halfway down, with exponent 0.1 and
            // span 1024, position is 1 - 0.5^0.1 = 0.067 and the index 68.
            const float position = 1.0f - std::exp (rowExponent * std::log ((float) y / (float) height));
            const int index = juce::jlimit (0, last, (int) (position * rows));
            const float v = brightnessOf (frame[(size_t) index], largest);
            pixels.setPixelColour (x, y, juce::Colour (v, 1.0f, v, (juce::uint8) 255));
        }
    }
}
}
