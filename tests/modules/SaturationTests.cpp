/*
 * Checks the Saturation module against its inner Saturator and by the sound of rendered blocks.
 * The tests settle their parameters first, then process noise, a constant or a sine sweep and
 * compare the result with a reference, with the input or with limits. Many comparisons are exact,
 * so both sides have to do the same arithmetic in the same order.
 */
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_Saturation.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::ModuleVoice;
using vardel::test::noiseBuffer;

TEST (Saturation, DefaultsAreTheDiodicCurveFullyWetWithTheWideBand)
{
    ModuleVoice voice ("Saturation", "Saturation0");
    const auto& saturator = voice.as<vardel::VwidgetProcessor_Saturation>().getSaturator();
    EXPECT_EQ (saturator.preGain, 1.0f);
    EXPECT_EQ (saturator.postGain, 1.0f);
    EXPECT_EQ (saturator.mix, 1.0f);

    // Against a Saturator set up by hand with the same defaults.
    vardel::Saturator reference;
    // The filters depend on the sample rate, so the reference needs the voice's 48 kHz for the
    // samples to match exactly.
    reference.prepare (48000.0);
    reference.setCurve (0);

    auto buffer = noiseBuffer (2, 512, 1);
    const auto input = buffer;
    voice.process (buffer);

    // The reference takes one sample at a time and is told the channel. Each channel's samples
    // must arrive in order, as they do with i in the outer loop.
    for (int i = 0; i < 512; ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (buffer.getSample (channel, i), reference.processSample (channel, input.getSample (channel, i))) << i;
}

TEST (Saturation, GainsInDecibelsAndTheSat3TypeSoundsLikeSat1)
{
    ModuleVoice voice ("Saturation", "Saturation0");
    const auto& saturator = voice.as<vardel::VwidgetProcessor_Saturation>().getSaturator();
    voice.setAndSettle ("PreGain", 30.0f);
    voice.setAndSettle ("PostGain", -30.0f);
    // Decibels become factors by 10^(dB / 20): 30 dB gives 31.62 and -30 dB gives 0.03162.
    EXPECT_NEAR (saturator.preGain, 31.62f, 0.01f);
    EXPECT_NEAR (saturator.postGain, 0.03162f, 0.0001f);

    // Each call builds a fresh voice and feeds it the same noise, so two results can differ only
    // through the type.
    const auto render = [] (float type)
    {
        ModuleVoice v ("Saturation", "Saturation1");
        v.setAndSettle ("Type", type);
        v.setAndSettle ("PreGain", 12.0f);
        v.setAndSettle ("HighCutFreq", 6000.0f);
        auto buffer = noiseBuffer (2, 2048, 5);
        v.process (buffer);
        return buffer;
    };

    // Types 2, 3 and 4 are expected to sound alike, while type 0 is the default diodic curve.
    const auto sat1 = render (2.0f), sat2 = render (3.0f), sat3 = render (4.0f), diodic = render (0.0f);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 2048; ++i)
        {
            ASSERT_EQ (sat3.getSample (channel, i), sat1.getSample (channel, i)) << i;
            ASSERT_EQ (sat2.getSample (channel, i), sat1.getSample (channel, i)) << i;
        }

    // Without one real difference, the equalities above would also hold if the type were ignored.
    EXPECT_NE (diodic.getSample (0, 100), sat1.getSample (0, 100));
}

TEST (Saturation, MixZeroPassesTheInputTimesThePostGain)
{
    ModuleVoice voice ("Saturation", "Saturation0");
    voice.setAndSettle ("Mix", 0.0f);
    voice.setAndSettle ("PostGain", 6.0f);
    // A strong pre-gain, so any wet signal leaking through at mix 0 would break the exact
    // comparison.
    voice.setAndSettle ("PreGain", 30.0f);
    // Read from the saturator rather than computed from 6 dB (about 1.995), because the products
    // below are compared bit for bit.
    const auto postGain = voice.as<vardel::VwidgetProcessor_Saturation>().getSaturator().postGain;

    auto buffer = noiseBuffer (2, 1024, 2);
    const auto input = buffer;
    voice.process (buffer);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i) * postGain) << i;
}

TEST (Saturation, AFullScaleSweepAt32kHzStaysFiniteAndBelowSixDecibels)
{
    constexpr double rate = 32000.0;
    ModuleVoice voice ("Saturation", "Saturation0", rate, 512);
    // Kept across blocks, so the sweep has no jumps at block borders that would add peaks of their
    // own.
    double phase = 0.0;
    float peak = 0.0f;

    // Two seconds from 20 Hz to 16 kHz, exponentially.
    constexpr int length = 64000;

    // 64000 / 512 is exactly 125 blocks, so the sweep ends with a full block.
    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> buffer (2, 512);

        for (int i = 0; i < 512; ++i)
        {
            // Equal times cover equal ratios: the sweep starts at 20 Hz, is at 20 * sqrt(800),
            // about 566 Hz, halfway, and runs up to 16 kHz, half the sample rate.
            const auto frequency = 20.0 * std::pow (800.0, (double) (start + i) / length);
            phase += juce::MathConstants<double>::twoPi * frequency / rate;
            buffer.setSample (0, i, (float) std::sin (phase));
            buffer.setSample (1, i, (float) std::sin (phase));
        }

        voice.process (buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << start + i;
                peak = juce::jmax (peak, std::abs (buffer.getSample (channel, i)));
            }
    }

    // The lower limit keeps a silent output from passing; the upper one of 6 dB is a peak of about
    // 1.995.
    EXPECT_GT (peak, 0.5f);
    EXPECT_LT (juce::Decibels::gainToDecibels (peak), 6.0f);
}

TEST (Saturation, ChannelsBeyondTheSecondAreLeftAlone)
{
    ModuleVoice voice ("Saturation", "Saturation0");
    auto buffer = vardel::test::constantBuffer (4, 256, 0.5f);
    voice.process (buffer);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (2, i), 0.5f);
        ASSERT_EQ (buffer.getSample (3, i), 0.5f);
    }

    // The first channel did change, so the block was processed and the others were left out on
    // purpose.
    EXPECT_NE (buffer.getSample (0, 255), 0.5f);
}
