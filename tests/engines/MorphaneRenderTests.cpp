/*
 * Renders Morphane voices over a file of three tones whose grain map is fixed, so each grain can
 * be traced back to the tone it was cut from. PlayingMorphane loads the file, waits for the
 * analysis, moves the puck and renders block by block while a GrainLog notes where new grains
 * start. The tests then judge those start positions, and in places the sound itself, for the
 * different ways of triggering grains. Each test asserts that the analysis arrived before it
 * plays, since the grains are picked from its results.
 */
#include "engines/MorphaneSignals.h"
#include "engines/BlockRendering.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vardel::test
{
namespace
{
    constexpr double hostRate = 48000.0;

    // A function-local static, so the file is written on the first call and shared by the later
    // tests of the same process.
    const juce::String& toneFile()
    {
        static const auto path = ClusterTones::write (makeTemporaryFolder ("morphane").getChildFile ("tones.wav")).getFullPathName();
        return path;
    }

    /** A Morphane voice over the three tones with the fixed grain map, LevelMod 1, grains that
        start exactly at their segments and a steady trigger rate. */
    struct PlayingMorphane
    {
        explicit PlayingMorphane (int recordsToKeep = 3 * ClusterAnalysis::perCluster)
            : voices ("Morphane", 1, hostRate, 64, "Morphane0")
        {
            // Has to be in place before loadSamples, so that the analysis the load sets off yields
            // the fixed map. The random amounts are zeroed to let the tests compare grain starts
            // with exact segment starts.
            voices.engine().setCorpusAnalysis (std::make_unique<ClusterAnalysis> (recordsToKeep));
            voices.set ("StartRand", 0.0f);
            voices.set ("SizeRand", 0.0f);
            voices.set ("RateRand", 0.0f);
            voices.set ("Size", 100.0f);
            voices.set ("Rate", 40.0f);
            voices.module->loadSamples ({ toneFile() });
            // Stays false if no current result turns up within 10 seconds; the constructor cannot
            // assert, so each test checks it.
            analysed = pumpMessagesUntil ([this]
            {
                const auto results = voices.engine().acquireResults();
                return results && voices.engine().isCurrent (*results);
            }, 10000);
        }

        void puck (int cluster) { puckAt (ClusterTones::centres[(size_t) cluster][0], ClusterTones::centres[(size_t) cluster][1]); }

        void puckAt (float x, float y)
        {
            voices.set ("PuckX", x);
            voices.set ("PuckY", y);
        }

        /** Renders in blocks, logging the grains each block starts. */
        juce::AudioBuffer<float> play (double seconds)
        {
            const int n = (int) (hostRate * seconds);
            juce::AudioBuffer<float> out (2, n);

            for (int start = 0; start < n; start += 64)
            {
                const auto block = voices.render (0, std::min (64, n - start));
                // Runs after every block because the log compares a grain's progress with the
                // previous scan. A grain that starts and ends between two scans would go
                // unnoticed.
                log.scan (voices.voice (0).getOscillator());

                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, start, block, c, 0, block.getNumSamples());
            }

            return out;
        }

        size_t grainsStarted() const { return log.starts.size(); }

        MorphaneVoices voices;
        GrainLog log;
        bool analysed = false;
    };
}

TEST (MorphaneRendering, NearestGrainsComeFromTheClusterUnderThePuck)
{
    PlayingMorphane morphane;
    ASSERT_TRUE (morphane.analysed);
    morphane.voices.set ("Popcorn", 0.0f);
    morphane.voices.set ("Nearest", 9.0f);
    morphane.puck (0);
    morphane.voices.noteOn (0, 60);

    // Ends on cluster 0 again, so that returning to a cluster already played is covered as well as
    // reaching a new one.
    for (const int cluster : { 0, 1, 2, 0 })
    {
        SCOPED_TRACE (cluster);
        morphane.puck (cluster);
        const auto before = morphane.grainsStarted();
        const auto out = morphane.play (1.0);
        const std::vector<int> starts (morphane.log.starts.begin() + (std::ptrdiff_t) before, morphane.log.starts.end());
        // Guards starts.front() against an empty list and gives the share below some weight: with
        // 20 starts, 19 must come from the cluster.
        ASSERT_GE (starts.size(), 20u);

        // The first grain after a move is already from the new cluster.
        EXPECT_EQ (ClusterTones::toneOf (starts.front()), cluster);
        const auto inTone = std::count_if (starts.begin(), starts.end(), [cluster] (int s) { return ClusterTones::toneOf (s) == cluster; });
        EXPECT_GE ((double) inTone / (double) starts.size(), 0.95);

        std::array<double, 3> magnitudes {};

        for (size_t k = 0; k < 3; ++k)
            magnitudes[k] = toneMagnitude (out, ClusterTones::frequencies[k], hostRate);

        // Grains begun before the move may still sound in this buffer, so the test asks only which
        // tone is strongest, not that the others are absent.
        EXPECT_EQ (std::max_element (magnitudes.begin(), magnitudes.end()) - magnitudes.begin(), cluster);
    }
}

