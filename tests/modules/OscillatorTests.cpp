/*
 * Checks the Sine and Sawtooth oscillator modules by their reported state and by the audio they
 * write. Each test builds a ModuleVoice, settles Amp where it needs sound, calls noteOn and then
 * reads frequency, increment and phase, or renders blocks through the local helper. The phase
 * carries over from one block to the next, so successive renders join into one continuous signal
 * and their order matters.
 */
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_Oscillator.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::constantBuffer;
using vardel::test::ModuleVoice;
using vardel::VwidgetProcessor_Oscillator;

namespace
{
constexpr float twoPi = 6.2831855f;

// The buffer starts at 0.75 rather than zero, so an oscillator that adds to its input or leaves a
// channel alone gives wrong samples. Further channels must equal channel 0 bit for bit, which is
// why returning channel 0 alone is enough.
std::vector<float> render (const ModuleVoice& voice, int numSamples, int numChannels = 2)
{
    auto buffer = constantBuffer (numChannels, numSamples, 0.75f);
    voice.process (buffer);

    for (int channel = 1; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            EXPECT_EQ (buffer.getSample (channel, i), buffer.getSample (0, i));

    // Two pointers do not convert to float, so the braces pick the vector's range constructor and
    // copy numSamples values before the buffer goes away.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}
}

TEST (Oscillators, NoteGivesFrequencyAndIncrement)
{
    // The increment is in each type's own phase unit: radians for Sine, so note 69 gives 440 * 2pi
    // / 48000, about 0.0576, and cycles for Sawtooth, so the same note gives 440 / 48000, about
    // 0.00917.
    const struct { const char* type; int note; float frequency; float increment; } cases[] {
        { "Sine", 69, 440.0f, 440.0f * twoPi / 48000.0f },
        { "Sawtooth", 69, 440.0f, 440.0f / 48000.0f },
        { "Sine", 60, 261.6256f, 261.6256f * twoPi / 48000.0f },
        // Voice flag bits above the MIDI number do not change the pitch.
        { "Sawtooth", 69 | 0x100, 440.0f, 440.0f / 48000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.note));
        ModuleVoice voice (c.type, juce::String (c.type) + "0");
        voice.processor->noteOn (c.note, 1.0f, 0);
        const auto& oscillator = voice.as<VwidgetProcessor_Oscillator>();
        EXPECT_NEAR (oscillator.getFrequency(), c.frequency, 1.0e-3f);
        EXPECT_NEAR (oscillator.getIncrement(), c.increment, 1.0e-7f);
        // A sounding note does not make an oscillator report itself active.
        EXPECT_FALSE (voice.processor->isActive());
    }

    // A literal expectation that does not go through twoPi, so a wrong constant above cannot
    // cancel itself out.
    ModuleVoice sine ("Sine", "Sine0");
    sine.processor->noteOn (69, 1.0f, 0);
    EXPECT_NEAR (sine.as<VwidgetProcessor_Oscillator>().getIncrement(), 0.0575958f, 1.0e-6f);
}

TEST (Oscillators, AmpZeroWritesSilenceOverTheInput)
{
    for (const auto* type : { "Sine", "Sawtooth" })
    {
        // Amp is left at its starting value here. Exact zeros over the 0.75 input show that the
        // block is overwritten even when there is nothing to hear.
        ModuleVoice voice (type, "Osc0");
        voice.processor->noteOn (69, 1.0f, 0);

        for (auto sample : render (voice, 256, 3))
            ASSERT_EQ (sample, 0.0f) << type;
    }
}

TEST (Oscillators, SineFollowsItsPhaseAtItsLevel)
{
    ModuleVoice voice ("Sine", "Sine0", 48000.0, 512);
    voice.setAndSettle ("Amp", 0.5f);
    voice.processor->noteOn (69, 1.0f, 0);

    const auto out = render (voice, 512, 2);
    // Sine writes its sample before it moves the phase, so the first expected value is sin(0) = 0.
    float phase = 0.0f;
    const auto increment = 440.0f * twoPi / 48000.0f;

    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NEAR (out[i], 0.5f * std::sin (phase), 1.0e-6f) << i;
        // The phase is accumulated and wrapped in single precision rather than computed as i *
        // increment, because the tolerance of 1e-6 leaves little room for different rounding over
        // 512 steps.
        phase = std::fmod (phase + increment, twoPi);
    }

