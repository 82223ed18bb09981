/*
 * Drives a SampleEngine through its public methods and fields and checks the state it leaves
 * behind. The records made by addSamples carry offsets and lengths but no audio; tests that need
 * audio fill the engine's buffer themselves. The tests cover selections, the grain pool, the
 * choice of the next sample, muting, the start of an analysis, and clearing. Clearing works with a
 * ResourceLock, which the tests open first and the engine closes. The last test does its
 * allocating setup first and then repeats the audio thread's calls under an allocation counter.
 */
#include "analysis/SampleEngine.h"
#include "core/ResourceLock.h"
#include "support/AllocationCounter.h"
#include "support/TestCorpusAnalysis.h"
#include "core/Profiler.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using vardel::SampleEngine;
using vardel::SampleRegion;

namespace
{
/** A store with samples of the given lengths joined end to end (no audio). */
void addSamples (SampleEngine& engine, std::initializer_list<int> lengths)
{
    // New samples follow the end of the last record, so a second call carries on where the first
    // stopped. Lengths 300, 200 and 100 on an empty store give the ranges (0, 300), (300, 500) and
    // (500, 600).
    int offset = engine.samples.isEmpty() ? 0 : engine.getSampleRange (engine.samples.size() - 1).second;
    for (int length : lengths)
    {
        SampleRegion region;
        region.name = "sample" + juce::String (engine.samples.size());
        region.sampleRate = 44100;
        region.offset = offset;
        region.length = length;
        engine.samples.add (region);
        offset += length;
    }
}

void muteAll (SampleEngine& engine)
{
    // Goes through setSampleMuted rather than the muted flags, because writing the flags alone
    // would not update allSamplesMuted.
    for (int i = 0; i < engine.samples.size(); ++i)
        engine.setSampleMuted (i, true);
}
}

TEST (SampleEngine, SelectionsAreClippedIntoTheirSample)
{
    // The pair is relative to the sample, while expectedStart is a position in the whole store and
    // includes the offset of 1000. For (400, 700) the length of 300 is kept and the start moves
    // back to 500 - 300 = 200, which is 1200 in the store.
    struct Case { int start, end; int expectedStart, expectedLength; };
    // One sample at offset 1000 of length 500, preset to the selection (1100, 50).
    const Case cases[] = {
        { 10, 10,    1100, 50 },  // an empty pair leaves the selection unchanged
        { 20, 10,    1020, 0 },   // reversed: zero length at offset + 20
        { 400, 700,  1200, 300 }, // moved back into the sample, keeping its length
        { -100, 50,  1000, 150 }, // moved forward to the sample's start
        { 100, 200,  1100, 100 },
        { 0, 500,    1000, 500 }, // as long as the sample: the whole sample
        { -50, 900,  1000, 500 }, // longer: the whole sample
    };

    for (auto& c : cases)
    {
        SampleEngine engine;
        // The first record only gives the second an offset above zero; at offset 0 a mix-up of
        // relative and absolute positions would not show.
        addSamples (engine, { 1000, 500 });
        engine.samples.getReference (1).selectionStart = 1100;
        engine.samples.getReference (1).selectionLength = 50;

        // Pairs go to records by index, so sample 0 needs one as well; its empty pair changes
        // nothing.
        engine.updateSelectionRanges ({ { 0, 0 }, { c.start, c.end } });
        EXPECT_EQ (engine.getSelectionStart (1), c.expectedStart) << c.start << ", " << c.end;
        EXPECT_EQ (engine.getSelectionLength (1), c.expectedLength) << c.start << ", " << c.end;
        // This getter takes the offset off again and returns start and end, not start and length:
        // 1200 with length 300 reads (200, 500).
        EXPECT_EQ (engine.getSelectionRangeInSample (1),
                   std::make_pair (c.expectedStart - 1000, c.expectedStart + c.expectedLength - 1000));
    }
}

TEST (SampleEngine, SelectionsBeyondTheRecordsAreIgnoredAndGettersOutOfRangeReadDefaults)
{
    SampleEngine engine;
    addSamples (engine, { 300, 200, 100 });
    engine.updateSelectionRanges ({ { 0, 100 }, { 10, 20 }, { 5, 50 }, { 1, 2 } });
    EXPECT_EQ (engine.getSelectionRangeInSample (2), std::make_pair (5, 50));

    EXPECT_EQ (engine.getSampleLength (5), 0);
    EXPECT_EQ (engine.getSampleRange (-1), std::make_pair (0, 0));
    EXPECT_EQ (engine.getSampleRange (2), std::make_pair (500, 600));
    EXPECT_EQ (engine.getSampleOffset (3), 0);
    EXPECT_EQ (engine.getSelectionStart (-1), 0);
    EXPECT_EQ (engine.getSelectionLength (3), 0);
    EXPECT_EQ (engine.getSelectionRangeInSample (7), std::make_pair (0, 0));

    // An index outside the list yields a default record, not an error. Its gain is 1 rather than
    // 0.
    const auto outside = engine.samples.getRegion (9);
    EXPECT_TRUE (outside.name.isEmpty());
    EXPECT_EQ (outside.sampleRate, 0);
    EXPECT_EQ (outside.gain, 1.0f);
    EXPECT_FALSE (outside.muted.load());
    EXPECT_TRUE (outside.muteLock.getValue().isVoid());

    // A copy shares the record's mute lock source.
    engine.samples.getReference (1).muteLock = true;
    EXPECT_TRUE ((bool) engine.samples.getRegion (1).muteLock.getValue());
}

