#include "views/LevelMeter.h"

#include <cmath>

namespace vardel
{
LevelMeter::LevelMeter (const std::atomic<float>* source)
    : levelSource (source)
{
    setInterceptsMouseClicks (false, false);
}

float LevelMeter::getFillProportion (float level) const
{
    // Zero has no logarithm, so it counts as -100 dB. With the default range, a level of 0.1 is
    // -20 dB and fills 0.8.
    const float db = level <= 0.0f ? -100.0f : juce::jmax (20.0f * std::log10 (level), -100.0f);
    return (juce::jlimit (minDb, maxDb, db) - minDb) / (maxDb - minDb);
}

float LevelMeter::currentLevel() const noexcept
{
    return levelSource != nullptr ? levelSource->load (std::memory_order_relaxed) : 0.0f;
}

int LevelMeter::filledPixels (float level) const
{
    const float f = getFillProportion (level);
    return f <= 0.0f ? 0 : (int) std::ceil (f * (float) getHeight());
}

void LevelMeter::refresh()
{
    // Silence, or a level that holds, leaves the bar as it is drawn.
    const auto pixels = filledPixels (currentLevel());
    if (pixels == refreshedPixels)
        return;

    refreshedPixels = pixels;
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const float f = getFillProportion (currentLevel());
    const auto h = (float) getHeight();

    if (f <= 0.0f)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (0.0f, (1.0f - f) * h, (float) getWidth(), f * h, 3.0f);
}
}
