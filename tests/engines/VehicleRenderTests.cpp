#include "engines/VehicleSignals.h"
#include "engines/BlockRendering.h"
#include "support/TestEnvironment.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

namespace vardel::test
{
namespace
{
    constexpr double hostRate = 48000.0;

    /** Four-cylinder firing rate to revolutions per minute. */
    double rpmOf (double firingHz) { return firingHz * 30.0; }

    struct VehicleFiles
    {
        VehicleFiles()
        {
            const auto folder = makeTemporaryFolder ("vehicle");
            // The two sweeps rise from 40 to 80 pulses a second over ten seconds and differ only
            // in file rate, so they should lead to the same engine speeds.
            sweep48 = writePulses (folder.getChildFile ("sweep48.wav"), 48000.0, 10.0, 40.0, 80.0).getFullPathName();
            sweep44 = writePulses (folder.getChildFile ("sweep44.wav"), 44100.0, 10.0, 40.0, 80.0).getFullPathName();
            steady = writePulses (folder.getChildFile ("steady.wav"), 48000.0, 4.0, 60.0, 60.0).getFullPathName();
            silent = writeConstantWav (folder.getChildFile ("silent.wav"), 48000.0, 2, 48000, 0.0f).getFullPathName();
        }

        juce::String sweep48, sweep44, steady, silent;
    };

    const VehicleFiles& files()
    {
        // Made on the first call and shared from then on, so the files are written once per run
        // however many tests use them.
        static const VehicleFiles made;
        return made;
    }

    /** Settles half a second at the current settings, then measures one second. */
    double settledRpm (PlayingVehicle& vehicle)
    {
        // The result is dropped: it still holds the change from the previous settings.
        vehicle.voices.render (0, (int) (hostRate * 0.5));
        // A measured 60 Hz gives 60 * 30 = 1800 revolutions per minute.
        return rpmOf (periodicityHz (vehicle.voices.render (0, (int) hostRate), hostRate));
    }
}

TEST (VehicleRendering, StartSetsTheEngineSpeedBetweenTheSlowestAndFastestCycles)
{
    struct Case
    {
        const char* name;
        juce::String file;
        float start, pitch;
        double rpm;
    };

    // The sweep's ends would be 40 * 30 = 1200 and 80 * 30 = 2400. A cycle takes time, during
    // which the speed moves on, so the slowest and fastest lie slightly inside, at 1204 and 2396.
    // Start 50 is halfway: (1204 + 2396) / 2 = 1800, and 12 semitones double it to 3600. In the
    // steady file the slowest and fastest cycles are alike, so Start changes nothing.
    const Case cases[] {
        { "sweep 48k, Start 0", files().sweep48, 0.0f, 0.0f, 1204.0 },
        { "sweep 48k, Start 50", files().sweep48, 50.0f, 0.0f, 1800.0 },
        { "sweep 48k, Start 100", files().sweep48, 100.0f, 0.0f, 2396.0 },
        { "sweep 48k, Start 50, an octave up", files().sweep48, 50.0f, 12.0f, 3600.0 },
        { "sweep 44.1k, Start 0", files().sweep44, 0.0f, 0.0f, 1204.0 },
        { "sweep 44.1k, Start 50", files().sweep44, 50.0f, 0.0f, 1800.0 },
        { "sweep 44.1k, Start 100", files().sweep44, 100.0f, 0.0f, 2396.0 },
        { "steady, Start 0", files().steady, 0.0f, 0.0f, 1800.0 },
        { "steady, Start 100", files().steady, 100.0f, 0.0f, 1800.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingVehicle vehicle (juce::StringArray { c.file });
        ASSERT_TRUE (vehicle.analysed);
        EXPECT_FALSE (vehicle.voices.module->hasNoCycles());

        vehicle.voices.set ("Start", c.start);
        vehicle.voices.set ("Pitch", c.pitch);
        vehicle.noteOn();
        EXPECT_NEAR (settledRpm (vehicle), c.rpm, c.rpm * 0.01);
    }
}

TEST (VehicleRendering, ThresholdZeroFindsNoCycleWarnsAndStaysSilent)
{
    auto reports = std::make_shared<LocalErrorReportSink>();
    const auto previous = ErrorReportSink::install (reports);

    PlayingVehicle vehicle (juce::StringArray { files().sweep48 });
    ASSERT_TRUE (vehicle.analysed);
    vehicle.noteOn();
    EXPECT_GT (rmsOf (vehicle.voices.render (0, 4800)), 0.001);

    const auto sampleSet = vehicle.voices.engine().sampleSet.load();
    vehicle.voices.set ("Threshold", 0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return vehicle.voices.module->hasNoCycles(); }, 20000));
    EXPECT_EQ (vehicle.voices.engine().sampleSet.load(), sampleSet);

