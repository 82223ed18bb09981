/*
 * Tests the sampler and granular modes through rendered audio and through the engine's grain pool,
 * along with the delay line and phasor as units. Most engine tests write a small wav, load it into
 * a LoadedEngine, set parameters, start a note and then inspect the output or the pool. Constant
 * files expose fades and levels, sine files expose pitch. The last tests drive two equal engines,
 * one block by block and one sample by sample, and compare the outcomes. Voices keep state between
 * render calls, so the order of those calls is part of each test.
 */
#include "engines/BlockRendering.h"
#include "engines/EngineVoices.h"
#include "engines/dsp/DelayLine.h"
#include "engines/dsp/DistanceFilter.h"
#include "engines/dsp/Phasor.h"
#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::EngineVoices;

namespace
{
constexpr double testRate = 48000.0;

/** Frequency of a sine from its rising zero crossings, interpolated between samples. */
double measureFrequency (const float* x, int from, int to, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = from + 1; i < to; ++i)
    {
        // Below zero on one side and at or above it on the other, so a sample of exactly zero
        // counts as one crossing and not two.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The straight line between the two samples gives the fraction: -0.25 followed by 0.75
            // crosses a quarter of a sample after i - 1.
            const auto t = (double) (i - 1) + (double) (-x[i - 1] / (x[i] - x[i - 1]));

            if (first < 0.0)
                first = t;
            else
                ++crossings;

            last = t;
        }
    }

    // The first crossing only marks the start, so crossings counts whole periods between first and
    // last. Fewer than two crossings leave no period to measure, and the result is 0.
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

/** The sample index of the one grain in use, -1 for none. */
int playingSample (const vardel::SampleEngine& engine)
{
    // Stops at the first grain in use, so the answer is meaningful only while one grain plays. The
    // order test resets its voice before each note for this reason.
    for (const auto& grain : engine.grains)
        if (grain.inUse)
            return grain.sampleIndex;

    return -1;
}

struct LoadedEngine : EngineVoices
{
    LoadedEngine (const juce::Array<juce::File>& files, int numVoices = 1, int blockSize = 64)
        : EngineVoices (numVoices, testRate, blockSize)
    {
        // Loads straight into the sound and throws unless the samples were replaced, so a test
        // never goes on with an empty engine.
        if (! module->getSound().loadSampleFiles (files).replaced)
            throw std::runtime_error ("load failed");
    }
};
}

TEST (SamplerMode, SequentialOrderPlaysEachSampleInTurnAndSkipsMutedOnes)
{
    const auto folder = vardel::test::makeTemporaryFolder ("order");
    juce::Array<juce::File> files;

    for (int i = 0; i < 3; ++i)
        files.add (vardel::test::writeConstantWav (folder.getChildFile ("s" + juce::String (i) + ".wav"), testRate, 1, 4800, 0.2f));

    LoadedEngine voices (files);
    std::vector<int> played;

    auto playNote = [&] {
        // The reset clears away the previous note, and the 64 samples rendered after noteOn let
        // the new grain appear in the pool before it is looked up.
        voices.voice (0).reset();
        voices.noteOn (0, 60);
        voices.render (0, 64);
        played.push_back (playingSample (voices.engine()));
    };

    for (int note = 0; note < 4; ++note)
        playNote();

    EXPECT_EQ (played, (std::vector<int> { 0, 1, 2, 0 }));

    played.clear();
    // The turn carries on from the notes before: sample 0 played last, so 1 would follow. Being
    // muted it is passed over, which gives 2, then 0, then 2 again.
    voices.engine().setSampleMuted (1, true);

    for (int note = 0; note < 3; ++note)
        playNote();

    EXPECT_EQ (played, (std::vector<int> { 2, 0, 2 }));
}

TEST (SamplerMode, NoteSixtyPlaysTheFileAtItsPitchAndPitchTransposes)
{
    const auto folder = vardel::test::makeTemporaryFolder ("pitch");
    // The file's rate differs from the engine's on purpose. Reading it one frame per output sample
    // would give 440 * 48000 / 44100, about 479 Hz, far outside the tolerance.
    const auto sine = vardel::test::writeSineWav (folder.getChildFile ("a440.wav"), 44100.0, 2, 2.0, 440.0);

    for (const auto& [pitch, expected] : { std::pair { 0.0f, 440.0 }, std::pair { 12.0f, 880.0 } })
    {
        SCOPED_TRACE (pitch);
        LoadedEngine voices (juce::Array<juce::File> { sine });
        voices.set ("Pitch", pitch);
        voices.noteOn (0, 60);
        // 36000 samples are 0.75 s. An octave up that uses 1.5 s of the 2 s file, so the sound
        // does not run out while it is measured; the first 2000 samples are skipped to leave out
        // the onset.
        const auto out = voices.render (0, 36000);

        EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 2000, 36000, testRate), expected, 0.5);
        EXPECT_NEAR (measureFrequency (out.getReadPointer (1), 2000, 36000, testRate), expected, 0.5);
    }
}

