/*
 * Checks how a signal is split into cycles at threshold crossings and how a cycle is later looked
 * up by frequency. Each analysis needs its samples, cycle settings and region set before
 * analyseCycles, which does its work in the call and publishes two lists of the same records: one
 * by start, one by rising frequency. The lookup tests feed such a frequency-ordered list, real or
 * made up, to the static search.
 */
#include "analysis/SampleEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::SampleEngine;
using vardel::SegmentList;
using vardel::SegmentRecord;

namespace
{
/** A store whose first sample is the given signal, with cycle settings threshold 0.75 and delay 0. */
struct CycleFixture
{
    explicit CycleFixture (const std::vector<float>& signal, float cyclesSetting = 1.0f)
    {
        engine.setSize (1, (int) signal.size());
        for (size_t i = 0; i < signal.size(); ++i)
            engine.setSample (0, (int) i, signal[i]);

        engine.cycleSettings[0] = 0.75f;
        engine.cycleSettings[1] = 0.0f;
        engine.cycleSettings[2] = cyclesSetting;
        // The region has to be set by hand: left at (0, 0) the analysis publishes nothing.
        engine.cycleRegion.start = 0;
        engine.cycleRegion.end = (int) signal.size();
        engine.analyseCycles();
    }

    // Returned by value because the acquired reader is a temporary; a reference into its set could
    // dangle once the call ends.
    SegmentList lookup() const { return engine.acquireResults()->lookupList; }
    SegmentList byStart() const { return engine.acquireResults()->segmentList; }

    SampleEngine engine;
};

std::vector<float> pulseTrain (int length, int period, int firstPulse)
{
    std::vector<float> signal ((size_t) length, 0.0f);
    for (int i = firstPulse; i < length; i += period)
        signal[(size_t) i] = 1.0f;
    return signal;
}

/** Pulses whose frequency rises linearly from f0 to f1 over the signal. */
std::vector<float> glide (int length, double f0, double f1, double sampleRate)
{
    std::vector<float> signal ((size_t) length, 0.0f);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        phase += (f0 + (f1 - f0) * i / length) / sampleRate;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            signal[(size_t) i] = 1.0f;
        }
    }
    return signal;
}
}

TEST (CycleAnalysis, PulseTrainOfPeriod100GivesCyclesOf480Hz)
{
    CycleFixture f (pulseTrain (48000, 100, 100));
    ASSERT_TRUE (f.engine.analysisComplete.load());

    // Detections two samples before each pulse (98, 198 ... 47898); the last cycle gives no record.
    const auto cycles = f.byStart();
    // Pulses at 100, 200 ... 47900 give 479 detections and as many cycles, counting the one from 0
    // to 98. Dropping the last leaves 478.
    ASSERT_EQ (cycles.size(), 478u);
    EXPECT_EQ (cycles[0].start, 0);
    EXPECT_EQ (cycles[0].length, 98.0f);

    for (size_t i = 1; i < cycles.size(); ++i)
    {
        EXPECT_EQ (cycles[i].start, 98 + 100 * ((int) i - 1));
        EXPECT_EQ (cycles[i].length, 100.0f);
        EXPECT_EQ (cycles[i].frequency, 480.0f);
        EXPECT_EQ (cycles[i].cycleIndex, (int) i);
        EXPECT_EQ (cycles[i].features, (std::array<float, 4> { 1.0f, 0.0f, 0.0f, 0.0f }));
    }

    const auto lookup = f.lookup();
    ASSERT_EQ (lookup.size(), cycles.size());
    // lookupIndex is the position in the list ordered by frequency, cycleIndex the position in
    // time. The first cycle has 48000 / 98, about 490 Hz, against 480 Hz for the others, so it
    // moves from first to last.
    for (size_t i = 0; i < lookup.size(); ++i)
    {
        EXPECT_EQ (lookup[i].lookupIndex, (int) i);
        if (i > 0)
        {
            EXPECT_LE (lookup[i - 1].frequency, lookup[i].frequency);
        }
    }
    EXPECT_EQ (lookup.back().start, 0) << "the short first cycle has the highest frequency";

    // The frequency is steady, so past the start of the ring it is never rising.
    EXPECT_GT (cycles[1].deviation, 0.0f);
    EXPECT_LT (cycles[100].deviation, 0.0f);
}

