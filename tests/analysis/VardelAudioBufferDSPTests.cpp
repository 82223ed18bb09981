#include "analysis/VardelAudioBufferDSP.h"
#include "core/MessageThreadNotifier.h"
#include "support/TestCorpusAnalysis.h"
#include "core/Profiler.h"

#include <gtest/gtest.h>

#include <thread>

using vardel::VardelAudioBufferDSP;
using vardel::test::pumpMessagesUntil;
using vardel::test::TestCorpusAnalysis;

namespace
{
// Switches the profiler on for the life of one test. The tests compare counters with absolute
// values such as 1u, so each one needs a measurement of its own.
struct ProfilerOn
{
    ProfilerOn() { Profiler::setEnabled (true); Profiler::getInstance().startMeasurement(); }
    ~ProfilerOn() { Profiler::setEnabled (false); }
};

juce::uint64 counter (const char* name)
{
    return Profiler::getInstance().getCounter (name);
}

class AnalysisEngineTest : public ::testing::Test
{
protected:
    AnalysisEngineTest()
    {
        // Kind 2 is the one for which a run here builds a point index. With kind 0 the installed
        // analysis is not entered and the published lists are empty.
        engine.analysisKind = 2;
        control = TestCorpusAnalysis::install (engine);
    }

    // Idle means that both the thread and the retry timer have stopped. Checking the thread alone
    // would return too early, in the gap between a cancelled run and the retry that is still
    // pending.
    bool waitForIdle (int timeoutMs = 3000)
    {
        return pumpMessagesUntil ([this] { return ! engine.isThreadRunning() && ! engine.isTimerRunning(); }, timeoutMs);
    }

    // Members are destroyed in reverse order, so the profiler stays enabled until the engine has
    // been torn down.
    ProfilerOn profiler;
    VardelAudioBufferDSP engine;
    std::shared_ptr<TestCorpusAnalysis::Control> control;
};
}

TEST_F (AnalysisEngineTest, DefaultsBeforeAnyRun)
{
    // A separate engine is used because the fixture's own has already had its kind and analysis
    // changed.
    VardelAudioBufferDSP fresh;
    EXPECT_EQ (fresh.getNumChannels(), 0);
    EXPECT_EQ (fresh.getNumSamples(), 0);
    EXPECT_EQ (fresh.interpolationMode, 3);
    EXPECT_EQ (fresh.engineSampleRate.load(), 48000.0f);
    EXPECT_EQ (fresh.retryIntervalMs, 250);
    EXPECT_EQ (fresh.cycleSettings[0].load(), 0.5f);
    EXPECT_EQ (fresh.cycleSettings[2].load(), 1.0f);
    EXPECT_EQ (fresh.progress.getStageText(), "---");
    EXPECT_EQ (fresh.progress.total.load(), 0.0f);
    EXPECT_FALSE (fresh.analysisComplete.load());
    EXPECT_EQ (fresh.getThreadName(), "Analysis Thread");

    // Even before a run there is a results object to read, so callers see empty lists and a null
    // index instead of a null result.
    const auto results = fresh.acquireResults();
    ASSERT_TRUE (results);
    EXPECT_TRUE (results->segmentList.empty());
    EXPECT_EQ (results->pointIndex, nullptr);
}

TEST_F (AnalysisEngineTest, RequestWhileIdleRunsAtOnceAndPublishes)
{
    engine.timerCallback();
    // The run may already have ended when this line is reached, so a counted run is accepted in
    // place of a live thread.
    EXPECT_TRUE (engine.isThreadRunning() || control->runs == 1);
    ASSERT_TRUE (waitForIdle());

    EXPECT_EQ (counter ("analysis.requests"), 1u);
    EXPECT_EQ (counter ("analysis.threadStarts"), 1u);
    EXPECT_EQ (counter ("analysis.retriesScheduled"), 0u);
    EXPECT_EQ (counter ("analysis.inflight"), 0u);

    EXPECT_TRUE (engine.analysisComplete.load());
    EXPECT_TRUE (engine.displayDirty.load());
    EXPECT_EQ (engine.progress.getStageText(), "Analysis Complete");
    EXPECT_EQ (engine.progress.total.load(), 1.0f);
    EXPECT_EQ (engine.progress.previousTotal.load(), 1.0f);
    EXPECT_FALSE (engine.progress.running.load());

    const auto results = engine.acquireResults();
    ASSERT_NE (results->pointIndex, nullptr);
    EXPECT_EQ (results->segmentList.size(), 64u);
    EXPECT_EQ (results->pointIndex->getNumIndexedPoints(), 64u);

    bool sawRunScope = false;
    for (auto& record : Profiler::getInstance().getRecords())
        sawRunScope = sawRunScope || record.path == "analysis.run";
    EXPECT_TRUE (sawRunScope);
}