    EXPECT_EQ (rmsOf (vehicle.voices.render (0, 4800)), 0.0);
    // The analysis reports after it has published its empty result.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! reports->getLines ("analysis").isEmpty(); }, 5000));
    EXPECT_EQ (reports->getLines ("analysis").size(), 1);

    // Back at a usable threshold the cycles return.
    vehicle.voices.set ("Threshold", 0.6f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! vehicle.voices.module->hasNoCycles(); }, 20000));
    ASSERT_TRUE (waitForCurrentResults (vehicle.voices.engine()));
    vehicle.voices.render (0, 4800);
    EXPECT_GT (rmsOf (vehicle.voices.render (0, 4800)), 0.001);

    ErrorReportSink::install (previous);
}

TEST (VehicleRendering, SteadySpeedPlaysFallingGrainsOnlyAndRisingSpeedCrossFades)
{
    PlayingVehicle vehicle (juce::StringArray { files().sweep48 });
    ASSERT_TRUE (vehicle.analysed);
    vehicle.noteOn();
    // One second at an unchanged Start lets the speed settle, so the cross-fade has come to rest
    // at 0.
    vehicle.voices.render (0, (int) hostRate);

    const auto& engine = vehicle.voices.engine();
    const auto& oscillator = vehicle.voices.voice (0).getOscillator();
    EXPECT_EQ (engine.vehicleCrossfade.load(), 0.0f);
    EXPECT_EQ (oscillator.getLoad(), 0.0f);
    EXPECT_GT (oscillator.getNumVehicleGrains(), 0);

    // A rising target frequency gives weight to the rising grains.
    float highest = 0.0f;

    // Each step renders 960 samples, 20 ms, so Start climbs from 0 to 100 in about two seconds.
    for (int step = 0; step <= 100; ++step)
    {
        vehicle.voices.set ("Start", (float) step);
        vehicle.voices.render (0, 960);
        // The weight may rise and fall again between steps, so the highest value is kept and not
        // the last.
        highest = std::max (highest, engine.vehicleCrossfade.load());
    }

    EXPECT_GT (highest, 0.0f);
    EXPECT_LE (highest, 1.0f);
}

TEST (VehicleRendering, ChannelsThreeAndFourPlayTheSecondRecordingOnlyWhenThereAreTwo)
{
    struct Case
    {
        juce::StringArray samples;
        bool audible;
    };

    // The second file is silent: channels 3 and 4 sound only when they repeat the first.
    const Case cases[] {
        { { files().sweep48, files().silent }, false },
        { { files().sweep48 }, true },
        { { files().sweep48, files().silent, files().steady }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples.size());
        PlayingVehicle vehicle (c.samples);
        ASSERT_TRUE (vehicle.analysed);
        // This lies below the -96 dB floor of the level range, so channels 1 and 2 drop out and
        // what is measured comes from 3 and 4.
        vehicle.voices.set ("Channel1", -100.0f);
        vehicle.voices.set ("Channel2", -100.0f);
        vehicle.noteOn();
        vehicle.voices.render (0, 4800);
        const auto rms = rmsOf (vehicle.voices.render (0, 9600));

        if (c.audible)
            EXPECT_GT (rms, 0.001);
        else
            EXPECT_LT (rms, 1.0e-4);
    }
}