TEST (MorphaneRendering, PopcornPlaysOneGrainPerMoveOntoAnotherPoint)
{
    PlayingMorphane morphane;
    ASSERT_TRUE (morphane.analysed);
    morphane.puck (1);
    morphane.voices.noteOn (0, 60);

    morphane.play (0.2);
    EXPECT_EQ (morphane.grainsStarted(), 1u);
    // The puck has not moved since the first grain, so further time alone must not start another.
    morphane.play (0.5);
    EXPECT_EQ (morphane.grainsStarted(), 1u);

    morphane.puck (2);
    morphane.play (0.5);
    ASSERT_EQ (morphane.grainsStarted(), 2u);
    EXPECT_EQ (ClusterTones::toneOf (morphane.log.starts.back()), 2);
}

TEST (MorphaneRendering, ProximityPlaysOneGrainOnEachEntryWithoutEnvelope)
{
    PlayingMorphane morphane;
    ASSERT_TRUE (morphane.analysed);
    morphane.voices.set ("Popcorn", 0.0f);
    morphane.voices.set ("Proximity", 1.0f);
    morphane.voices.set ("Radius", 0.01f);
    morphane.puck (0);
    morphane.voices.noteOn (0, 60);

    morphane.play (0.5);
    EXPECT_EQ (morphane.grainsStarted(), 1u);

    for (const auto* grain : morphane.voices.voice (0).getOscillator().getActiveGrains())
        EXPECT_EQ (grain->envelope, 1.0f);

    morphane.play (0.5);
    EXPECT_EQ (morphane.grainsStarted(), 1u);

    // Empty space: the closest centre is 0.4 away and points stray at most 0.05 from theirs on
    // each axis. Leaving a point must start nothing; only the next entry, at cluster 1, does.
    morphane.puckAt (0.5f, 0.45f);
    morphane.play (0.5);
    EXPECT_EQ (morphane.grainsStarted(), 1u);

    morphane.puck (1);
    morphane.play (0.5);
    ASSERT_EQ (morphane.grainsStarted(), 2u);
    EXPECT_EQ (ClusterTones::toneOf (morphane.log.starts.back()), 1);
}

TEST (MorphaneRendering, NearestBeyondThePointCountPicksOnlyRealPointsEvenly)
{
    PlayingMorphane morphane;
    ASSERT_TRUE (morphane.analysed);
    morphane.voices.set ("Popcorn", 0.0f);
    morphane.voices.set ("Nearest", 1000.0f);
    // A high rate and short grains give enough starts to judge how evenly the points are picked.
    morphane.voices.set ("Rate", 200.0f);
    morphane.voices.set ("Size", 5.0f);
    morphane.voices.set ("GrainMax", 400.0f);
    morphane.puck (0);
    morphane.voices.noteOn (0, 60);
    morphane.play (3.0);

    std::set<int> segmentStarts;

    // The 90 starts are all different, because the last one within a tone, 29 * 3000 = 87000, lies
    // below the tone length of 96000.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < ClusterAnalysis::perCluster; ++j)
            segmentStarts.insert (k * ClusterTones::toneLength + j * 3000);

    const auto& starts = morphane.log.starts;
    ASSERT_GE (starts.size(), 400u);
    std::set<int> distinct;

    for (const int s : starts)
    {
        EXPECT_TRUE (segmentStarts.count (s) == 1) << s;
        distinct.insert (s);
    }

    // Point 0 comes as often as any other, not in place of the missing points.
    EXPECT_LT ((double) std::count (starts.begin(), starts.end(), 0) / (double) starts.size(), 0.05);
    // An even pick gives each of the 90 points about 1.1 percent of the starts, so 400 starts
    // should reach nearly all of them. The margin of ten points allows for chance.
    EXPECT_GE (distinct.size(), 80u);
}

