/*
 * Loads one 44.1 kHz pulse file into an engine set to 48 kHz, runs the cycle analysis and checks
 * the frequency found halfway through, then clears and reloads to see that finished results can
 * still be read but no longer count as current.
 */
#include "engines/VehicleSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vardel::test
{
TEST (CycleAnalysis, FrequenciesFollowTheFileRateAndResultsGoStaleWithTheirSamples)
{
    const auto folder = makeTemporaryFolder ("cycles");
    const auto steady44 = writePulses (folder.getChildFile ("steady44.wav"), 44100.0, 2.0, 60.0, 60.0);

    VardelSampleOscillatorSound sound;
    auto& engine = sound.engine;
    // An analysis that used this rate would give 60 * 48000 / 44100 = 65.3, far outside the 0.6
    // tolerance.
    engine.engineSampleRate.store (48000.0f);
    ASSERT_TRUE (sound.loadSampleFiles ({ steady44 }).replaced);
    sound.setOpen (true);

    engine.cycleSettings[0].store (0.6f);
    engine.analysisKind.store (1);
    engine.analyseFirstSample();
    ASSERT_TRUE (waitForCurrentResults (engine));

    {
        const auto results = engine.acquireResults();
        ASSERT_FALSE (results->lookupList.empty());
        const auto& middle = results->lookupList[results->lookupList.size() / 2];
        // At the host's 48 kHz the cycles would read 8.8 % fast.
        EXPECT_NEAR (middle.frequency, 60.0f, 0.6f);
        EXPECT_EQ (results->sampleSet, engine.sampleSet.load());
    }

    // A clear or a load leaves the old results in place, but no longer current.
    sound.clearSamples();
    EXPECT_FALSE (engine.isCurrent (*engine.acquireResults()));

    // Loading the same file again does not make the old results current.
    ASSERT_TRUE (sound.loadSampleFiles ({ steady44 }).replaced);
    sound.setOpen (true);
    EXPECT_FALSE (engine.isCurrent (*engine.acquireResults()));
    EXPECT_TRUE (engine.acquireResults()->complete);

    engine.analyseFirstSample();
    EXPECT_TRUE (waitForCurrentResults (engine));
}
}
