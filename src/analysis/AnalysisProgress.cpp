/*
 * Tracks an analysis through begin, one nextStage per stage, then complete. The numbers are
 * separate atomics stored one after another, so a reader can briefly see values from two stages
 * mixed.
 */
#include "analysis/AnalysisProgress.h"

namespace vardel
{
void AnalysisProgress::begin (int numStages)
{
    stageCount.store (numStages);
    // Five stages give steps of 0.2; a count of zero gives 0 and avoids the division.
    step.store (numStages > 0 ? 1.0f / (float) numStages : 0.0f);
    setStageText ({});
    previousTotal.store (0.0f);
    total.store (0.0f);
    running.store (true);
}

void AnalysisProgress::complete()
{
    setStageText ("Analysis Complete");
    previousTotal.store (1.0f);
    running.store (false);
}

void AnalysisProgress::nextStage (const juce::String& text)
{
    setStageText (text);
    const float current = total.load();
    previousTotal.store (current);
    total.store (current + step.load());
    running.store (true);
}

juce::String AnalysisProgress::getStageText() const
{
    const juce::SpinLock::ScopedLockType guard (textLock);
    return stageText;
}

void AnalysisProgress::setStageText (const juce::String& text)
{
    juce::String previous;
    {
        const juce::SpinLock::ScopedLockType guard (textLock);
        previous = std::exchange (stageText, text);
    }
    // The previous text is released here, outside the lock.
}
}