TEST (SampleEngine, GrainPoolHonoursTheLimitAndTheSlotCount)
{
    SampleEngine engine;
    EXPECT_EQ (engine.grainLimit, 200);
    EXPECT_FALSE (engine.grains[0].inUse);
    EXPECT_EQ (engine.grains[199].label, -1);

    engine.grainLimit = 25;
    // Slots are handed out from the lowest free index, and allocateGrain itself marks them as
    // taken, since nothing here sets inUse.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ (engine.allocateGrain(), &engine.grains[(size_t) i]);
    EXPECT_EQ (engine.activeGrainCount, 25);
    EXPECT_EQ (engine.allocateGrain(), nullptr);

    // A grain ends: the oscillator clears the slot and recounts.
    engine.grains[7].inUse = false;
    // Clearing inUse does not lower activeGrainCount, so without the recount the pool would still
    // look full at 25. The recount gives 24, one more grain fits, and slot 7 is the lowest free
    // one.
    engine.activeGrainCount = engine.countGrainsInUse();
    EXPECT_EQ (engine.allocateGrain(), &engine.grains[7]);
    EXPECT_EQ (engine.activeGrainCount, 25);

    SampleEngine wide;
    // With a limit above the number of slots, the 200 slots run out first.
    wide.grainLimit = 400;
    for (int i = 0; i < 200; ++i)
        ASSERT_NE (wide.allocateGrain(), nullptr);
    EXPECT_EQ (wide.allocateGrain(), nullptr);
    EXPECT_EQ (wide.activeGrainCount, 200);
}

TEST (SampleEngine, StaleCountRecountsAndTheNextCallSucceeds)
{
    SampleEngine engine;
    engine.grainLimit = 3;
    // The count says full while no slot is in use, as when grains end without a recount. The call
    // at the limit still returns nullptr but corrects the count to 0, so only that one grain is
    // lost.
    engine.activeGrainCount = 3;
    EXPECT_EQ (engine.allocateGrain(), nullptr);
    EXPECT_EQ (engine.activeGrainCount, 0);
    EXPECT_EQ (engine.allocateGrain(), &engine.grains[0]);
}

TEST (SampleEngine, SequentialOrderWrapsAndSkipsMutedSamples)
{
    // previous: the current sample at the start of the last pick.
    struct Case { int numSamples; std::vector<int> muted; int current; int expectedNext; int expectedPrevious; };
    // Passing over a muted sample counts as a pick of its own. With 1 and 2 muted, the steps from
    // 0 go to 1, 2 and 3, and the last of them began at 2, the expected previous. An index past
    // the end, such as 7 with three samples, goes to 0, and so does an empty store.
    const Case cases[] = {
        { 0, {}, 3, 0, 3 },
        { 1, {}, 0, 0, 0 },
        { 3, {}, 0, 1, 0 },
        { 3, {}, 2, 0, 2 },
        { 3, {}, 7, 0, 7 },
        { 4, { 1, 2 }, 0, 3, 2 },
        { 4, { 3, 0 }, 2, 1, 0 },
    };

    for (auto& c : cases)
    {
        SampleEngine engine;
        for (int i = 0; i < c.numSamples; ++i)
            addSamples (engine, { 100 });
        // Written directly, because setSampleMuted could also move the current sample, which the
        // case sets itself.
        for (int m : c.muted)
            engine.samples.getReference (m).muted = true;
        engine.currentSample = c.current;

        engine.selectNextSample (true);
        EXPECT_EQ (engine.currentSample.load(), c.expectedNext) << c.numSamples << " samples from " << c.current;
        EXPECT_EQ (engine.previousSample.load(), c.expectedPrevious) << c.numSamples << " samples from " << c.current;
    }
}