TEST_F (AnalysisEngineTest, RequestsDuringARunGiveExactlyOneMoreRunWithinTheRetryInterval)
{
    // The run stops at its second stage and signals held, which makes the overlap with later
    // requests certain instead of a matter of timing.
    control->holdAtStage = 2;
    engine.timerCallback();
    ASSERT_TRUE (control->held.wait (3000));
    EXPECT_EQ (counter ("analysis.inflight"), 1u);

    for (int i = 0; i < 3; ++i)
        engine.timerCallback();

    // The first of the three requests starts the timer and the other two find it running, so only
    // one retry is counted.
    EXPECT_TRUE (engine.isTimerRunning());
    EXPECT_EQ (counter ("analysis.retriesScheduled"), 1u);
    EXPECT_EQ (counter ("analysis.threadStarts"), 1u);

    // The retry ticks while the run is held ask again and wait.
    pumpMessagesUntil ([] { return false; }, 600);
    EXPECT_EQ (control->runs.load(), 1);
    EXPECT_EQ (counter ("analysis.retriesScheduled"), 1u);
    // Four requests were made by hand, and 600 ms leaves room for two ticks of the 250 ms timer: 4
    // + 2 = 6. It is a lower bound because the number of ticks depends on timing.
    EXPECT_GE (counter ("analysis.requests"), 6u);

    // The hold must be cleared before the release, or the second run would stop at the same stage.
    control->holdAtStage = 0;
    control->release.signal();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return control->runs == 2; }, 3000));
    // Measured from the end of the cancelled run to the start of the next. One interval plus 150
    // ms of slack gives a limit of 400 ms.
    const double gap = control->startMs[1] - control->endMs[0];
    EXPECT_GE (gap, 0.0);
    EXPECT_LT (gap, engine.retryIntervalMs + 150.0) << "started by the first tick after the run ended";

    ASSERT_TRUE (waitForIdle());
    // Waits for more than two further intervals, so that an unwanted third run would have time to
    // show up.
    pumpMessagesUntil ([] { return false; }, 600);
    EXPECT_EQ (control->runs.load(), 2);
    EXPECT_EQ (control->completed.load(), 1) << "the cancelled run published nothing";
    EXPECT_FALSE (engine.isTimerRunning());
    EXPECT_EQ (counter ("analysis.threadStarts"), 2u);
    EXPECT_EQ (counter ("analysis.retriesScheduled"), 1u);
    EXPECT_EQ (counter ("analysis.inflight"), 0u);
    EXPECT_TRUE (engine.analysisComplete.load());
}

TEST_F (AnalysisEngineTest, CancelledRunLeavesItsProgressAndKeepsTheResults)
{
    engine.timerCallback();
    ASSERT_TRUE (waitForIdle());
    const auto first = engine.acquireResults()->pointIndex;

    control->holdAtStage = 2;
    engine.timerCallback();
    ASSERT_TRUE (control->held.wait (3000));
    EXPECT_FALSE (engine.analysisComplete.load());
    EXPECT_EQ (engine.progress.getStageText(), "Feature Extraction");

    // This request is what cancels the held run. Without it the run would go on after the release
    // and publish.
    engine.timerCallback();
    control->holdAtStage = 0;
    control->release.signal();
    // Runs are counted at their start, so this matches only the window after the second run has
    // ended and before the retry raises the count to 3.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return control->runs == 2 && ! engine.isThreadRunning(); }, 3000));

    // Between the cancelled run and the retry: not complete, still running, results kept.
    EXPECT_FALSE (engine.analysisComplete.load());
    EXPECT_TRUE (engine.progress.running.load());
    EXPECT_EQ (engine.acquireResults()->pointIndex, first);

    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (engine.analysisComplete.load());
}

TEST_F (AnalysisEngineTest, RunThatThrowsEndsCleanlyAndTheNextRequestRunsAgain)
{
    engine.timerCallback();
    ASSERT_TRUE (waitForIdle());
    const auto published = engine.acquireResults();

    control->throwAtStage = 3;
    engine.timerCallback();
    ASSERT_TRUE (waitForIdle());

    EXPECT_EQ (control->runs.load(), 2);
    // The first run had set this flag, so false shows that starting a run clears it and that a
    // throwing run does not set it again.
    EXPECT_FALSE (engine.analysisComplete.load());
    EXPECT_EQ (counter ("analysis.inflight"), 0u);
    EXPECT_EQ (engine.acquireResults().get(), published.get()) << "a failed run publishes nothing";

    control->throwAtStage = 0;
    engine.timerCallback();
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (counter ("analysis.threadStarts"), 3u);
    EXPECT_EQ (counter ("analysis.inflight"), 0u);
    EXPECT_TRUE (engine.analysisComplete.load());
}

