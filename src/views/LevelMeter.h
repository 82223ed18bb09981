#pragma once

#include "ui/widgets/DisplayTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vardel
{
    /** A vertical bar showing a linear level in decibels, from minDb (empty) to maxDb (full).
        The audio side writes the level; the meter only reads it, every refreshIntervalMs of
        its window's frames, and repaints only when the bar would be drawn to another height. */
    class LevelMeter : public juce::Component
    {
    public:
        static constexpr int refreshIntervalMs = 33;

        explicit LevelMeter (const std::atomic<float>* levelSource = nullptr);

        void paint (juce::Graphics&) override;

        /** Reads the source and repaints when the filled height, in pixels, has changed since
            the last refresh that repainted. */
        void refresh();

        /** The filled share of the height for a linear level. */
        float getFillProportion (float level) const;

        const std::atomic<float>* levelSource = nullptr;
        float minDb = -100.0f;
        float maxDb = 0.0f;

    private:
        float currentLevel() const noexcept;
        int filledPixels (float level) const;

        int refreshedPixels = -1;
        DisplayTicker ticker { *this, refreshIntervalMs, [this] { refresh(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };
}