TEST (SampleEngine, RandomOrderNeverRepeatsASample)
{
    // A single sample is left out, as it can only follow itself. With two samples the order can
    // only alternate.
    for (int numSamples : { 2, 3, 5 })
    {
        SampleEngine engine;
        for (int i = 0; i < numSamples; ++i)
            addSamples (engine, { 100 });

        std::set<int> seen;
        int previous = engine.currentSample;
        // If the pick is even, a given sample out of five stays unseen with a chance of about
        // (3/4) to the power of 300, so the check on seen is not left to luck.
        for (int i = 0; i < 300; ++i)
        {
            engine.selectNextSample (false);
            const int now = engine.currentSample;
            ASSERT_NE (now, previous) << numSamples << " samples";
            EXPECT_EQ (engine.previousSample.load(), previous);
            ASSERT_TRUE (juce::isPositiveAndBelow (now, numSamples));
            seen.insert (now);
            previous = now;
        }
        EXPECT_EQ ((int) seen.size(), numSamples);
    }
}

TEST (SampleEngine, RandomOrderSkipsMutedSamplesAndAllMutedStillMovesOn)
{
    SampleEngine engine;
    addSamples (engine, { 100, 100, 100, 100 });
    engine.setSampleMuted (2, true);
    for (int i = 0; i < 100; ++i)
    {
        engine.selectNextSample (false);
        ASSERT_NE (engine.currentSample.load(), 2);
    }

    muteAll (engine);
    EXPECT_TRUE (engine.allSamplesMuted.load());
    // No unmuted sample is left to stop at, so the skipping has to end by itself. Both orders must
    // still change the sample, although the new one is muted too.
    for (bool sequential : { true, false })
    {
        const int before = engine.currentSample;
        engine.selectNextSample (sequential);
        EXPECT_NE (engine.currentSample.load(), before);
    }
}

TEST (SampleEngine, MutingTheCurrentSampleMovesOnAndUnmutingBringsItBack)
{
    SampleEngine engine;
    addSamples (engine, { 100, 100, 100 });
    engine.currentSample = 1;

    // Muting the current sample picks another at once and keeps the old index in resumeSample; -1
    // there means there is nothing to return to.
    engine.setSampleMuted (1, true);
    EXPECT_EQ (engine.currentSample.load(), 2);
    EXPECT_EQ (engine.resumeSample, 1);
    EXPECT_FALSE (engine.allSamplesMuted.load());

    engine.setSampleMuted (0, true);
    EXPECT_EQ (engine.currentSample.load(), 2) << "muting another sample leaves the current one";

    // Sample 1 is the remembered one, so unmuting it takes the current index from 2 back to 1 and
    // resets resumeSample.
    engine.setSampleMuted (1, false);
    EXPECT_EQ (engine.currentSample.load(), 1);
    EXPECT_EQ (engine.resumeSample, -1);

    engine.setSampleMuted (5, true);
    EXPECT_EQ (engine.currentSample.load(), 1) << "an index out of range is ignored";
}

TEST (SampleEngine, MuteLockKeepsASampleUnmuted)
{
    SampleEngine engine;
    addSamples (engine, { 100, 100 });
    engine.samples.getReference (0).muteLock = true;

    // The lock makes the engine drop the whole request: the flag stays false and the current
    // sample does not move on.
    engine.setSampleMuted (0, true);
    EXPECT_FALSE (engine.samples.getReference (0).muted.load());
    EXPECT_EQ (engine.currentSample.load(), 0);

    engine.setSampleMuted (1, true);
    EXPECT_FALSE (engine.allSamplesMuted.load());
}

TEST (SampleEngine, AnalyseFirstSampleWithoutSamplesRequestsNothing)
{
    Profiler::setEnabled (true);
    // The Profiler is one shared instance, so the measurement starts before the engine exists and
    // profiling is switched off at the end for the tests that follow.
    Profiler::getInstance().startMeasurement();

    SampleEngine engine;
    engine.analyseFirstSample();
    EXPECT_EQ (Profiler::getInstance().getCounter ("analysis.requests"), 0u);
    EXPECT_FALSE (engine.isThreadRunning());

    addSamples (engine, { 300, 200 });
    engine.analysisKind = 1;
    // Called on the test's own thread, this sets cycleRegion to the first sample's range before it
    // returns, so nothing has to be waited for.
    engine.analyseFirstSample();
    EXPECT_EQ (engine.cycleRegion.start.load(), 0);
    EXPECT_EQ (engine.cycleRegion.end.load(), 300);
    EXPECT_EQ (Profiler::getInstance().getCounter ("analysis.requests"), 1u);
    Profiler::setEnabled (false);
}

TEST (SampleEngine, AnalyseFirstSampleFromAnotherThreadReadsTheSamplesOnTheMessageThread)
{
    SampleEngine engine;
    addSamples (engine, { 300, 200 });
    engine.analysisKind = 1;
    // No sample range ends at -1, so the value shows whether the region has been written yet.
    engine.cycleRegion.end.store (-1);

    // As host automation would, on a thread standing in for the audio thread.
    std::thread ([&] { engine.analyseFirstSample(); }).join();
    // The other thread has been joined and no messages have been pumped since, so work left for
    // the message thread cannot have run.
    EXPECT_EQ (engine.cycleRegion.end.load(), -1) << "nothing read off the message thread";

    ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return engine.cycleRegion.end.load() == 300; }, 2000));
    EXPECT_EQ (engine.cycleRegion.start.load(), 0);
    // The engine's thread and timer are left to finish before the engine goes out of scope.
    ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return ! engine.isThreadRunning() && ! engine.isTimerRunning(); }, 5000));
}

