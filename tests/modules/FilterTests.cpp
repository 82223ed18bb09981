/*
 * Tests the ladder filter at two levels: the bare Filter class, through its coefficients and
 * state, and the whole module, through ModuleVoice and the audio it processes. The frequency
 * responses are compared with linearisedGain(), an independent calculation that holds only for
 * small signals, so those tests use a very low level. filterVoice() builds a settled voice for
 * each measurement, and measureGain() sends a sine through it. The remaining tests cover what is
 * kept, cleared or left alone when the mode, mix, bypass or channel count changes.
 */
#include "modules/Filter.h"
#include "modules/ModuleRegistry.h"
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_Filter.h"
#include "modules/Vwidget_Filter.h"
#include "support/ToneGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using vardel::Filter;
using vardel::test::constantBuffer;
using vardel::test::ModuleVoice;
using vardel::VwidgetProcessor_Filter;

namespace
{
constexpr double rate = 48000.0;
constexpr float level = 0.01f; // small enough for the saturation to stay linear

/** Gain of the filter module for a sine at a frequency, measured after the filter settles. */
float measureGain (const ModuleVoice& voice, float frequency)
{
    return vardel::test::measureToneGain ([&] (juce::AudioBuffer<float>& buffer) { voice.process (buffer); }, rate, frequency, level);
}

/** Small-signal gain of the ladder at drive 1 and mix 1, from its difference equations:
    four stages H = (1 - g)(10/13 + 3/13 z^-1) / (1 - g z^-1), feedback of the previous s4. */
float linearisedGain (int mode, float cutoff, float resonance, float frequency)
{
    using Complex = std::complex<double>;
    // One row for each mode, one column for each tap from s0, the ladder input, to s4, the output
    // of the fourth stage. A further filter type needs a row here, because the response test
    // indexes this table up to Filter::numTypes.
    const std::array<std::array<double, 5>, 6> weights { { { 0, 0, 1, 0, 0 }, { 0, 0, 0, 0, 1 }, { 1, -2, 1, 0, 0 },
                                                            { 1, -4, 6, -4, 1 }, { 0, 0, -1, 1, 0 }, { 0, 0, 1, -2, 1 } } };
    // The share of the input that is fed into the feedback path; the two high-passes, modes 2 and
    // 3, have none.
    const double feedThrough = (mode == 2 || mode == 3) ? 0.0 : 0.5;
    const double compensation = 0.6103 + 0.3903;
    // The pole of each stage. A cut-off of 1000 Hz at 48 kHz gives exp (-0.1309), about 0.877.
    const double g = std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / rate);
    // Resonance 0 to 1 maps to 0.1 to 1, so some feedback remains at resonance 0.
    const double k = 0.9 * resonance + 0.1;
    const auto zInverse = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
    // At 0 Hz zInverse is 1 and the stage is exactly 1, since 10/13 + 3/13 = 1 and the factor 1 -
    // g cancels out.
    const auto stage = (1.0 - g) * (10.0 / 13.0 + 3.0 / 13.0 * zInverse) / (1.0 - g * zInverse);

    // Solves the loop for s0 with an input of 1: s0 = c (1 + 4k f) - 4k c z^-1 H^4 s0, where c is
    // the compensation and f the feed-through. The z^-1 is there because the feedback uses s4 of
    // the sample before.
    const auto s0 = compensation * (1.0 + 4.0 * k * feedThrough)
                    / (1.0 + 4.0 * k * compensation * zInverse * std::pow (stage, 4));
    Complex out = 0.0;

    // Tap i has passed i stages, so it is s0 times H to the power i. The 1.2 is the same scale
    // that the filter applies to its weights.
    for (int i = 0; i < 5; ++i)
        out += 1.2 * weights[(size_t) mode][(size_t) i] * std::pow (stage, i) * s0;

    return (float) std::abs (out);
}

std::unique_ptr<ModuleVoice> filterVoice (int mode, float cutoff, float resonance = 0.0f)
{
    // The settings are settled before the voice is returned, so that a measurement doesn't catch
    // them on the move.
    auto voice = std::make_unique<ModuleVoice> ("Filter", "Filter0", rate, 480);
    voice->setAndSettle ("Mode", (float) mode);
    voice->setAndSettle ("Cutoff", cutoff);
    voice->setAndSettle ("Resonance", resonance);
    return voice;
}