TEST (MorphaneRendering, PointsWithoutASegmentRecordStartNoGrain)
{
    // The map has 90 points but only the 30 records of the first tone.
    PlayingMorphane morphane (ClusterAnalysis::perCluster);
    ASSERT_TRUE (morphane.analysed);
    morphane.voices.set ("Popcorn", 0.0f);
    morphane.voices.set ("Nearest", 9.0f);
    morphane.puck (2);
    morphane.voices.noteOn (0, 60);
    // Cluster 2 owns points 60 to 89 of the map, while the segment list ends at record 29. The
    // voice must stay exactly silent, and still play once the puck reaches points that have
    // records.
    EXPECT_EQ (rmsOf (morphane.play (0.5)), 0.0);
    EXPECT_EQ (morphane.grainsStarted(), 0u);

    morphane.puck (0);
    morphane.play (0.5);
    EXPECT_GT (morphane.grainsStarted(), 5u);
}

TEST (MorphaneRendering, MuteSwitchesAtItsEndsAndAMonoBufferGetsTheAverage)
{
    PlayingMorphane morphane;
    ASSERT_TRUE (morphane.analysed);
    morphane.voices.set ("Popcorn", 0.0f);
    morphane.puck (0);
    morphane.voices.noteOn (0, 60);
    morphane.play (0.2);

    // From 0 straight to 1: silent at once.
    morphane.voices.set ("Mute", 1.0f);
    EXPECT_EQ (rmsOf (morphane.voices.render (0, 64)), 0.0);
    morphane.voices.set ("Mute", 0.0f);
    EXPECT_GT (rmsOf (morphane.play (0.1)), 0.0);

    juce::AudioBuffer<float> mono (1, 64);
    juce::MidiBuffer midi;
    morphane.voices.set ("Mute", 1.0f);
    mono.clear();
    // Called directly because the blocks from voices.render have two channels. The buffer was
    // cleared, so a level above 0 comes from this call; it is expected even with Mute at 1.
    morphane.voices.processors[0]->process (mono, midi);
    EXPECT_GT (mono.getMagnitude (0, 64), 0.0f);
}

TEST (MorphaneRendering, BlockRenderingMatchesSampleBySampleRenderingWithThePoolFull)
{
    // Two voices share each engine's pool under a grain limit, so grains end and start inside
    // the blocks and compete for slots; pan and pitch move within each block.
    PlayingMorphane blockwise, samplewise;
    ASSERT_TRUE (blockwise.analysed && samplewise.analysed);

    constexpr int numBlocks = 150;
    using Slot = MorphaneOscillator::Slot;
    BlockSlotValues<MorphaneOscillator> slots {
        { Slot::PuckX, 0.5f }, { Slot::PuckY, 0.4f }, { Slot::Nearest, 9.0f }, { Slot::StartRand, 0.3f },
        { Slot::Size, 20.0f }, { Slot::SizeRand, 0.5f }, { Slot::Rate, 2000.0f }, { Slot::RateRand, 0.3f },
        { Slot::Width, 0.7f }, { Slot::WidthRand, 0.3f }, { Slot::PanRand, 0.5f }, { Slot::PitchRand, 0.3f },
        { Slot::LevelMod, 1.0f }, { Slot::LevelRand, 0.3f }, { Slot::Shape, 0.5f }, { Slot::GrainMax, 30.0f }
    };
    slots.ramp (Slot::Pan, -0.5f, 1.0f / 64.0f);
    slots.ramp (Slot::PitchMod, 0.0f, 0.05f);

    VoicesOnEngine<MorphaneOscillator, 2> a { blockwise.voices.engine() }, b { samplewise.voices.engine() };
    // Both sides get the same slot values and the same seed, 7. With different seeds the random
    // starts, sizes and pans would differ and the two renderings could not be compared.
    a.start (hostRate, slots, 7);
    b.start (hostRate, slots, 7);

    const auto outcome = renderBlocksBothWays (a.oscillators, a.engine, b.oscillators, b.engine, numBlocks,
                                               [] (const MorphaneOscillator& o) { return o.getNumActiveGrains(); });

    // The limit was reached, so the slot hand-over inside the blocks was exercised, on sound.
    EXPECT_EQ (outcome.mostGrains, 30);
    // Two silent renderings would match as well, so a minimum energy is required.
    EXPECT_GT (outcome.energy, 1.0);
}
}