    EXPECT_NEAR (*std::max_element (out.begin(), out.end()), 0.5f, 1.0e-3f);

    // About 440 rising zero crossings per second.
    auto longer = render (voice, 512);
    // With the block above this makes 95 * 512 = 48640 samples, enough for the full second of
    // 48000 that is counted below.
    for (int block = 0; block < 94; ++block)
    {
        const auto more = render (voice, 512);
        longer.insert (longer.end(), more.begin(), more.end());
    }

    int crossings = 0;
    // Only a step from below zero to zero or above counts, so each cycle adds one. The second
    // starts in mid-cycle, hence the tolerance of one crossing.
    for (size_t i = 1; i < 48000; ++i)
        crossings += longer[i - 1] < 0.0f && longer[i] >= 0.0f ? 1 : 0;

    EXPECT_NEAR (crossings, 440, 1);
}

TEST (Oscillators, SawtoothRampsAndNeverReachesItsTop)
{
    ModuleVoice voice ("Sawtooth", "Sawtooth0", 48000.0, 480);
    voice.setAndSettle ("Amp", 1.0f);
    voice.processor->noteOn (69, 1.0f, 0);

    // Collects 100 blocks of 480 samples, exactly one second at 48 kHz.
    std::vector<float> out;
    for (int block = 0; block < 100; ++block)
    {
        const auto more = render (voice, 480);
        out.insert (out.end(), more.begin(), more.end());
    }

    const auto step = 440.0f / 48000.0f;
    // Sawtooth moves its phase first and then writes phase - 0.5, so the first sample is 0.00917 -
    // 0.5 = -0.49083 and not -0.5.
    EXPECT_NEAR (out[0], step - 0.5f, 1.0e-6f);
    int wraps = 0;

    for (size_t i = 1; i < out.size(); ++i)
    {
        ASSERT_LT (out[i], 0.5f);
        ASSERT_GE (out[i], -0.5f);

        // A fall can only be a wrap. The phase gains one step and loses a whole cycle, so the
        // output changes by 0.00917 - 1 = -0.99083.
        if (out[i] < out[i - 1])
        {
            ++wraps;
            ASSERT_NEAR (out[i] - out[i - 1], step - 1.0f, 1.0e-4f) << i;
        }
        else
        {
            ASSERT_NEAR (out[i] - out[i - 1], step, 1.0e-4f) << i;
        }
    }

    EXPECT_NEAR (wraps, 440, 1);
}

TEST (Oscillators, ASecondNoteChangesPitchWithoutResettingThePhase)
{
    for (const auto* type : { "Sine", "Sawtooth" })
    {
        SCOPED_TRACE (type);
        // 100 samples of note 69 are about 0.917 of a cycle, so the phase is well away from 0 when
        // the second note arrives and a restart would be visible.
        ModuleVoice voice (type, "Osc0", 48000.0, 100);
        voice.setAndSettle ("Amp", 1.0f);
        voice.processor->noteOn (69, 1.0f, 0);
        const auto before = render (voice, 100);
        const auto& oscillator = voice.as<VwidgetProcessor_Oscillator>();
        const auto phaseBefore = oscillator.getPhase();

        voice.processor->noteOn (81, 1.0f, 0);
        EXPECT_EQ (oscillator.getPhase(), phaseBefore);
        EXPECT_NEAR (oscillator.getFrequency(), 880.0f, 1.0e-3f);

        const auto after = render (voice, 100);
        // The waveform carries on from where it was: the first new sample is one (doubled)
        // step on, not a restart at phase 0.
        const auto expectedFirst = juce::String (type) == "Sine" ? std::sin (phaseBefore)
                                                                 : phaseBefore + oscillator.getIncrement() - 0.5f;
        // The stored phase is already the one Sine writes next, while Sawtooth still adds its new
        // step: about 0.9167 + 0.0183 - 0.5 = 0.435. That stays below the top, so the expectation
        // needs no wrap.
        EXPECT_NEAR (after[0], expectedFirst, 1.0e-5f);
        EXPECT_NE (after[0], before[0]);

        // reset() keeps the phase as well.
        voice.processor->reset();
        EXPECT_NE (oscillator.getPhase(), 0.0f);
    }
}
