#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vardel
{
    /** A vertical bar showing a linear level in decibels, from minDb (empty) to maxDb (full).
        The audio side writes the level; the meter only reads it, and its owner starts the
        timer that repaints it. */
    class LevelMeter : public juce::Component,
                       public juce::Timer
    {
    public:
        explicit LevelMeter (const std::atomic<float>* levelSource = nullptr);
        ~LevelMeter() override;

        void paint (juce::Graphics&) override;
        void timerCallback() override { repaint(); }

        /** The filled share of the height for a linear level. */
        float getFillProportion (float level) const;

        const std::atomic<float>* levelSource = nullptr;
        float minDb = -100.0f;
        float maxDb = 0.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };
}
