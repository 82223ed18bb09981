#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vardel
{
    /** Progress of the running analysis, written by the analysis thread and read by the
        panels and the oscillators. */
    class AnalysisProgress
    {
    public:
        std::atomic<int> stageCount { 0 };
        /** Between the start of an analysis and its completion. */
        std::atomic<bool> running { false };
        std::atomic<float> previousTotal { 0.0f };
        std::atomic<float> step { 0.0f };
        std::atomic<float> total { 0.0f };

        /** Starts an analysis of the given number of stages: empty text, totals 0, running. */
        void begin (int numStages);
        /** Begins the next stage: the text, previousTotal = total, total += step, running. */
        void nextStage (const juce::String& text);
        /** "Analysis Complete", previousTotal 1, not running. */
        void complete();

        juce::String getStageText() const;
        void setStageText (const juce::String& text);

    private:
        // Guards the text only: a juce::String cannot be exchanged atomically.
        mutable juce::SpinLock textLock;
        juce::String stageText { "---" };
    };
}