TEST (SamplerMode, LoopFadesAreRaisedCosinesWithoutClicks)
{
    const auto folder = vardel::test::makeTemporaryFolder ("loop");
    const int frames = 4800;
    const auto dc = vardel::test::writeConstantWav (folder.getChildFile ("dc.wav"), testRate, 1, frames, 0.5f);
    LoadedEngine voices (juce::Array<juce::File> { dc });
    voices.set ("SALoop", 1.0f);
    voices.noteOn (0, 60);

    const int total = 3 * frames;
    const auto out = voices.render (0, total);
    const auto* x = out.getReadPointer (0);
    // Taken in the middle of the first pass, 2400 samples from either end and so clear of the
    // fades.
    const auto steady = x[frames / 2];
    // 4 ms at 48 kHz, which is 192 samples.
    const int fade = (int) (0.004 * testRate);

    ASSERT_GT (steady, 0.1f);

    // Each restart passes through silence, and level comes back along the fade.
    for (int junction = frames; junction < total - fade; junction += frames)
    {
        SCOPED_TRACE (junction);
        float lowest = 1.0f;
        int lowestAt = 0;

        // The silent point is searched for within 20 samples either side, and the fade is then
        // measured from where it was found. A raised cosine is at half level midway, here 96
        // samples later.
        for (int i = junction - 20; i < junction + 20; ++i)
            if (std::abs (x[i]) < lowest)
                lowest = std::abs (x[lowestAt = i]);

        EXPECT_LT (lowest, 0.001f);
        EXPECT_NEAR (x[lowestAt + fade / 2], steady * 0.5f, steady * 0.05f);
        EXPECT_NEAR (x[lowestAt + fade + 10], steady, steady * 0.01f);
    }

    // No sample step is steeper than the raised cosine's steepest slope.
    const auto steepestFadeStep = steady * juce::MathConstants<float>::halfPi / (float) fade;
    float largestStep = 0.0f;

    // Starts after the note's own onset. The lower bound below matters as well: a linear fade
    // would step by steady / fade, about 0.64 of the steepest cosine step, and fail the 0.8 limit.
    for (int i = fade * 2; i < total; ++i)
        largestStep = std::max (largestStep, std::abs (x[i] - x[i - 1]));

    EXPECT_LT (largestStep, steepestFadeStep * 1.1f);
    EXPECT_GT (largestStep, steepestFadeStep * 0.8f);
}

TEST (GranularMode, RateHundredStartsHundredGrainsPerSecondAndOneSampleBlocksStayFinite)
{
    const auto folder = vardel::test::makeTemporaryFolder ("granular");
    const auto sine = vardel::test::writeSineWav (folder.getChildFile ("tone.wav"), testRate, 2, 1.0, 220.0);
    LoadedEngine voices (juce::Array<juce::File> { sine });
    voices.set ("Mode", 0.5f);
    voices.set ("Rate", 100.0f);
    voices.set ("Size", 1.0f);
    voices.set ("Shape", 0.5f);
    voices.noteOn (0, 60);

    int starts = 0;
    bool finite = true;

    for (int i = 0; i < (int) testRate; ++i)
    {
        const auto out = voices.render (0, 1, 1);
        finite = finite && std::isfinite (out.getSample (0, 0)) && std::isfinite (out.getSample (1, 0));

        // Progress times length turns the fraction back into samples. The limit of 1.5 lies
        // between one elapsed sample and two, so looking after each one-sample block counts a
        // grain as it starts and not again.
        for (const auto& grain : voices.engine().grains)
            if (grain.inUse && grain.progress * (float) grain.length < 1.5f)
                ++starts;
    }

    // One grain more or less is allowed for where the starts fall against the ends of the second.
    EXPECT_NEAR (starts, 100, 1);
    EXPECT_TRUE (finite);
    EXPECT_TRUE (voices.voice (0).isActive());
}