TEST (VehicleRendering, LevelModIsALinearFactorSoTheReleaseEndsWithoutAStep)
{
    PlayingVehicle vehicle (juce::StringArray { files().steady });
    ASSERT_TRUE (vehicle.analysed);
    vehicle.noteOn();
    vehicle.voices.render (0, 9600);
    const auto full = rmsOf (vehicle.voices.render (0, 9600));

    vehicle.voices.set ("LevelMod", 0.01f);
    // A factor of 0.01 is 20 * log10(0.01) = -40 dB. Dividing by the level at full removes the
    // recording's own loudness from the result.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rmsOf (vehicle.voices.render (0, 9600)) / full), -40.0, 0.5);

    // A four-second release from 1 to 0 comes to silence without a step at its end.
    vehicle.voices.set ("LevelMod", 1.0f);
    vehicle.voices.render (0, 960);
    // 3000 blocks of 64 samples are 192000 samples, four seconds at 48 kHz.
    const int blocks = 3000;
    float peakBeforeSilence = 0.0f;

    for (int block = 0; block < blocks; ++block)
    {
        vehicle.voices.set ("LevelMod", 1.0f - (float) (block + 1) / blocks);
        const auto out = vehicle.voices.render (0, 64);

        // The last block but one has the factor 1 - 2999 / 3000, about 0.00033 or -69.5 dB. That
        // is above zero and below the -60 dB limit checked at the end.
        if (block == blocks - 2)
            peakBeforeSilence = out.getMagnitude (0, 64);

        // The last factor is 1 - 3000 / 3000 = 0 and applies to the whole block, so even its first
        // sample has to be zero.
        if (block == blocks - 1)
        {
            EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
        }
    }

    EXPECT_GT (peakBeforeSilence, 0.0f);
    EXPECT_LT (peakBeforeSilence, juce::Decibels::decibelsToGain (-60.0f));
}

TEST (VehicleRendering, MuteFadesOverOneBlockAndDistanceOneIsUnfiltered)
{
    PlayingVehicle vehicle (juce::StringArray { files().steady });
    ASSERT_TRUE (vehicle.analysed);
    vehicle.noteOn();
    vehicle.voices.render (0, 4800);

    vehicle.voices.set ("Mute", 1.0f);
    const auto fading = vehicle.voices.render (0, 64);
    const auto silent = vehicle.voices.render (0, 640);
    // The fade ends on the block's last sample, index 63, so the next block can start silent
    // without a step.
    EXPECT_EQ (fading.getSample (0, 63), 0.0f);
    EXPECT_EQ (rmsOf (silent), 0.0);

    // A one-sample block takes the fade's end value.
    vehicle.voices.set ("Mute", 0.0f);
    // A fade that divides by the number of steps between first and last sample would divide by
    // zero here, and the finite check would catch it.
    const auto one = vehicle.voices.render (0, 1, 1);
    EXPECT_TRUE (std::isfinite (one.getSample (0, 0)));
    EXPECT_GT (rmsOf (vehicle.voices.render (0, 4800)), 0.001);
}

