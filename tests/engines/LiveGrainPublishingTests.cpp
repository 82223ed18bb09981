/*
 * Checks that the grains published for display match the engine's pool after each round of voice
 * blocks. Two voices play one Morphane engine; after both have rendered, the published frame is
 * copied and compared with a list built directly from the pool. The notes start only once the
 * analysis results are current.
 */
#include "engines/MorphaneSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vardel::test
{
namespace
{
    /** The pool's grains in use, as the views are meant to see them. */
    std::vector<LiveGrain> grainsInUse (const SampleEngine& engine)
    {
        // Filled in pool order. The test compares whole vectors, so the published grains must have
        // the same order as well as the same values.
        std::vector<LiveGrain> found;

        for (const auto& grain : engine.grains)
            if (grain.inUse)
                found.push_back ({ grain.envelope, { grain.features[0], grain.features[1], grain.features[2] } });

        return found;
    }

    std::vector<LiveGrain> published (VardelSampleOscillatorSound& sound)
    {
        const auto& frame = sound.liveGrains.latest();
        // Copies just the first count entries; the rest of the frame's storage is not part of what
        // was published.
        return { frame.grains.begin(), frame.grains.begin() + frame.count };
    }
}

TEST (LiveGrainPublishing, EveryVoiceBlockPublishesThePoolsSoundingGrains)
{
    const auto tones = ClusterTones::write (makeTemporaryFolder ("livegrains").getChildFile ("tones.wav"));
    MorphaneVoices voices ("Morphane", 2, 48000.0, 64, "Morphane0");
    voices.engine().setCorpusAnalysis (std::make_unique<ClusterAnalysis>());
    voices.set ("Rate", 60.0f);
    voices.set ("Popcorn", 0.0f);
    voices.set ("Nearest", 5.0f);
    voices.set ("PuckX", ClusterTones::centres[1][0]);
    voices.set ("PuckY", ClusterTones::centres[1][1]);
    voices.module->loadSamples ({ tones.getFullPathName() });
    // Pumps messages while it waits, for up to ten seconds, and requires results that exist and
    // are also current.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const auto results = voices.engine().acquireResults();
        return results && voices.engine().isCurrent (*results);
    }, 10000));

    auto& sound = voices.module->getSound();
    EXPECT_TRUE (published (sound).empty());

    voices.noteOn (0, 60);
    voices.noteOn (1, 67);
    size_t mostSeen = 0;

    for (int block = 0; block < 200; ++block)
    {
        voices.render (0, 64);
        voices.render (1, 64);
        const auto shown = published (sound);
        ASSERT_EQ (shown, grainsInUse (voices.engine())) << "block " << block;
        mostSeen = std::max (mostSeen, shown.size());

        for (const auto& grain : shown)
        {
            EXPECT_GE (grain.level, 0.0f);
            EXPECT_LE (grain.level, 1.0f);
            // With the puck on a cluster's centre, the five nearest candidates should lie close
            // around it, so a grain from another cluster would show here.
            EXPECT_NEAR (grain.position[0], ClusterTones::centres[1][0], 0.06f);
            EXPECT_NEAR (grain.position[1], ClusterTones::centres[1][1], 0.06f);
        }
    }

    // Both voices' grains overlap in the one pool.
    EXPECT_GE (mostSeen, 4u);

    // Reset voices leave nothing on show, though no block renders after them.
    voices.voice (0).reset();
    voices.voice (1).reset();
    // Checked without rendering in between, so the resets themselves must have published the empty
    // frame.
    EXPECT_TRUE (published (sound).empty());
}
}