// Keeps the values in order of arrival, so a test can check both their number and their sequence.
struct BypassListener : vardel::Vwidget_Filter::Listener
{
    void bypassChanged (float value) override { values.push_back (value); }
    std::vector<float> values;
};
}

// No prepare() is called, so the state comes from the constructor alone. The expected pole exp (-2
// pi) means a cut-off equal to the sample rate.
TEST (Filter, ConstructedAsALowPassAtUnitRate)
{
    const Filter filter;
    EXPECT_EQ (filter.getType(), 0);
    EXPECT_EQ (filter.getWeights(), (std::array<float, 5> { 0.0f, 0.0f, 1.2f, 0.0f, 0.0f }));
    EXPECT_EQ (filter.getFeedThrough(), 0.5f);
    EXPECT_FLOAT_EQ (filter.getPole(), std::exp (-6.2831855f));
    EXPECT_FLOAT_EQ (filter.getFeedback(), 0.1f);
    EXPECT_NEAR (filter.getInputCompensation(), 1.0006f, 1.0e-6f);
    EXPECT_NEAR (filter.getFeedbackCompensation(), 1.0006f, 1.0e-6f);
}

TEST (Filter, WeightsOfEveryTypeAreScaledButNotTheFeedThrough)
{
    // The weights are listed before scaling: the 6 of type 3 must be read back as 7.2, while the
    // feed-through must come back as written.
    const struct { int type; std::array<float, 5> weights; float feedThrough; } cases[] {
        { 0, { 0, 0, 1, 0, 0 }, 0.5f }, { 1, { 0, 0, 0, 0, 1 }, 0.5f }, { 2, { 1, -2, 1, 0, 0 }, 0.0f },
        { 3, { 1, -4, 6, -4, 1 }, 0.0f }, { 4, { 0, 0, -1, 1, 0 }, 0.5f }, { 5, { 0, 0, 1, -2, 1 }, 0.5f },
    };

    Filter filter;

    for (const auto& c : cases)
    {
        filter.setType (c.type);
        EXPECT_EQ (filter.getType(), c.type);

        for (size_t i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (filter.getWeights()[i], c.weights[i] * 1.2f) << c.type << " " << i;

        EXPECT_EQ (filter.getFeedThrough(), c.feedThrough) << c.type;
    }
}

TEST (Filter, PoleDriveAndCompensationFollowTheParameters)
{
    ModuleVoice voice ("Filter", "Filter0", rate, 64);
    const auto& filter = voice.as<VwidgetProcessor_Filter>().getFilter();
    // exp (-2 pi x 20000 / 48000) = exp (-2.618), about 0.0729.
    EXPECT_NEAR (filter.getPole(), 0.0729f, 1.0e-4f); // cut-off 20000 at 48000 Hz

    voice.setAndSettle ("Cutoff", 20.0f);
    EXPECT_NEAR (filter.getPole(), 0.99739f, 1.0e-5f);

    voice.setAndSettle ("Drive", 10.0f);
    EXPECT_NEAR (filter.getInputCompensation(), 0.3917f, 1.0e-4f);
    EXPECT_NEAR (filter.getFeedbackDrive(), 1.36f, 1.0e-6f);
    EXPECT_NEAR (filter.getFeedbackCompensation(), 0.6612f, 1.0e-4f);

    voice.setAndSettle ("Resonance", 1.0f);
    // 0.9 x 1 + 0.1, the top of the feedback range.
    EXPECT_FLOAT_EQ (filter.getFeedback(), 1.0f);

    // The squares of the two gains add up to 1, so the middle position gives the square root of
    // 0.5 on both sides and not 0.5.
    const struct { float mix, dry, wet; } mixes[] { { 1.0f, 0.0f, 1.0f }, { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.70710677f, 0.70710677f } };
    for (const auto& m : mixes)
    {
        voice.setAndSettle ("Mix", m.mix);
        EXPECT_NEAR (voice.as<VwidgetProcessor_Filter>().getDryGain(), m.dry, 1.0e-6f) << m.mix;
        EXPECT_NEAR (voice.as<VwidgetProcessor_Filter>().getWetGain(), m.wet, 1.0e-6f) << m.mix;
    }
}

TEST (Filter, ZeroHertzGainOfTheLowPassAndNoneForTheHighPass)
{
    // Every stage passes 0 Hz; the feedback of 4 x 0.1 is offset by half the input.
    for (const auto& [mode, expected] : { std::pair { 0, 1.029f }, std::pair { 1, 1.029f }, std::pair { 2, 0.0f },
                                          std::pair { 3, 0.0f } })
    {
        auto voice = filterVoice (mode, 1000.0f);
        auto buffer = constantBuffer (2, 480, level);

        // Twenty blocks of 480 samples are 0.2 s, and only the very last sample is read, when the
        // start-up transient has died away.
        for (int block = 0; block < 20; ++block)
        {
            // process() overwrites the buffer, so the constant has to be written again before each
            // block.
            buffer = constantBuffer (2, 480, level);
            voice->process (buffer);
        }

        // For the low-passes s0 settles at 1.0006 x 1.2 / (1 + 0.4 x 1.0006), about 0.8575, and
        // times 1.2 that is 1.029. The high-pass weights add up to 0 (1 - 2 + 1 and 1 - 4 + 6 - 4
        // + 1), so equal taps cancel.
        EXPECT_NEAR (buffer.getSample (0, 479) / level, expected, 0.002f) << mode;
    }
}

TEST (Filter, ResponsesAtAFewFrequenciesMatchTheLinearisedLadder)
{
    for (int mode = 0; mode < Filter::numTypes; ++mode)
        for (const auto resonance : { 0.0f, 0.8f })
            for (const auto frequency : { 100.0f, 1000.0f, 4000.0f, 10000.0f })
            {
                SCOPED_TRACE (juce::String (mode) + " " + juce::String (resonance) + " " + juce::String (frequency));
                const auto expected = linearisedGain (mode, 1000.0f, resonance, frequency);
                // Each measurement gets a new voice, so no state carries over from the last one.
                // The fixed 2.0e-4 matters deep in the stop band, where 2 % of a gain below 0.001
                // would be too strict a limit.
                EXPECT_NEAR (measureGain (*filterVoice (mode, 1000.0f, resonance), frequency), expected, 0.02f * expected + 2.0e-4f);
            }

    // The shapes in short: low-passes flat below the cut-off, high-passes above, band-passes
    // peaking at it, and the 24 dB forms falling faster.
    EXPECT_NEAR (linearisedGain (1, 1000.0f, 0.0f, 100.0f), 1.029f, 0.01f);
    EXPECT_LT (linearisedGain (1, 1000.0f, 0.0f, 10000.0f), 0.001f);
    EXPECT_GT (linearisedGain (3, 1000.0f, 0.0f, 10000.0f), 1.0f);
    EXPECT_LT (linearisedGain (3, 1000.0f, 0.0f, 100.0f), 0.001f);
    EXPECT_GT (linearisedGain (5, 1000.0f, 0.0f, 1000.0f), 5.0f * linearisedGain (5, 1000.0f, 0.0f, 100.0f));
    EXPECT_LT (linearisedGain (1, 1000.0f, 0.0f, 4000.0f), linearisedGain (0, 1000.0f, 0.0f, 4000.0f));
}

TEST (Filter, ChangingTheModeClearsTheStateAndTheSameModeDoesNot)
{
    Filter filter;
    filter.prepare (rate);
    filter.setCutoff (1000.0f);

    for (int i = 0; i < 100; ++i)
        filter.processSample (0, 0.3f);

    // A copy, not a reference, so it still holds the old state after the calls to setType().
    const auto held = filter.getState (0);
    ASSERT_NE (held[4], 0.0f);
    // The filter starts as type 0, so this sets the type it already has and must not interrupt the
    // sound.
    filter.setType (0);
    EXPECT_EQ (filter.getState (0), held);

    filter.setType (3);
    EXPECT_EQ (filter.getState (0), (std::array<float, 5> {}));
}

TEST (Filter, MixZeroAndBypassLeaveTheBlockAsItWas)
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 256);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            input.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    {
        ModuleVoice dryVoice ("Filter", "Filter0", rate, 256);
        // A low cut-off changes noise strongly, so any filtered signal leaking into the output
        // would break the exact comparison.
        dryVoice.setAndSettle ("Cutoff", 200.0f);
        dryVoice.setAndSettle ("Mix", 0.0f);
        auto buffer = input;
        dryVoice.process (buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));
    }

    ModuleVoice voice ("Filter", "Filter0", rate, 256);
    voice.setAndSettle ("Cutoff", 200.0f);
    voice.set ("Bypass", 1.0f);
    voice.set ("Cutoff", 5000.0f); // keeps moving while bypassed
    auto buffer = input;
    voice.process (buffer);
    EXPECT_TRUE (voice.as<VwidgetProcessor_Filter>().isBypassed());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));

    const auto& filter = voice.as<VwidgetProcessor_Filter>().getFilter();
    // The parameter advanced during the bypassed block although the audio was left alone.
    EXPECT_GT (filter.getCutoff(), 200.0f);
    // The state is still zero, so no sample of the bypassed block remains in the ladder.
    EXPECT_EQ (filter.getState (0), (std::array<float, 5> {}));
}