TEST (SampleEngine, ClearSamplesOnAnIdleStoreKeepsChannelsAndMemory)
{
    SampleEngine engine;
    engine.setSize (2, 4000);
    // Audio other than zero makes the wipe visible at the end of the test.
    for (int i = 0; i < 4000; ++i)
        engine.setSample (0, i, 0.5f);
    addSamples (engine, { 4000 });
    const float* heldByAReader = engine.getReadPointer (0);

    vardel::ResourceLock lock;
    lock.setOpen (true);

    // clearSamples closes the lock and waits for its users to leave; with no users it must not use
    // up the time-out. The unsigned difference stays right when the counter wraps.
    const auto start = juce::Time::getMillisecondCounter();
    engine.clearSamples (lock);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u) << "nothing to wait for";

    EXPECT_EQ (engine.getNumChannels(), 2);
    EXPECT_EQ (engine.getNumSamples(), 0);
    EXPECT_TRUE (engine.samples.isEmpty());
    EXPECT_FALSE (lock.isOpen());
    EXPECT_EQ (engine.getReadPointer (0), heldByAReader) << "the memory a reader may hold stays";
    // Index 3999 is past the new length of 0 but inside the kept block, so a late reader finds
    // silence there.
    EXPECT_EQ (heldByAReader[3999], 0.0f);
}

TEST (SampleEngine, ClearSamplesPastAReaderThatOutstaysTheLockKeepsTheRecordsMemory)
{
    SampleEngine engine;
    engine.setSize (2, 1000);
    addSamples (engine, { 400, 600 });
    const float* samplesHeld = engine.getReadPointer (0);

    vardel::ResourceLock lock;
    lock.setOpen (true);
    ASSERT_TRUE (lock.tryEnter ("renderer"));
    const SampleRegion* recordHeld = &engine.samples.getReference (1);

    // The reader never leaves: the close gives up after its time-out.
    engine.clearSamples (lock);
    EXPECT_TRUE (engine.samples.isEmpty());
    // Giving up does not remove the user, which stays listed until it leaves by itself.
    EXPECT_EQ (lock.getUsers(), juce::StringArray { "renderer" });

    // Under AddressSanitizer these reads fail if either block was freed.
    EXPECT_EQ (engine.getReadPointer (0), samplesHeld);
    // volatile keeps the compiler from dropping reads whose values are not used.
    volatile float lastSample = samplesHeld[999];
    volatile int recordLength = recordHeld->length;
    juce::ignoreUnused (lastSample, recordLength);
    lock.exit ("renderer");
}

TEST (SampleEngine, AudioThreadOperationsAllocateNothing)
{
    SampleEngine engine;
    addSamples (engine, { 100, 100, 100, 100 });
    engine.setSampleMuted (1, true);
    engine.setSize (2, 400);

    vardel::SegmentList cycles (200);
    // The first values run from 100 to 299 and so cover the 150 to 189 passed to
    // findMatchingSegment below.
    for (size_t i = 0; i < cycles.size(); ++i)
        cycles[i] = { 100.0f + (float) i, (int) i, (int) i * 10, 10.0f, (int) i, { 1.0f, 0.0f, 0.0f, 0.0f }, 0.5f };

    float sum = 0.0f;
    vardel::test::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        // Only a grain from one turn in three stays in use. That makes 334 such turns for 200
        // slots, so the loop also measures calls that return nullptr.
        if (auto* grain = engine.allocateGrain())
            grain->inUse = (i % 3) == 0;
        engine.selectNextSample ((i & 1) == 0);
        // i % 5 reaches index 4, one past the four samples, so the out-of-range path is measured
        // too.
        sum += (float) engine.getSelectionStart (i % 5) + (float) engine.getSampleRange (i % 4).second;
        sum += SampleEngine::findMatchingSegment (cycles, 150.0f + (float) (i % 40), 2, i % 2, (i & 4) != 0, true).frequency;
        // The position goes up to 999 * 0.37 = 369.63, within the 400 samples, and mostly falls
        // between two of them.
        sum += engine.getInterpolatedStereoSample (i * 0.37).left;
        const auto results = engine.acquireResults();
        sum += (float) results->segmentList.size();
    }
    EXPECT_EQ (counter.getCount(), 0u);
    // Using the sum keeps the calls from being optimised away.
    EXPECT_GT (sum, 0.0f);
}
