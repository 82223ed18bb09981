/*
 * Checks the envelope modules sample by sample, mostly by playing one voice on an input of ones
 * and comparing what comes out with figures worked out in the test. EnvelopeRun holds that voice:
 * parameters are settled, then note calls and run() alternate, and each run() appends to the same
 * three vectors, so index n counts samples since the first run. shape() supplies the expected
 * curve for the main test. The last test leaves this harness and routes an Adsr to a Sine inside a
 * host, to see when the voice stops rendering.
 */
#include "constants/ModuleTypes.h"
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_Adsr.h"
#include "modules/VwidgetProcessor_Lfo.h"
#include "support/TestModuleHost.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** An envelope voice fed a block of ones on one channel, so that the audio it leaves is its
    envelope. Records the audio and the modulator output of every sample. */
struct EnvelopeRun
{
    explicit EnvelopeRun (const char* type = "Adsr")
        : voice (type, juce::String (type) + "0", rate, blockSize)
    {
    }

    void settle (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            voice.setAndSettle (id, value);
    }

    /** Runs n samples in blocks, calling the hook at the start of every block. */
    void run (int numSamples, float input = 1.0f)
    {
        // The last block is cut to what is left, so a note call can fall on any sample: run (300)
        // processes 256 and then 44 samples, and run (0) processes nothing.
        for (int done = 0; done < numSamples;)
        {
            const int length = juce::jmin (blockSize, numSamples - done);
            auto buffer = vardel::test::constantBuffer (2, length, input);
            voice.process (buffer);

            // Read after process(), so that values[i] belongs to the block just rendered and lines
            // up with sample i of the buffer.
            const auto* modulator = voice.processor->getModulator (0);

            for (int i = 0; i < length; ++i)
            {
                audio.push_back (buffer.getSample (0, i));
                other.push_back (buffer.getSample (1, i));
                output.push_back (modulator->values[i]);
            }

            done += length;
        }
    }

    // The note number may carry flags above the 0 to 127 range, as the autoplay and release
    // trigger cases below do.
    void noteOn (int note = 60) { voice.module->startNote (0, note, 1.0f); }
    void noteOff() { voice.module->stopNote (0, 0.0f); }
    bool active() const { return voice.module->isVoiceActive (0); }

    vardel::test::ModuleVoice voice;
    std::vector<float> audio, other, output;
};

/** The piecewise-linear envelope at sample n of a note held for `held` samples. */
float shape (double n, double attack, double decay, double sustain, double release, double held)
{
    // Seconds become samples: an attack of 0.1 s is 4800 samples at 48 kHz.
    const auto a = attack * rate, d = decay * rate, r = release * rate;

    // The level while the note is down. With attack 0.1, decay 0.2 and sustain 0.5, sample 9600 is
    // halfway through the decay: 1 - 0.5 x 4800 / 9600 = 0.75.
    const auto heldLevel = [&] (double t)
    {
        if (t < a)
            return t / a;
        if (t < a + d)
            return 1.0 - (1.0 - sustain) * (t - a) / d;
        return sustain;
    };

    if (n < held)
        return (float) heldLevel (n);

    // The release falls from whatever level the note had reached, not from the sustain level, and
    // takes the full release time to do so. From 0.5 with a release of 14400 samples, the level
    // 7200 samples after the note-off is 0.25; past the end it is clamped at 0.
    const auto start = heldLevel (held);
    return (float) juce::jmax (0.0, start - start * (n - held) / r);
}
}