TEST (Filter, OneChannelUsesOnlyTheFirstStateAndFurtherChannelsPass)
{
    {
        ModuleVoice voice ("Filter", "Filter0", rate, 64);
        auto mono = constantBuffer (1, 64, 0.2f);
        voice.process (mono);
        const auto& filter = voice.as<VwidgetProcessor_Filter>().getFilter();
        EXPECT_NE (filter.getState (0)[4], 0.0f);
        EXPECT_EQ (filter.getState (1), (std::array<float, 5> {}));
    }

    ModuleVoice voice ("Filter", "Filter0", rate, 64);
    voice.setAndSettle ("Cutoff", 100.0f);
    auto four = constantBuffer (4, 64, 0.2f);
    voice.process (four);
    EXPECT_NE (four.getSample (0, 63), 0.2f);
    // Both channels get the same input and the same settings, so their separate states must lead
    // to the same output.
    EXPECT_EQ (four.getSample (0, 63), four.getSample (1, 63));

    for (int channel = 2; channel < 4; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (four.getSample (channel, i), 0.2f);
}

TEST (Filter, SaturationReadsTheTableEndsBeyondItsRange)
{
    // Two new filters, because each needs its first sample: a second sample on the same filter
    // would already include feedback from the first.
    Filter a, b;
    a.prepare (rate);
    b.prepare (rate);
    a.setDrive (10.0f);
    b.setDrive (10.0f);

    // 0.6 and 3.0 both drive past 5: the same clamped table value.
    EXPECT_EQ (a.processSample (0, 0.6f), b.processSample (0, 3.0f));
    // The previous s4 is 0, so only the fed-through half of the input adds to the feedback: 4 x
    // 0.1 x 0.5 = 0.2, which gives the factor 1.2 on the clamped tanh (5).
    EXPECT_NEAR (a.getState (0)[0], std::tanh (5.0f) * a.getInputCompensation() * (1.0f + 0.4f * 0.5f), 1.0e-3f);
}

TEST (Filter, BypassChangesReachEveryListener)
{
    auto module = vardel::ModuleRegistry::create ("Filter", "MasterFXFilter");
    auto& model = dynamic_cast<vardel::Vwidget_Filter&> (*module);
    BypassListener first, second;
    model.listeners.add (&first);
    model.listeners.add (&second);

    module->getParameter ("Bypass")->setDenormalisedValue (1.0f);
    // A change of another parameter between the two bypass changes; it must not add an entry to
    // the lists.
    module->getParameter ("Mix")->setDenormalisedValue (0.5f);
    module->getParameter ("Bypass")->setDenormalisedValue (0.0f);

    EXPECT_EQ (first.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (second.values, first.values);
}
