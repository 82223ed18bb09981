// Run under ThreadSanitizer too (scripts/test.sh builds these in build/tsan).

#include "analysis/SampleEngine.h"
#include "core/ResourceLock.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

#include <thread>

using vardel::SampleEngine;
using vardel::test::pumpMessagesUntil;
using vardel::test::TestCorpusAnalysis;

// Rebuilds and clears the results again and again while another thread queries them, and checks
// that each published set agrees with itself. The reader takes one snapshot per pass and does not
// go back to the engine within it, since a second fetch could belong to another run.
TEST (AnalysisConcurrency, ReaderQueriesWhileRequestsRebuildTheResults)
{
    SampleEngine engine;
    engine.analysisKind = 2;
    auto control = TestCorpusAnalysis::install (engine);
    control->numPoints = 300;

    std::atomic<bool> stop { false };
    std::atomic<int> queries { 0 }, mismatches { 0 };

    std::thread reader ([&] {
        vardel::PointCloudIndex::QueryBuffer nearest (50);
        juce::Random random (5);

        while (! stop)
        {
            // One read of the published set: its own completeness, lists and index.
            const auto results = engine.acquireResults();
            if (! results || ! results->complete)
                continue;

            if (results->pointIndex == nullptr)
            {
                ++mismatches;
                continue;
            }

            const auto& list = results->segmentList;
            const auto found = results->pointIndex->findKNearest (random.nextFloat(), random.nextFloat(), 0.0f, 50, nearest);
            for (size_t i = 0; i < found; ++i)
            {
                // Entry i of the list is point i of the index it came with.
                if (nearest[i] >= list.size()
                    || list[nearest[i]].features[0] != results->pointIndex->points[nearest[i]][0])
                    ++mismatches;
            }

            if (! results->displayList.empty() && results->displayList.size() != list.size())
                ++mismatches;
            ++queries;
        }
    });

    for (int request = 0; request < 200; ++request)
    {
        // Every third run is of a kind without an analysis, which clears the results.
        engine.analysisKind = request % 3 == 2 ? 0 : 2;
        engine.timerCallback();
        // Pumping for 20 ms at every tenth request and 1 ms otherwise gives some runs more time
        // than others before the next request arrives, so requests meet runs at different stages.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (request % 10 == 0 ? 20 : 1);
    }

    // One more run of kind 2, left undisturbed, so that the reader can find a complete set even if
    // the loop above gave it none.
    engine.analysisKind = 2;
    engine.timerCallback();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! engine.isThreadRunning() && ! engine.isTimerRunning(); }, 10000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return queries > 0; }, 2000));
    stop = true;
    reader.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (control->completed.load(), 0);
    EXPECT_TRUE (engine.analysisComplete.load());
}

// Calls timerCallback() from a second thread while the test's own thread pumps messages, so that
// requests overlap with whatever the message loop delivers.
TEST (AnalysisConcurrency, RequestsFromAnAudioThreadWhileRunsComeAndGo)
{
    SampleEngine engine;
    engine.analysisKind = 2;
    auto control = TestCorpusAnalysis::install (engine);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        for (int i = 0; i < 200 && ! stop; ++i)
        {
            engine.timerCallback();
            juce::Thread::sleep (1);
        }
    });

    // The condition is never true, so this pumps messages for the full 400 ms while the requests
    // come in.
    pumpMessagesUntil ([] { return false; }, 400);
    stop = true;
    audio.join();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! engine.isThreadRunning() && ! engine.isTimerRunning(); }, 10000));
    EXPECT_GT (control->runs.load(), 0);
}

// Destroys the engine five times with a run in progress and a retry pending. control is read after
// the engine is gone, so it must stay valid beyond the engine's lifetime.
TEST (AnalysisConcurrency, DestroyingAnEngineMidRunIsClean)
{
    for (int round = 0; round < 5; ++round)
    {
        auto engine = std::make_unique<SampleEngine>();
        engine->analysisKind = 2;
        auto control = TestCorpusAnalysis::install (*engine);
        control->runUntilExit = true;

        engine->timerCallback();
        // Without this wait the engine might be destroyed before the run has begun, and the round
        // would prove nothing about stopping one.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return control->runs == 1; }, 3000));
        engine->timerCallback(); // arms the retry timer as well

        const auto start = juce::Time::getMillisecondCounter();
        engine.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
        EXPECT_EQ (control->completed.load(), 0);
    }
}

TEST (AnalysisConcurrency, DestroyingDuringACycleAnalysisOfALongSample)
{
    auto engine = std::make_unique<SampleEngine>();
    // 28,800,000 samples, with an impulse at every hundredth (288,000 of them), so that the scan
    // is long compared with the time limit below.
    constexpr int length = 48000 * 600;
    engine->setSize (1, length);
    for (int i = 0; i < length; i += 100)
        engine->setSample (0, i, 1.0f);

    engine->cycleSettings[0] = 0.75f;
    engine->cycleSettings[1] = 0.0f;
    engine->analysisKind = 1;
    engine->cycleRegion.end = length;
    engine->timerCallback();
    juce::Thread::sleep (5);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    engine.reset();
    const auto stopMs = juce::Time::getMillisecondCounterHiRes() - start;

    // The whole scan takes seconds; the run looks at the exit request on the way.
    EXPECT_LT (stopMs, 1000.0);
}

TEST (AnalysisConcurrency, ClearSamplesStopsARunAndTheReaders)
{
    SampleEngine engine;
    engine.setSize (2, 48000);
    engine.analysisKind = 2;
    auto control = TestCorpusAnalysis::install (engine);
    control->runUntilExit = true;

    vardel::ResourceLock lock;
    lock.setOpen (true);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        while (! stop)
        {
            // This thread reads samples only between tryEnter() and exit(), so the lock can keep
            // it away while clearSamples() empties the engine.
            if (lock.tryEnter ("renderer"))
            {
                float sum = 0.0f;
                for (int i = 0; i < engine.getNumSamples(); i += 64)
                    sum += engine.getInterpolatedStereoSample (i + 0.5).left;
                juce::ignoreUnused (sum);
                lock.exit ("renderer");
                ++blocks;
            }
            juce::Thread::sleep (1);
        }
    });

    engine.timerCallback();
    // Both sides must be active first: a run that goes on until it is told to exit, and a reader
    // that has got through at least one block.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return control->runs == 1 && blocks > 0; }, 3000));

    engine.clearSamples (lock);
    // The reader thread is still looping here, so these checks are made against a live reader and
    // not one that has already been joined.
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_FALSE (lock.isOpen());
    EXPECT_EQ (engine.getNumSamples(), 0);

    stop = true;
    audio.join();
}