// A setting of 2 cuts each cycle in two and doubles its frequency; -2 joins cycles in pairs and
// halves it. In both cases cycleIndex is numbered anew over the resulting records.
TEST (CycleAnalysis, CyclesSettingSplitsOrMergesCycles)
{
    const auto signal = pulseTrain (48000, 100, 100);
    const CycleFixture plain (signal);
    const auto base = plain.byStart();

    const CycleFixture split (signal, 2.0f);
    const auto halves = split.byStart();
    ASSERT_EQ (halves.size(), base.size() * 2);
    for (size_t i = 0; i < halves.size(); ++i)
    {
        EXPECT_EQ (halves[i].cycleIndex, (int) i);
        EXPECT_EQ (halves[i].length, base[i / 2].length / 2.0f);
        // The halves of the first cycle are left out, since that cycle is 98 samples long, not
        // 100.
        if (i >= 2)
        {
            EXPECT_EQ (halves[i].frequency, 960.0f);
        }
    }
    EXPECT_EQ (halves[3].start, 98 + 50);

    const CycleFixture merged (signal, -2.0f);
    const auto pairs = merged.byStart();
    ASSERT_EQ (pairs.size(), base.size() / 2);
    EXPECT_EQ (pairs[1].length, 200.0f);
    EXPECT_EQ (pairs[1].frequency, 240.0f);
    // Pair 1 joins cycles 2 and 3 into 200 samples, yet its start is that of cycle 3, 298, not 198
    // where the pair begins.
    EXPECT_EQ (pairs[1].start, base[3].start) << "a merged record is the last of its group";
    EXPECT_EQ (pairs[1].cycleIndex, 1);

    // An odd record at the end is dropped.
    const CycleFixture odd (pulseTrain (48100, 100, 100), -2.0f);
    // 48100 samples hold 480 pulses and so 479 records; 478 of them make 239 pairs.
    EXPECT_EQ (odd.byStart().size(), 479u / 2u);
}

TEST (CycleAnalysis, CasesThatPublishNothing)
{
    struct Case { const char* name; std::vector<float> signal; int regionEnd; };
    std::vector<float> quiet (48000);
    // Swings between 0.5 and -0.5, a change of exactly 1, which is not above the limit in the
    // second case.
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = (i % 7) < 3 ? 0.5f : -0.5f;

    // A tenth of a second is 4800 samples at 48 kHz, so 4799 is the longest input that is too
    // short.
    const Case cases[] = {
        { "shorter than a tenth of a second", pulseTrain (4799, 100, 100), 4799 },
        { "threshold setting 0 needs a swing above 1", quiet, 48000 },
        { "region still (0, 0)", pulseTrain (48000, 100, 2), 0 },
    };

    for (auto& c : cases)
    {
        SampleEngine engine;
        engine.setSize (1, (int) c.signal.size());
        for (size_t i = 0; i < c.signal.size(); ++i)
            engine.setSample (0, (int) i, c.signal[i]);
        // The second case is recognised by its address, so it must stay second in the array and
        // the loop must go by reference.
        engine.cycleSettings[0] = &c == &cases[1] ? 0.0f : 0.75f;
        engine.cycleSettings[1] = 0.0f;
        engine.cycleRegion.end = c.regionEnd;
        engine.analyseCycles();

        EXPECT_FALSE (engine.analysisComplete.load()) << c.name;
        // Even when nothing was published, acquireResults gives a set to read, here with an empty
        // lookup list.
        EXPECT_TRUE (engine.acquireResults()->lookupList.empty()) << c.name;
    }
}

// A pulse at 2 is detected two samples earlier, at 0, so the first cycle runs from 0 to 0. Its
// frequency is the sample rate divided by zero, which in floating point is infinity; that sorts to
// the end of the lookup list and does not upset the order.
TEST (CycleAnalysis, DetectionAtTheFirstPositionGivesAnEmptyFirstCycle)
{
    CycleFixture f (pulseTrain (48000, 100, 2));
    // Both first records start at 0, so the order of the two lists tells them apart only by
    // their numbers.
    auto cycles = f.byStart();
    ASSERT_GT (cycles.size(), 2u);
    std::sort (cycles.begin(), cycles.end(), [] (auto& a, auto& b) { return a.cycleIndex < b.cycleIndex; });
    EXPECT_EQ (cycles[0].length, 0.0f);
    EXPECT_TRUE (std::isinf (cycles[0].frequency));
    EXPECT_EQ (cycles[1].start, 0);
    EXPECT_EQ (cycles[1].length, 100.0f);
    EXPECT_TRUE (std::isinf (f.lookup().back().frequency));
}

