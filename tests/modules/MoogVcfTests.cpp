#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_MoogVcf.h"
#include "support/ToneGain.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::ModuleVoice;
using vardel::test::noiseBuffer;
using vardel::VwidgetProcessor_MoogVcf;

namespace
{
constexpr double rate = 48000.0;


/** The frequency at which a fresh voice, its cut-off ramped there from the default, is 3 dB down. */
double minusThreeDecibelFrequency (float cutoff)
{
    const auto gainAt = [cutoff] (double frequency)
    {
        ModuleVoice voice ("MoogVcf", "MoogVcf0", rate, 480);
        voice.set ("Cutoff", cutoff);
        return vardel::test::measureToneGain ([&] (juce::AudioBuffer<float>& buffer) { voice.process (buffer); }, rate, frequency, 0.1f);
    };

    const auto target = juce::Decibels::decibelsToGain (-3.0f);
    double low = 10.0, high = 8000.0;

    for (int step = 0; step < 16; ++step)
    {
        const auto middle = std::sqrt (low * high);
        (gainAt (middle) > target ? low : high) = middle;
    }

    return std::sqrt (low * high);
}
}

TEST (MoogVcf, ChannelsKeepTheirOwnStages)
{
    ModuleVoice voice ("MoogVcf", "MoogVcf0");
    voice.setAndSettle ("Cutoff", 1500.0f);
    voice.setAndSettle ("Resonance", 0.5f);

    for (int block = 0; block < 8; ++block)
    {
        auto buffer = noiseBuffer (2, 256, block);
        buffer.clear (1, 0, 256);
        voice.process (buffer);

        EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);

        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (1, i), 0.0f) << "block " << block << " sample " << i;
    }

    // The same signal on both channels gives the same output on both.
    auto both = noiseBuffer (1, 256, 99);
    juce::AudioBuffer<float> stereo (2, 256);
    ModuleVoice twin ("MoogVcf", "MoogVcf1");
    twin.setAndSettle ("Cutoff", 1500.0f);
    stereo.copyFrom (0, 0, both, 0, 0, 256);
    stereo.copyFrom (1, 0, both, 0, 0, 256);
    twin.process (stereo);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i)) << i;
}

TEST (MoogVcf, WithoutResonanceTheCornerFollowsTheCutoff)
{
    const auto at250 = minusThreeDecibelFrequency (250.0f);
    const auto at500 = minusThreeDecibelFrequency (500.0f);
    const auto at1000 = minusThreeDecibelFrequency (1000.0f);

    EXPECT_NEAR (at500 / at250, 2.0, 0.1) << at250 << " " << at500;
    EXPECT_NEAR (at1000 / at500, 2.0, 0.1) << at500 << " " << at1000;
}

TEST (MoogVcf, FeedbackTerms)
{
    ModuleVoice voice ("MoogVcf", "MoogVcf0");
    const auto& processor = voice.as<VwidgetProcessor_MoogVcf>();
    voice.setAndSettle ("Cutoff", 1000.0f);
    auto buffer = noiseBuffer (2, 16, 1);
    voice.process (buffer);
    EXPECT_EQ (processor.getPreviousFeedback(), 0.0f);
    EXPECT_EQ (processor.getCurrentFeedback(), 0.0f);

    // A resonance change alone computes both from the previous cut-off; the next cut-off
    // callback uses the resonance of the previous sample.
    voice.setAndSettle ("Resonance", 0.6f);
    const auto omegaPrev = 6.2831855f * 1000.0f;
    const auto T = 1.0f / (float) rate;
    EXPECT_EQ (processor.getPreviousFeedback(), 0.0f);
    EXPECT_FLOAT_EQ (processor.getCurrentFeedback(), 2.0f * 0.6f * omegaPrev * T);

    voice.process (buffer);

    // At a steady setting the total is 4 x 0.6 x (T / 2) x 2 omega: a normalised gain of 2.4,
    // from the sample after the callback on.
    const auto total = processor.getPreviousFeedback() + processor.getCurrentFeedback();
    EXPECT_FLOAT_EQ (total / (omegaPrev * T), 2.4f);
    EXPECT_EQ (processor.getPreviousFeedback(), processor.getCurrentFeedback());
}

TEST (MoogVcf, ASettingTakenOverAtOnceRunsAMatchedFilter)
{
    // As after prepare with a stored cut-off: a constant input settles to itself.
    for (const float cutoff : { 250.0f, 1000.0f, 8000.0f })
    {
        ModuleVoice voice ("MoogVcf", "MoogVcf0");
        voice.setAndSettle ("Cutoff", cutoff);
        float last = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            auto buffer = vardel::test::constantBuffer (2, 256, 0.5f);
            voice.process (buffer);
            last = buffer.getSample (1, 255);
        }

        EXPECT_NEAR (last, 0.5f, 1.0e-3f) << cutoff;
    }
}

TEST (MoogVcf, BypassLeavesTheBlockBitIdenticalWhileParametersMove)
{
    ModuleVoice voice ("MoogVcf", "MoogVcf0");
    voice.setAndSettle ("Bypass", 1.0f);
    voice.set ("Cutoff", 4000.0f);
    voice.set ("Resonance", 0.5f);
    EXPECT_TRUE (voice.as<VwidgetProcessor_MoogVcf>().isBypassed());

    vardel::test::expectBlocksUnchanged (voice, 8);

    // The ramps ran on while bypassed.
    EXPECT_FLOAT_EQ (voice.processor->getAttachment ("Cutoff")->getValues()[255], 4000.0f);
    EXPECT_FLOAT_EQ (voice.processor->getAttachment ("Resonance")->getValues()[255], 0.5f);
}