// The stages end at samples 4800 and 14400, the note-off comes at 24000 and the release ends at
// 38400. The run goes on to 43200, which leaves 4800 samples to show that the voice stays silent
// and idle.
TEST (Envelope, AdsrFollowsThePiecewiseLinearShapeWithinOneSample)
{
    EnvelopeRun run;
    run.settle ({ { "Attack", 0.1f }, { "Decay", 0.2f }, { "Sustain", 0.5f }, { "Release", 0.3f } });

    const int held = (int) (0.5 * rate);
    run.noteOn();
    run.run (held);
    run.noteOff();
    run.run ((int) (0.4 * rate));

    for (size_t n = 0; n < run.audio.size(); ++n)
    {
        float nearest = 1.0e9f;

        // A stage may begin one sample early or late, so the nearest of three neighbouring points
        // of the ideal curve counts.
        for (const double offset : { -1.0, 0.0, 1.0 })
            nearest = juce::jmin (nearest, std::abs (run.audio[n] - shape ((double) n + offset, 0.1, 0.2, 0.5, 0.3, held)));

        // The limit is less than half of one attack step (1 / 4800, about 2.1e-4), so the
        // neighbours above don't hide a larger timing error.
        ASSERT_LT (nearest, 1.0e-4f) << "sample " << n;
        // The modulator carries the envelope, and every channel is multiplied by it.
        ASSERT_EQ (run.output[n], run.audio[n]) << "sample " << n;
        ASSERT_EQ (run.other[n], run.audio[n]) << "sample " << n;
    }

    EXPECT_FALSE (run.active());
    EXPECT_EQ (run.audio.back(), 0.0f);
}

TEST (Envelope, ASecondNoteOnInAnyStageChangesNothing)
{
    // Only the first pair is written with its type, because auto takes the element type of the
    // list from it.
    const auto settings = { std::pair<const char*, float> { "Attack", 0.1f }, { "Decay", 0.2f }, { "Sustain", 0.5f }, { "Release", 0.3f } };
    const int held = (int) (0.5 * rate);

    // Plays the same note for the same total length each time, with an extra note-on at the given
    // sample, or none if it is negative.
    const auto play = [&] (int extraNoteAt)
    {
        EnvelopeRun run;
        run.settle (settings);
        run.noteOn();

        // An extra note at or after the note-off leaves first equal to held, so the later run
        // (held - first) adds nothing and the extra note is played in the branch after the
        // note-off.
        const int first = extraNoteAt < 0 ? held : juce::jmin (extraNoteAt, held);
        run.run (first);

        if (extraNoteAt >= 0 && extraNoteAt < held)
            run.noteOn (64);

        run.run (held - first);
        run.noteOff();

        if (extraNoteAt >= held)
        {
            run.run (extraNoteAt - held);
            run.noteOn (64);
        }

        // Fills up to 43200 samples whatever was run before, because the vectors are compared
        // whole, length included.
        run.run (held + (int) (0.4 * rate) - (int) run.audio.size());
        return run.audio;
    };

    // The comparison is exact although the block borders differ: an extra note at 2400 cuts the
    // tenth block to 96 samples. The envelope must therefore not depend on how the audio is
    // divided.
    const auto reference = play (-1);

    // In attack, decay, sustain and release.
    for (const int at : { 2400, 9600, 20000, 26000 })
        EXPECT_EQ (play (at), reference) << "second note-on at sample " << at;
}