TEST (GranularMode, GrainMaxOneKeepsOneGrainAcrossAllVoices)
{
    const auto folder = vardel::test::makeTemporaryFolder ("grainmax");
    const auto sine = vardel::test::writeSineWav (folder.getChildFile ("tone.wav"), testRate, 1, 1.0, 220.0);
    LoadedEngine voices (juce::Array<juce::File> { sine }, 8);
    voices.set ("Mode", 0.5f);
    voices.set ("Rate", 300.0f);
    voices.set ("Size", 2.0f);
    voices.set ("GrainMax", 1.0f);

    for (int v = 0; v < 8; ++v)
        voices.noteOn (v, 60 + v);

    int mostInUse = 0, blocksWithGrain = 0;

    for (int block = 0; block < 200; ++block)
    {
        for (int v = 0; v < 8; ++v)
        {
            // The pool is looked at after each voice and not once per round, so a second grain
            // started by any voice shows before another voice renders.
            voices.render (v, 64);
            const auto inUse = voices.engine().countGrainsInUse();
            mostInUse = std::max (mostInUse, inUse);
            blocksWithGrain += inUse > 0 ? 1 : 0;
        }
    }

    EXPECT_EQ (mostInUse, 1);
    // 200 rounds of 8 voices give 1600 looks; more than half must find a grain, so the limit is
    // not met by mostly staying silent.
    EXPECT_GT (blocksWithGrain, 800);
}

TEST (EngineVoice, MuteFadesOverOneBlockThenSilenceAndBack)
{
    const auto folder = vardel::test::makeTemporaryFolder ("mute");
    const auto dc = vardel::test::writeConstantWav (folder.getChildFile ("dc.wav"), testRate, 1, 48000, 0.5f);
    LoadedEngine voices (juce::Array<juce::File> { dc });
    voices.noteOn (0, 60);

    const auto before = voices.render (0, 4800);
    const auto steady = before.getSample (0, 4799);
    ASSERT_GT (steady, 0.1f);

    // The fade is linear before the distance filter: filter the ideal ramps the same way.
    vardel::DistanceFilter reference;
    reference.setDistance (1.0f);

    // The reference has to be settled at the steady level, as the voice's own filter is by now, or
    // its start-up would show as a difference in the first ramp.
    for (int i = 0; i < 4000; ++i)
        reference.processSample (steady, 0);

    // Advances the reference by 64 samples per call. It must therefore be called once for each
    // rendered block, in the same order, or the two filters drift apart.
    auto expectRamp = [&] (const juce::AudioBuffer<float>& block, bool falling)
    {
        for (int l = 0; l < 64; ++l)
        {
            // Dividing by 63 makes the ramp reach its ends inside the block: falling, sample 0 has
            // gain 1 and sample 63 has gain 0.
            const auto d = falling ? 1.0f - (float) l / 63.0f : (float) l / 63.0f;
            EXPECT_NEAR (block.getSample (0, l), reference.processSample (steady * d, 0), 1.0e-3f) << l;
        }
    };

    voices.set ("Mute", 1.0f);
    expectRamp (voices.render (0, 64), true);

    // Muted: only the filter's tail of the ramp, then silence.
    const auto muted = voices.render (0, 64);

    for (int l = 0; l < 64; ++l)
        EXPECT_NEAR (muted.getSample (0, l), reference.processSample (0.0f, 0), 1.0e-4f) << l;

    EXPECT_LT (voices.render (0, 64).getMagnitude (0, 64), 1.0e-6f);

    // The block rendered just above did not pass through the reference, so 64 zeros bring it level
    // again before the rising ramp is compared.
    for (int i = 0; i < 64; ++i)
        reference.processSample (0.0f, 0);

    voices.set ("Mute", 0.0f);
    expectRamp (voices.render (0, 64), false);

    // One-sample blocks at each change take the fade's end value.
    voices.set ("Mute", 1.0f);
    // A ramp spread as l / (n - 1) would be 0 / 0 for a single sample, so these blocks check that
    // the output stays finite.
    const auto single = voices.render (0, 1, 1);
    EXPECT_TRUE (std::isfinite (single.getSample (0, 0)));
    voices.set ("Mute", 0.0f);
    const auto back = voices.render (0, 1, 1);
    EXPECT_TRUE (std::isfinite (back.getSample (0, 0)));
}

