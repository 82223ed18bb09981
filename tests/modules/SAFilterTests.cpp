/*
 * Checks the SAFilter module, whose distance parameter sets a gain that the signal settles to
 * through filters with memory. The tests read the gain from the distance filter inside the
 * processor and compare it with the rendered blocks. They cover settled values, bypass, the step
 * size of a moving distance and blocks with one, two or four channels.
 */
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_SAFilter.h"

#include <gtest/gtest.h>

using vardel::test::constantBuffer;
using vardel::test::ModuleVoice;
using vardel::test::noiseBuffer;
using vardel::VwidgetProcessor_SAFilter;

TEST (SAFilter, ConstantInputSettlesToTheDistanceGain)
{
    // The gain is 10 / distance: 10 gives 1, 40 gives 0.25 and 70 gives 1/7.
    for (const auto& [distance, gain] : { std::pair { 10.0f, 1.0f }, std::pair { 40.0f, 0.25f }, std::pair { 70.0f, 1.0f / 7.0f } })
    {
        SCOPED_TRACE (distance);
        ModuleVoice voice ("SAFilter", "SAFilter0");
        voice.setAndSettle ("Distance", distance);
        EXPECT_FLOAT_EQ (voice.as<VwidgetProcessor_SAFilter>().getDistanceFilter().getGain(), gain);

        juce::AudioBuffer<float> buffer;

        for (int block = 0; block < 4; ++block)
        {
            // Processing works in place, so the input is refilled for each block. Four blocks give
            // the filters 1024 samples to settle, and only the last sample is compared.
            buffer = constantBuffer (2, 256, 0.5f);
            voice.process (buffer);
        }

        EXPECT_NEAR (buffer.getSample (0, 255), 0.5f * gain, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (1, 255), 0.5f * gain, 1.0e-5f);
    }
}

TEST (SAFilter, BypassLeavesTheBlockBitIdenticalWhileTheDistanceMoves)
{
    ModuleVoice voice ("SAFilter", "SAFilter0");
    // Bypass is settled before the distance starts to move, so no glide of its own can alter the
    // compared blocks.
    voice.setAndSettle ("Bypass", 1.0f);
    voice.set ("Distance", 70.0f);
    EXPECT_TRUE (voice.as<VwidgetProcessor_SAFilter>().isBypassed());

    vardel::test::expectBlocksUnchanged (voice, 8);

    // The distance ran on to its target meanwhile.
    EXPECT_FLOAT_EQ (voice.as<VwidgetProcessor_SAFilter>().getDistanceFilter().getGain(), 1.0f / 7.0f);
}

TEST (SAFilter, TheDistanceArrivesInStepsOfTenSamples)
{
    ModuleVoice voice ("SAFilter", "SAFilter0");
    voice.set ("Distance", 70.0f);

    // Gains seen at every sample: they may change only where a 10-sample step begins.
    voice.processor->startParameterBlock (200);
    // Read before the first advance, so a change at sample 0 is noticed as well.
    float previous = voice.as<VwidgetProcessor_SAFilter>().getDistanceFilter().getGain();
    int changes = 0;

    for (int i = 0; i < 200; ++i)
    {
        // Advances the parameters by hand, one sample at a time and without audio, because a
        // processed block would only show the gain at its end.
        voice.processor->advanceParameters();
        const auto gain = voice.as<VwidgetProcessor_SAFilter>().getDistanceFilter().getGain();

        if (gain != previous)
        {
            ++changes;
            // Changes are allowed at samples 0, 10, 20 and so on.
            EXPECT_EQ (i % 10, 0) << i;
        }

        previous = gain;
    }

    // 200 samples hold 20 step starts. Asking for more than five changes rules out a gain that
    // never moves or jumps to its target at once.
    EXPECT_GT (changes, 5);
}

TEST (SAFilter, MonoBlocksUseTheFirstChannelAndFurtherChannelsPass)
{
    ModuleVoice mono ("SAFilter", "SAFilter0"), wide ("SAFilter", "SAFilter1");
    mono.setAndSettle ("Distance", 50.0f);
    wide.setAndSettle ("Distance", 50.0f);

    const auto input = noiseBuffer (4, 256, 3);
    juce::AudioBuffer<float> one (1, 256), four (input);
    // The mono block is a copy of the first channel, so both voices get the same samples there and
    // must give identical output.
    one.copyFrom (0, 0, input, 0, 0, 256);
    mono.process (one);
    wide.process (four);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (one.getSample (0, i), four.getSample (0, i)) << i;
        ASSERT_EQ (four.getSample (2, i), input.getSample (2, i)) << i;
        ASSERT_EQ (four.getSample (3, i), input.getSample (3, i)) << i;
    }

    // The mono block left channel 1's sections untouched.
    const auto& sections = mono.as<VwidgetProcessor_SAFilter>().getDistanceFilter();
    // Sections 1 and 3 belong to the second channel; a previous output of zero shows that no
    // signal went through them.
    EXPECT_EQ (sections.getSection (1).previousOutput, 0.0f);
    EXPECT_EQ (sections.getSection (3).previousOutput, 0.0f);
    // The first channel's section has run, so the zeros above are not just the state of an idle
    // filter.
    EXPECT_NE (sections.getSection (0).previousOutput, 0.0f);
}