TEST (Envelope, NoteFlagsAndNoteOffsWithoutANote)
{
    {
        SCOPED_TRACE ("started by autoplay: note-offs are ignored");
        EnvelopeRun run;
        run.noteOn (60 | 128);
        run.run (blockSize);
        run.noteOff();
        // A full second after the note-off, so that a release would have had time to show in the
        // level.
        run.run ((int) rate);
        EXPECT_TRUE (run.active());
        EXPECT_FLOAT_EQ (run.audio.back(), 1.0f);
    }
    {
        SCOPED_TRACE ("the autoplay stop note starts nothing");
        EnvelopeRun run;
        run.noteOn (60 | 128 | 256);
        run.run (blockSize);
        EXPECT_FALSE (run.active());
        // The input is ones, so a 0 here means that an idle envelope mutes the audio instead of
        // passing it.
        EXPECT_EQ (run.audio.back(), 0.0f);
    }
    {
        SCOPED_TRACE ("a release trigger note starts nothing");
        EnvelopeRun run;
        run.noteOn (60 + 1024);
        run.run (blockSize);
        EXPECT_FALSE (run.active());
        EXPECT_EQ (run.audio.back(), 0.0f);
    }
    {
        SCOPED_TRACE ("a note-off before any note and a second note-off do nothing");
        EnvelopeRun run;
        run.noteOff();
        run.run (blockSize);
        EXPECT_FALSE (run.active());
        run.settle ({ { "Release", 0.1f } });
        run.noteOn();
        run.run (blockSize);
        run.noteOff();
        run.run (blockSize);
        const auto level = run.audio.back();
        run.noteOff();
        run.run (1);
        // One release step is 1 / 4800. A release started afresh from the level reached, about
        // 0.947, would step by 0.947 / 4800, which is 1.1e-5 less and just outside the tolerance.
        EXPECT_NEAR (run.audio.back(), level - 1.0f / (0.1f * (float) rate), 1.0e-5f) << "the release goes on as it was";
    }
}

TEST (Envelope, ShortReleaseEndsTheVoiceAndAChangeInTheReleaseSetsTheSustainSlope)
{
    {
        EnvelopeRun run;
        run.settle ({ { "Release", 0.001f } });
        run.noteOn();
        run.run (blockSize);
        run.noteOff();
        // The release lasts 0.001 x 48000 = 48 samples; the 49th leaves room for the change to
        // idle.
        run.run (49);
        EXPECT_FALSE (run.active()) << "idle within 49 samples of the note-off at 48 kHz";
        EXPECT_EQ (run.audio.back(), 0.0f);
    }
    {
        EnvelopeRun run;
        run.settle ({ { "Sustain", 0.5f }, { "Release", 0.3f } });
        run.noteOn();
        run.run (blockSize);
        run.noteOff();
        run.run (4800);

        // Any change during the release makes the slope sustain / (release x rate).
        run.settle ({ { "Release", 0.6f } });
        // Taken after the change, so that the two samples compared below both lie on the new
        // slope.
        const auto before = run.audio.size();
        run.run (blockSize);
        const auto slope = run.audio[before + 10] - run.audio[before + 11];
        // The expected step is 0.5 / 28800, about 1.7e-5. The slope before the change, 0.5 /
        // 14400, is twice that and far outside the tolerance.
        EXPECT_NEAR (slope, 0.5f / (0.6f * (float) rate), 1.0e-7f);
    }
}

TEST (Envelope, SustainZeroHoldsTheVoiceUntilTheNoteOffAndSustainChangesActAtOnce)
{
    {
        EnvelopeRun run;
        run.settle ({ { "Attack", 0.01f }, { "Decay", 0.001f }, { "Sustain", 0.0f }, { "Release", 0.3f } });
        run.noteOn();
        run.run ((int) (0.1 * rate));
        EXPECT_EQ (run.audio.back(), 0.0f);
        EXPECT_TRUE (run.active()) << "in sustain at level 0";
        run.noteOff();
        // One block of 256 samples is much shorter than the release of 14400, so the voice can
        // only be idle here if a release from 0 is cut short.
        run.run (blockSize);
        EXPECT_FALSE (run.active()) << "a release from 0 ends at once";
    }
    {
        EnvelopeRun run;
        run.noteOn();
        run.run (blockSize);
        ASSERT_EQ (run.audio.back(), 1.0f);
        // Uses set() and not setAndSettle(), because the test is about how the level moves while
        // the note sounds.
        run.voice.set ("Sustain", 0.5f);
        run.run (blockSize * 8);
        EXPECT_LT (run.audio[blockSize + 1], 1.0f) << "the level moves within two samples";
        EXPECT_FLOAT_EQ (run.audio.back(), 0.5f);
    }
}

