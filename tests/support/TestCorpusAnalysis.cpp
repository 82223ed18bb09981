/*
 * Simulates a corpus analysis that a test steers through a Control shared with the installed
 * object. A run counts itself, walks through five stages while obeying the switches, and at the
 * end publishes its points to the engine.
 */
#include "support/TestCorpusAnalysis.h"

#include <stdexcept>

namespace vardel::test
{
TestCorpusAnalysis::TestCorpusAnalysis (std::shared_ptr<Control> c)
    : control (std::move (c))
{
}

std::shared_ptr<TestCorpusAnalysis::Control> TestCorpusAnalysis::install (VardelAudioBufferDSP& engine)
{
    auto control = std::make_shared<Control>();
    engine.setCorpusAnalysis (std::make_unique<TestCorpusAnalysis> (control));
    return control;
}

void TestCorpusAnalysis::analyse (VardelAudioBufferDSP& engine)
{
    const int run = ++control->runs;
    // Run 1 uses slot 0 and run 16 slot 15; later runs overwrite slot 15, so run 20 is timed there
    // too.
    const auto slot = (size_t) juce::jmin (run, (int) control->startMs.size()) - 1;
    control->startMs[slot] = juce::Time::getMillisecondCounterHiRes();
    // Notes the end time on every way out, including an early return and the exception, whereas
    // completed counts only runs that published.
    const juce::ScopeGuard ended { [this, slot] { control->endMs[slot] = juce::Time::getMillisecondCounterHiRes(); } };

    const char* stages[] = { "Segment", "Feature Extraction", "Normalise Features", "Build KNN Index", "Sort By Z" };
    engine.progress.begin (5);

    juce::Random random (run);
    auto next = std::make_unique<AnalysisResults>();
    auto index = std::make_shared<PointCloudIndex>();

    for (int stage = 1; stage <= 5; ++stage)
    {
        if (engine.threadShouldExit())
            return;

        engine.progress.nextStage (stages[stage - 1]);

        if (control->holdAtStage == stage)
        {
            // The test waits on held, changes what it wants, then signals release. This wait has
            // no timeout and does not look at the exit request, so a held run goes on only after
            // that signal.
            control->held.signal();
            control->release.wait (-1);
        }

        while (control->runUntilExit && ! engine.threadShouldExit())
            juce::Thread::sleep (1);

        if (control->throwAtStage == stage)
            throw std::length_error ("vector");

        if (stage == 4)
        {
            for (int i = 0; i < control->numPoints; ++i)
            {
                SegmentRecord record;
                record.start = i * 100;
                record.length = 100.0f;
                record.features = { random.nextFloat(), random.nextFloat(), random.nextFloat(), 0.0f };
                next->segmentList.push_back (record);
                index->addPoint (record.features[0], record.features[1], 0.0f);
            }

            // The index is built once all points are in, and the points share their first two
            // features with the segment records in the same order.
            index->build();
        }
    }

    if (engine.threadShouldExit())
        return;

    // Both lists are copied from segmentList while next is still owned here; the publish call
    // gives it away.
    next->lookupList = next->segmentList;
    next->displayList = next->segmentList;
    next->pointIndex = std::move (index);
    engine.publishCorpusResults (std::move (next));
    ++control->completed;
}

// Call this on the message thread. The condition is tested before the clock, so a timeout of 0
// still tests it once.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}
}