TEST_F (AnalysisEngineTest, RunOfAnotherKindPublishesAClearedSetWithoutIndex)
{
    engine.timerCallback();
    ASSERT_TRUE (waitForIdle());
    ASSERT_NE (engine.acquireResults()->pointIndex, nullptr);
    EXPECT_TRUE (engine.acquireResults()->complete);

    engine.analysisKind = 0;
    engine.timerCallback();
    ASSERT_TRUE (waitForIdle());

    const auto results = engine.acquireResults();
    EXPECT_FALSE (engine.analysisComplete.load());
    EXPECT_TRUE (results->lookupList.empty());
    EXPECT_TRUE (results->segmentList.empty());
    EXPECT_TRUE (results->displayList.empty());
    EXPECT_EQ (results->pointIndex, nullptr) << "no index left over for lists it no longer describes";
    EXPECT_FALSE (results->complete);
    // Still 1 after the second request: a run of kind 0 clears the results without entering the
    // installed analysis.
    EXPECT_EQ (control->runs.load(), 1);
}

TEST_F (AnalysisEngineTest, RequestsFromOtherThreadsAreMadeOnTheMessageThread)
{
    std::thread audio ([this] { engine.timerCallback(); });
    // Joining does not pump messages, so the request has been posted but not handled. That is why
    // the counters below are still zero.
    audio.join();

    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_EQ (control->runs.load(), 0);
    EXPECT_EQ (counter ("analysis.requests"), 0u);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return control->completed == 1; }, 3000));
    EXPECT_EQ (counter ("analysis.requests"), 1u);
    EXPECT_EQ (counter ("analysis.threadStarts"), 1u);
}

TEST_F (AnalysisEngineTest, FlaggedRequestsAndHeldResultsAreTakenUpAtTheNotifiersTick)
{
    // With a display's frames serving the notifiers, no timer of the engine's own waits for them.
    vardel::MessageThreadNotifier::FrameDrive frames;
    frames.frame();
    EXPECT_FALSE (vardel::MessageThreadNotifier::isPollTimerRunning());

    auto held = engine.acquireResults();
    std::thread audio ([this] { engine.timerCallback(); });
    audio.join();
    EXPECT_EQ (counter ("analysis.requests"), 0u);

    frames.frame();
    EXPECT_EQ (counter ("analysis.requests"), 1u);
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (control->completed.load(), 1);

    // The results replaced under the reader wait for it, then go at the next tick.
    EXPECT_EQ (engine.getNumRetiredResults(), 1u);
    frames.frame();
    EXPECT_EQ (engine.getNumRetiredResults(), 1u);
    held.release();
    frames.frame();
    EXPECT_EQ (engine.getNumRetiredResults(), 0u);
}

TEST (VardelAudioBufferDSP, DisplayValuesComeInTheirOrder)
{
    VardelAudioBufferDSP engine;
    // Each field is given its expected slot number as its value: coefficients 0 to 7, tracking 8,
    // the three selections 9 to 11, the colours 12 to 14. A swapped pair therefore shows up as a
    // wrong number.
    for (int i = 0; i < 8; ++i)
        engine.coefficients[(size_t) i] = (float) i;
    engine.tracking = 8.0f;
    engine.selectX = 9.0f;
    engine.selectY = 10.0f;
    engine.selectZ = 11.0f;
    for (int i = 0; i < 3; ++i)
        engine.colourValues[(size_t) i] = 12.0f + (float) i;

    const auto values = engine.getDisplayValues();
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i], (float) i);
}

TEST (AnalysisProgress, FiveStagesEndAtExactlyOne)
{
    vardel::AnalysisProgress progress;
    progress.begin (5);
    EXPECT_EQ (progress.getStageText(), "");
    EXPECT_TRUE (progress.running.load());

    for (auto* stage : { "Segment", "Feature Extraction", "Normalise Features", "Build KNN Index", "Sort By Z" })
        progress.nextStage (stage);

    EXPECT_EQ (progress.getStageText(), "Sort By Z");
    // Compared exactly, since five steps of one fifth have to land on 1 without a rounding
    // remainder. The previous total is the value before the last step, 4 / 5 = 0.8.
    EXPECT_EQ (progress.total.load(), 1.0f);
    EXPECT_EQ (progress.previousTotal.load(), 0.8f);
    EXPECT_EQ (progress.stageCount.load(), 5);
}