TEST (CycleAnalysis, FallsAreDetectedWithANegativeThreshold)
{
    std::vector<float> signal (48000, 0.0f);
    for (int i = 100; i < 48000; i += 100)
        signal[(size_t) i] = -1.0f;

    SampleEngine engine;
    engine.setSize (1, 48000);
    for (size_t i = 0; i < signal.size(); ++i)
        engine.setSample (0, (int) i, signal[i]);
    // Settings map to thresholds as 2 * setting - 1: 0.25 gives -0.5, 0.75 gives 0.5 and 0 gives
    // -1. The sign picks falls or rises.
    engine.cycleSettings[0] = 0.25f; // threshold -0.5
    engine.cycleSettings[1] = 0.0f;
    engine.cycleRegion.end = 48000;
    engine.analyseCycles();

    const auto cycles = engine.acquireResults()->segmentList;
    ASSERT_GT (cycles.size(), 2u);
    EXPECT_EQ (cycles[1].length, 100.0f);
}

// Cycle lengths are whole samples, so near 120 Hz (400 samples) the next lower frequency is 48000
// / 401, about 119.7 Hz. A modulus of 1 with target 0 accepts any cycle number, which leaves the
// wanted frequency and the direction of the deviation to decide.
TEST (CycleAnalysis, LookupFindsA120HzCycleOfAGlideWithinOneStep)
{
    CycleFixture f (glide (96000, 80.0, 160.0, 48000.0));
    const auto lookup = f.lookup();
    ASSERT_GT (lookup.size(), 200u);

    const auto found = SampleEngine::findMatchingSegment (lookup, 120.0f, 1, 0, false, true);
    ASSERT_LT (found.frequency, 120.0f);
    ASSERT_LT (found.lookupIndex + 1, (int) lookup.size());
    EXPECT_GE (lookup[(size_t) found.lookupIndex + 1].frequency, 120.0f) << "the highest cycle below 120 Hz";
    EXPECT_NEAR (found.frequency, 120.0f, 1.0f);
}

TEST (CycleLookup, CasesOfTheScan)
{
    // Frequencies 100, 101 ...; cycleIndex = position; deviation given per case.
    auto makeList = [] (int n, float deviation) {
        SegmentList list ((size_t) n);
        for (int i = 0; i < n; ++i)
            list[(size_t) i] = { 100.0f + (float) i, i, i * 10, 10.0f, i, { 1.0f, 0.0f, 0.0f, 0.0f }, deviation };
        return list;
    };

    struct Case { const char* name; int n; float value; int modulus, target; bool backwards, nonNegative; float deviation; int expected; };
    // The search first finds the highest cycle below the value, its fallback: 170.5 gives position
    // 70. With 64 or more records it scans from there for a cycle whose number modulo the modulus
    // equals the target and whose deviation has the wanted sign: 71 % 4 = 3 going forward, 69 % 4
    // = 1 going back. The forward start is held between 64 and 64 below the size, so 400 Hz starts
    // at 136 and stops at 140, the next multiple of 5. If nothing matches, the fallback is
    // returned.
    const Case cases[] = {
        { "fewer than 64: always the cycle below", 50, 120.5f, 7, 3, false, true, 0.5f, 20 },
        { "fewer than 64, backwards", 50, 120.5f, 7, 3, true, false, 0.5f, 20 },
        { "value below every frequency", 50, 10.0f, 1, 0, false, true, 0.5f, 0 },
        { "value at a frequency: the one below it", 200, 150.0f, 1, 0, false, true, 0.5f, 64 },
        { "forward scan from a low fallback starts at 64", 200, 110.5f, 1, 0, false, true, 0.5f, 64 },
        { "forward scan to the next counter match", 200, 170.5f, 4, 3, false, true, 0.5f, 71 },
        { "backward scan below the start", 200, 170.5f, 4, 1, true, true, 0.5f, 69 },
        { "no rising cycle: the fallback", 200, 170.5f, 1, 0, false, true, -0.5f, 70 },
        { "falling wanted and present", 200, 170.5f, 1, 0, false, false, -0.5f, 70 },
        { "start kept 64 from the top", 200, 400.0f, 5, 0, false, true, 0.5f, 140 },
        { "modulus below 1 cannot match", 200, 170.5f, 0, 0, false, true, 0.5f, 70 },
    };

    for (auto& c : cases)
    {
        const auto list = makeList (c.n, c.deviation);
        const auto found = SampleEngine::findMatchingSegment (list, c.value, c.modulus, c.target, c.backwards, c.nonNegative);
        EXPECT_EQ (found.lookupIndex, c.expected) << c.name;
    }

    SegmentList withNaN = makeList (200, std::nanf (""));
    EXPECT_EQ (SampleEngine::findMatchingSegment (withNaN, 170.5f, 1, 0, false, true).lookupIndex, 70) << "NaN never matches";
    // An empty list has no fallback to return, so the result is a record whose start is 0.
    EXPECT_EQ (SampleEngine::findMatchingSegment ({}, 170.5f, 1, 0, false, true).start, 0);
}