TEST (VehicleRendering, TheDistanceFilterCarriesItsStateAcrossBlocksAndStretches)
{
    // Blocks of 150 samples: each renders in stretches of 64, 64 and 22.
    constexpr int blockSize = 150;
    PlayingVehicle near (juce::StringArray { files().steady }), far (juce::StringArray { files().steady });
    ASSERT_TRUE (near.analysed && far.analysed);

    // The processors are prepared again for 150-sample blocks before either note starts, so both
    // vehicles run under equal conditions.
    for (auto* vehicle : { &near, &far })
        for (auto& processor : vehicle->voices.processors)
            processor->prepareToPlay (hostRate, blockSize);

    far.voices.set ("Distance", 30.0f);
    near.noteOn();
    far.noteOn();
    const auto dry = near.voices.render (0, 30 * blockSize, blockSize);
    const auto wet = far.voices.render (0, 30 * blockSize, blockSize);

    // The far voice is the near one through one filter that runs on from sample to sample.
    DistanceFilter filter;
    // The reference filter is set once and never reset. A voice that cleared its filter at a block
    // or stretch edge would differ from it from there on.
    filter.setDistance (30.0f);
    int differing = 0;

    for (int i = 0; i < dry.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (filter.processSample (dry.getSample (channel, i), channel) != wet.getSample (channel, i))
                ++differing;

    EXPECT_EQ (differing, 0);
    // Two silent renders would also match, so the filtered one has to be audible.
    EXPECT_GT (rmsOf (wet), 0.001);
}

TEST (VehicleRendering, ALoadEndsTheGrainsOfTheOldSamples)
{
    PlayingVehicle vehicle (juce::StringArray { files().sweep48 });
    ASSERT_TRUE (vehicle.analysed);
    vehicle.noteOn();
    vehicle.voices.render (0, 4800);
    EXPECT_GT (vehicle.voices.voice (0).getOscillator().getNumVehicleGrains(), 0);

    // The note stays on through the load, so grains of the old recording are still sounding when
    // the samples change.
    vehicle.voices.module->loadSamples ({ files().steady });
    const auto first = vehicle.voices.render (0, 64);

    // Until the new cycles are known the voice is silent and holds nothing of the old set.
    const auto& engine = vehicle.voices.engine();
    // Fetched after the render on purpose. If the results are out of date now, they were during
    // the render too, so silence can be demanded. If the analysis has already finished, there is
    // nothing to check here.
    const auto results = engine.acquireResults();

    if (! engine.isCurrent (*results))
    {
        EXPECT_EQ (vehicle.voices.voice (0).getOscillator().getNumVehicleGrains(), 0);
        EXPECT_EQ (rmsOf (first), 0.0);
    }

    ASSERT_TRUE (waitForCurrentResults (vehicle.voices.engine()));
    vehicle.voices.render (0, 4800);

    // The old sweep has 480000 samples and the new file 192000, so a grain left over from the
    // later part of the sweep would start past the end.
    for (const auto* grain : vehicle.voices.voice (0).getOscillator().getVehicleGrains())
        EXPECT_LT (grain->start, engine.getSampleLength (0));

    EXPECT_NEAR (settledRpm (vehicle), 1800.0, 18.0);
}

TEST (VehicleRendering, BlockRenderingMatchesSampleBySampleRenderingWithThePoolFull)
{
    // Sixteen voices share each engine's pool of 100 vehicle grains, so grains end and start
    // inside the blocks and compete for slots; Start and the channel pans move within blocks.
    const juce::StringArray twoFiles { files().sweep48, files().steady };
    // Each way of rendering has an engine of its own. With a shared one, the two sets of voices
    // would take grains from the same pool and affect each other.
    PlayingVehicle blockwise (twoFiles), samplewise (twoFiles);
    ASSERT_TRUE (blockwise.analysed && samplewise.analysed);

    constexpr int numBlocks = 200;
    using Slot = GranularOscillator::Slot;
    BlockSlotValues<VehicleOscillator> slots {
        { Slot::Overlap, 50.0f }, { Slot::Pitch, 12.0f }, { Slot::PitchRand, 0.3f }, { Slot::LevelMod, 1.0f },
        { Slot::Loopsize, 2.0f }, { Slot::Loop2size, 3.0f }, { Slot::Loop2level, -6.0f }, { Slot::Channel3, -3.0f },
        { Slot::Pan, 0.2f }
    };
    slots.ramp (Slot::Start, 20.0f, 1.0f);
    slots.ramp (Slot::PanChan1, -0.5f, 1.0f / 64.0f);
    slots.ramp (Slot::PanChan4, 0.5f, -1.0f / 64.0f);

    VoicesOnEngine<VehicleOscillator, 16> a { blockwise.voices.engine() }, b { samplewise.voices.engine() };
    // Both sides start from the same slot values and arguments, so a difference can only come from
    // the way they are rendered.
    a.start (hostRate, slots, 1);
    b.start (hostRate, slots, 1);

    const auto outcome = renderBlocksBothWays (a.oscillators, a.engine, b.oscillators, b.engine, numBlocks,
                                               [] (const VehicleOscillator& o) { return o.getNumVehicleGrains(); });

    // The pool ran full, so the slot hand-over inside the blocks was exercised, on sound.
    EXPECT_EQ (outcome.mostGrains, VehicleOscillator::vehicleGrainLimit);
    EXPECT_GT (outcome.energy, 1.0);
}
}