TEST (Envelope, ScaledAdsrScalesByTheAmountAndNeverKeepsAVoice)
{
    {
        SCOPED_TRACE ("Amount -1");
        EnvelopeRun plain, scaled ("ScaledAdsr");
        scaled.settle ({ { "Amount", -1.0f } });

        for (auto* run : { &plain, &scaled })
        {
            // The release of 1200 samples fits into the 2048 run after the note-off, so the
            // comparison covers the whole envelope and its idle tail.
            run->settle ({ { "Attack", 0.01f }, { "Release", 0.025f } });
            run->noteOn();
            run->run (2048, 0.5f);
            run->noteOff();
            run->run (2048, 0.5f);
        }

        EXPECT_FALSE (scaled.active());

        for (size_t n = 0; n < plain.audio.size(); ++n)
        {
            ASSERT_EQ (scaled.output[n], -plain.output[n]) << n;
            ASSERT_EQ (scaled.audio[n], -plain.audio[n]) << n;
        }
    }
    {
        SCOPED_TRACE ("Amount 0");
        EnvelopeRun scaled ("ScaledAdsr");
        scaled.noteOn();
        scaled.run (1024, 0.3f);
        // No note-off was sent: the voice is inactive although its note is still held.
        EXPECT_FALSE (scaled.active());

        for (size_t n = 0; n < scaled.audio.size(); ++n)
        {
            ASSERT_EQ (scaled.output[n], 0.0f) << n;
            // At Amount 0 the modulator gives 0 but the audio passes unchanged, so here the audio
            // isn't simply the input times the modulator output.
            ASSERT_EQ (scaled.audio[n], 0.3f) << n;
        }
    }
}

TEST (Envelope, ASineRoutedFromAnAdsrSoundsUntilTheReleaseEndsAndItsVoiceIsThenFreed)
{
    vardel::test::TestModuleHost host;
    auto* sine = host.createVwidget (vardel::types::Sine, "");
    auto* adsr = host.createVwidget (vardel::types::Adsr, "");
    // An LFO's phase moves only while its voice renders: it shows when the voice was freed.
    auto* lfo = host.createVwidget (vardel::types::Lfo, "");
    ASSERT_NE (sine, nullptr);
    ASSERT_NE (adsr, nullptr);
    ASSERT_NE (lfo, nullptr);
    adsr->getParameter ("Release")->setDenormalisedValue (0.2f);
    ASSERT_TRUE (host.connectVwidgets (sine->getId(), "Master"));
    host.getParameterManager().addModulation (adsr->getId(), 0, sine->getId(), "Amp", 0.25f, 1);
    host.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> buffer (10, 512);
    bool sawIdle = false;
    // Looks at the processor of voice 0, the same voice that isVoiceActive (0) asks about below.
    const auto lfoPhase = [&] { return dynamic_cast<vardel::VwidgetProcessor_Lfo&> (*lfo->processors[0]).getPhase(); };

    for (int block = 0; block < 120; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        // The note-off falls at sample 25600. The release of 9600 samples is 18.75 blocks, so it
        // should end within block 68, which leaves about 50 of the 120 blocks to check for
        // silence.
        if (block == 50)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        const auto phaseBefore = lfoPhase();
        host.processBlock (buffer, midi);
        const auto peak = buffer.getMagnitude (0, 0, 512);

        // Uses the state left by the block before. The block in which the release ends still holds
        // sound, so silence is required only from the next one.
        if (sawIdle)
        {
            ASSERT_EQ (peak, 0.0f) << "block " << block << ": the voice was freed with its envelope";
            ASSERT_EQ (lfoPhase(), phaseBefore) << "block " << block << ": the voice renders no more";
            continue;
        }

        ASSERT_GT (peak, 0.0f) << "block " << block << ": sounding from note-on until the release ends";
        ASSERT_NE (lfoPhase(), phaseBefore) << "block " << block;
        sawIdle = ! adsr->isVoiceActive (0);
    }

    // Without this the test would pass even if the voice sounded through all the blocks and the
    // silent branch never ran.
    EXPECT_TRUE (sawIdle);
}