TEST (EngineVoice, VehicleModeRendersSilenceAndSamplerVoiceEndsWithItsGrains)
{
    const auto folder = vardel::test::makeTemporaryFolder ("vehicle");
    const auto dc = vardel::test::writeConstantWav (folder.getChildFile ("dc.wav"), testRate, 1, 480, 0.5f);
    LoadedEngine voices (juce::Array<juce::File> { dc });

    voices.noteOn (0, 60);
    EXPECT_GT (voices.render (0, 64).getMagnitude (0, 0, 64), 0.1f);
    EXPECT_TRUE (voices.voice (0).isActive());
    // With the 64 samples before it this makes 1024, well past the 480 frames of the file, so the
    // grain has ended and the voice with it.
    voices.render (0, 960);
    EXPECT_FALSE (voices.voice (0).isActive());

    voices.set ("Mode", 1.0f);
    EXPECT_EQ (voices.engine().engineType.load(), 2);
    voices.voice (0).reset();
    voices.noteOn (0, 60);
    const auto out = voices.render (0, 256);
    EXPECT_LT (out.getMagnitude (0, 256), 1.0e-6f);
    // Unlike the sampler voice, this one stays active although it renders silence.
    EXPECT_TRUE (voices.voice (0).isActive());

    // A closed lock leaves the block as it was given.
    voices.module->getSound().clearSamples();
    juce::AudioBuffer<float> given (2, 64);
    given.clear();
    // A single marked sample tells an untouched block from one that was cleared or added to; the
    // comparison below is exact.
    given.setSample (0, 10, 0.7f);
    juce::MidiBuffer midi;
    voices.processors[0]->process (given, midi);
    EXPECT_EQ (given.getSample (0, 10), 0.7f);
}

TEST (DelayLine, InterpolatedReadsHitStoredSamplesAtWholePositions)
{
    vardel::DelayLine line (8);

    for (int i = 0; i < 8; ++i)
        line.write ((float) (i * i));

    for (const int mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (mode);
        line.interpolationMode = mode;

        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ (line.readInterpolated ((float) i), (float) (i * i));
    }

    line.interpolationMode = vardel::DelayLine::linear;
    // The neighbours are 4 and 9: a quarter of the way gives 5.25. At 2.5 the cosine weight is one
    // half as well, which gives 6.5.
    EXPECT_FLOAT_EQ (line.readInterpolated (2.25f), 4.0f + 0.25f * 5.0f);
    line.interpolationMode = vardel::DelayLine::cosine;
    EXPECT_FLOAT_EQ (line.readInterpolated (2.5f), 6.5f);
    // A mode outside the four known ones reads as 0.
    line.interpolationMode = 7;
    EXPECT_EQ (line.readInterpolated (2.5f), 0.0f);
}

TEST (Phasor, WrapsOncePerCycle)
{
    vardel::Phasor phasor;
    // A quarter is exact in binary, so 16 steps are four full cycles with no rounding to shift a
    // wrap.
    phasor.increment = 0.25f;
    int wraps = 0;

    for (int i = 0; i < 16; ++i)
    {
        phasor.advance();
        wraps += phasor.wrapped ? 1 : 0;
    }

    EXPECT_EQ (wraps, 4);
    // After force a single advance reports a wrap, although 0.25 alone would not complete a cycle.
    phasor.force();
    phasor.advance();
    EXPECT_TRUE (phasor.wrapped);
}

using GranularSlot = vardel::GranularOscillator::Slot;
using GranularSlots = vardel::test::BlockSlotValues<vardel::GranularOscillator>;

/** Two voices on each of two engines over a sine file of its own, in one engine mode, with
    pan and pitch moving within each block unless the slots hold still: one engine's voices
    render block by block, the other's sample by sample. */
struct RenderedBothWays
{
    RenderedBothWays (const char* name, double seconds)
        : folder (vardel::test::makeTemporaryFolder (name)),
          files { vardel::test::writeSineWav (folder.getChildFile ("s.wav"), testRate, 2, seconds, 330.0) },
          blockwise (files), samplewise (files)
    {
    }

    vardel::test::BlockRenderingOutcome run (int engineType, GranularSlots& slots, float tolerance, bool moving = true)
    {
        if (moving)
        {
            slots.ramp (GranularSlot::Pan, -0.5f, 1.0f / 64.0f);
            slots.ramp (GranularSlot::PitchMod, 0.0f, 0.05f);
        }

        // Both sides get the same mode, slots and start arguments, so a difference in the outcome
        // comes from the way of rendering. The mode is set before the voices start.
        for (auto* side : { &a, &b })
        {
            side->engine.engineType = engineType;
            side->start (testRate, slots, 7);
        }

        return vardel::test::renderBlocksBothWays (a.oscillators, a.engine, b.oscillators, b.engine, 120,
                                                   [] (const vardel::GranularOscillator& o) { return o.getNumActiveGrains(); },
                                                   tolerance);
    }

    juce::File folder;
    juce::Array<juce::File> files;
    LoadedEngine blockwise, samplewise;
    // Members are initialised in the order they are declared. These take references to the
    // engines, so they must stay below them, just as the engines must stay below the files they
    // load.
    vardel::test::VoicesOnEngine<vardel::GranularOscillator, 2> a { blockwise.engine() }, b { samplewise.engine() };
};

