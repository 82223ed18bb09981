/*
 * Checks the curves, the mix law, the band limits and the rejection of unknown curve ids of a
 * saturator. Curves are compared with tabled values; most other tests run two or three instances
 * side by side that differ in one respect. The filters remember past samples, so compared
 * instances must be prepared alike and get the same samples in the same order.
 */
#include "engines/dsp/Saturator.h"
#include "support/ToneGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using vardel::Saturator;

// The rows of curve 0 follow 2x - x|x|: 3 gives 6 - 9 = -3, so the curve folds back through zero
// at 2 instead of clamping. Curve 1 exceeds 1 at an input of 10, which a true tanh never does. A
// tolerance of 0 demands the exact float.
TEST (Saturator, CurveTable)
{
    const Saturator saturator;
    const auto curve = [&] (int id) { return saturator.getCurve (id); };

    struct Case
    {
        int id;
        float x, y, tolerance;
    };

    for (const auto& c : { Case { 0, 0.5f, 0.75f, 0 }, Case { 0, 1, 1, 0 }, Case { 0, 2, 0, 0 }, Case { 0, 3, -3, 0 },
                           Case { 0, -0.5f, -0.75f, 0 }, Case { 0, 0, 0, 0 }, Case { 0, 31.62f, -936.6f, 0.1f },
                           Case { 1, 1, 0.7616f, 1.0e-4f }, Case { 1, 3, 0.9951f, 1.0e-4f }, Case { 1, 10, 1.0092f, 1.0e-4f },
                           Case { 1, -10, -1.0092f, 1.0e-4f }, Case { 2, 1, 1, 1.0e-6f }, Case { 2, 2, 7.0f / 6.0f, 1.0e-6f },
                           Case { 2, -2, -7.0f / 6.0f, 1.0e-6f }, Case { 2, 2.58f, 1.1766f, 1.0e-4f }, Case { 2, 1.0e4f, 1, 1.0e-3f } })
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.id << " at " << c.x);
        // Stops before the next line would call a null curve.
        ASSERT_NE (curve (c.id), nullptr);
        EXPECT_NEAR (curve (c.id) (c.x), c.y, c.tolerance);
    }

    // Large inputs keep growing through the Pade approximant, roughly like x / 28.
    EXPECT_NEAR (curve (1) (1000.0f) / 1000.0f, 1.0f / 28.0f, 1.0e-3f);

    // Ids 3 and 4 are the curve of id 2; there are exactly five ids.
    for (float x = -4.0f; x <= 4.0f; x += 0.01f)
    {
        ASSERT_EQ (curve (3) (x), curve (2) (x));
        ASSERT_EQ (curve (4) (x), curve (2) (x));
    }

    EXPECT_EQ (curve (-1), nullptr);
    EXPECT_EQ (curve (5), nullptr);
}

// The reference never sees the failed calls, so any trace they leave shows up as a difference.
TEST (Saturator, AnUnknownCurveThrowsAndKeepsTheCurveInUse)
{
    Saturator saturator, reference;
    saturator.prepare (48000.0);
    reference.prepare (48000.0);
    saturator.setCurve (1);
    reference.setCurve (1);
    EXPECT_THROW (saturator.setCurve (5), std::out_of_range);
    EXPECT_THROW (saturator.setCurve (-1), std::out_of_range);

    // Drives 0.3 up to 1.2, well into the bend, where tanh gives about 0.83 and curve 0 gives
    // 0.96. At a low level a swapped curve might go unnoticed.
    saturator.preGain = reference.preGain = 4.0f;

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (saturator.processSample (0, 0.3f), reference.processSample (0, 0.3f));
}

TEST (Saturator, MixLawIsEqualPower)
{
    juce::Random random (7);
    Saturator dry, half, wet;

    // All three share curve, drive and filters, so that only mix and post-gain tell them apart.
    for (auto* s : { &dry, &half, &wet })
    {
        s->prepare (48000.0);
        s->setCurve (0);
        s->preGain = 3.0f;
        s->setLowCutFrequency (200.0f);
        s->setHighCutFrequency (3000.0f);
    }

    dry.mix = 0.0f;
    dry.postGain = 1.7f;
    half.mix = 0.5f;

    for (int i = 0; i < 4096; ++i)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        // Alternates the channels, the same one for all three instances, so their filter states
        // stay in step.
        const auto channel = i % 2;

        // Mix 0 is the input times the post-gain, exactly: no curve, no filter.
        ASSERT_EQ (dry.processSample (channel, x), x * 1.7f) << i;

        // The shaped part does not depend on the mix: half is sqrt 0.5 of each.
        const auto shaped = wet.processSample (channel, x);
        ASSERT_NEAR (half.processSample (channel, x), std::sqrt (0.5f) * x + std::sqrt (0.5f) * shaped, 1.0e-5f) << i;
    }
}

TEST (Saturator, DefaultBandEdgesAreThreeDecibelsDownAt48kHz)
{
    const auto gainAt = [] (double frequency)
    {
        // A new instance per frequency keeps the filter tail of one tone out of the next
        // measurement.
        Saturator saturator;
        saturator.prepare (48000.0);
        saturator.setCurve (1); // tanh: linear for a small tone

        return vardel::test::measureToneGain ([&] (juce::AudioBuffer<float>& buffer)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, saturator.processSample (channel, buffer.getSample (channel, i)));
        }, 48000.0, frequency, 0.001f);
    };

    const auto reference = gainAt (1000.0);
    EXPECT_NEAR (reference, 1.0f, 0.01f);

    // Dividing by the gain at 1 kHz removes the flat part of the response, so only the filters'
    // loss remains: -3 dB is a factor of about 0.708.
    for (const double frequency : { 20.0, 20000.0 })
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gainAt (frequency) / reference), -3.0f, 0.3f) << frequency;
}

TEST (Saturator, CutOffsStayBelowTheNyquistFrequency)
{
    // At 32 kHz the 20 kHz low-pass would lie beyond half the rate; it is held at 0.45 x the rate.
    Saturator limited, atLimit;
    limited.prepare (32000.0);
    atLimit.prepare (32000.0);
    atLimit.setHighCutFrequency (14400.0f);
    atLimit.setLowCutFrequency (14400.0f);
    // The high cut keeps its default and the low cut asks for 30 kHz. Both must end up at 0.45 *
    // 32000 = 14400 Hz, the values set explicitly on the other instance.
    limited.setLowCutFrequency (30000.0f);

    juce::Random random (3);

    for (int i = 0; i < 2048; ++i)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        const auto y = limited.processSample (0, x);
        ASSERT_TRUE (std::isfinite (y));
        // Exact equality holds only if both instances ended up with identical filters.
        ASSERT_EQ (y, atLimit.processSample (0, x)) << i;
    }
}