TEST (GranularMode, BlockRenderingMatchesSampleBySampleRenderingWithThePoolFull)
{
    // Two voices share each engine's pool under a grain limit, so grains end and start inside
    // the blocks and compete for slots.
    RenderedBothWays both ("granularblock", 1.0);
    GranularSlots slots {
        { GranularSlot::StartRand, 0.3f }, { GranularSlot::Size, 2.0f }, { GranularSlot::SizeRand, 0.5f },
        { GranularSlot::Rate, 3000.0f }, { GranularSlot::RateRand, 0.3f }, { GranularSlot::Width, 0.7f },
        { GranularSlot::WidthRand, 0.3f }, { GranularSlot::PanRand, 0.5f }, { GranularSlot::PitchRand, 0.3f },
        { GranularSlot::LevelMod, 1.0f }, { GranularSlot::LevelRand, 0.3f }, { GranularSlot::Shape, 0.5f },
        { GranularSlot::GrainMax, 30.0f }
    };

    const auto outcome = both.run (1, slots, 1.0e-5f);

    // The limit was reached, so the slot hand-over inside the blocks was exercised.
    EXPECT_EQ (outcome.mostGrains, 30);
    for (size_t g = 0; g < both.a.engine.grains.size(); ++g)
    {
        if (both.a.engine.grains[g].inUse)
        {
            // Positions are compared after the last block, with a tolerance, since a difference
            // too small to hear may have added up in them.
            EXPECT_NEAR (both.a.engine.grains[g].position, both.b.engine.grains[g].position, 1.0e-3) << g;
        }
    }
}

TEST (SamplerMode, BlockRenderingGivesTheSampleBySampleValuesWithGrainsEndingInsideBlocks)
{
    // A short sound under a fast clock and a grain limit: sampler grains end and start inside
    // every block and take each other's slots. The block sums each sample's grains in the same
    // order, so the values are the same to the bit.
    RenderedBothWays both ("samplerblock", 0.01);
    GranularSlots slots {
        { GranularSlot::Rate, 200.0f }, { GranularSlot::PanRand, 0.5f }, { GranularSlot::PitchRand, 0.4f },
        { GranularSlot::LevelMod, 0.8f }, { GranularSlot::LevelRand, 0.3f }, { GranularSlot::Level, -3.0f },
        { GranularSlot::SamplerLevel, -6.0f }, { GranularSlot::GrainMax, 16.0f }
    };

    // A tolerance of zero asks for equal values, where the granular runs allow 1.0e-5.
    const auto outcome = both.run (0, slots, 0.0f);

    EXPECT_EQ (outcome.mostGrains, 16);
    EXPECT_GT (outcome.energy, 1.0);

    for (size_t g = 0; g < both.a.engine.grains.size(); ++g)
    {
        const auto& blockGrain = both.a.engine.grains[g];
        const auto& sampleGrain = both.b.engine.grains[g];
        // Checked before the values, so a slot in use on one side alone fails in either direction.
        EXPECT_EQ (blockGrain.inUse, sampleGrain.inUse) << g;

        if (blockGrain.inUse)
        {
            EXPECT_EQ (blockGrain.position, sampleGrain.position) << g;
            EXPECT_EQ (blockGrain.level, sampleGrain.level) << g;
        }
    }
}

TEST (GranularMode, BlockRenderingWithEverySlotStillGivesTheSampleBySampleValues)
{
    // Slots that hold still over a block take their values once for the whole block.
    RenderedBothWays both ("granularstill", 1.0);
    GranularSlots slots {
        { GranularSlot::Size, 2.0f }, { GranularSlot::Rate, 1500.0f }, { GranularSlot::Width, 0.6f },
        { GranularSlot::Pan, -0.3f }, { GranularSlot::PanRand, 0.5f }, { GranularSlot::Pitch, 3.0f },
        { GranularSlot::PitchMod, -2.0f }, { GranularSlot::LevelMod, 0.7f }, { GranularSlot::Level, -4.0f },
        { GranularSlot::GranularLevel, -2.0f }, { GranularSlot::Shape, 0.4f }, { GranularSlot::GrainMax, 30.0f }
    };

    // The false keeps run from ramping Pan and PitchMod, so the fixed values listed above stay in
    // force.
    const auto outcome = both.run (1, slots, 1.0e-5f, false);

    EXPECT_EQ (outcome.mostGrains, 30);
    EXPECT_GT (outcome.energy, 1.0);
}
