/*
 * Checks the pan module's gains and the samples they produce, for a range of -100 to 100. The
 * first test settles the parameter and compares fixed positions; the second leaves it gliding, to
 * see which blocks move the glide, which channels are scaled and how coarse the gain steps are.
 */
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_Pan.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::constantBuffer;
using vardel::test::ModuleVoice;
using vardel::VwidgetProcessor_Pan;

TEST (Pan, EqualPowerGainsAcrossTheRange)
{
    struct Case
    {
        // The gains are the cosine and sine of an angle from 0 to pi/2, so their squares add up to
        // 1. The centre lies at pi/4 and gives 0.7071 on both sides.
        float pan, left, right;
    };

    // Fully right leaves the single-precision cosine of pi/2, a tiny negative number.
    for (const auto& c : { Case { -100.0f, 1.0f, 0.0f }, Case { 0.0f, 0.70710677f, 0.70710677f },
                           Case { 100.0f, std::cos (1.5707964f), 1.0f } })
    {
        SCOPED_TRACE (c.pan);
        ModuleVoice voice ("Pan", "Pan0");
        voice.setAndSettle ("Pan", c.pan);
        EXPECT_FLOAT_EQ (voice.as<VwidgetProcessor_Pan>().getLeftGain(), c.left);
        EXPECT_FLOAT_EQ (voice.as<VwidgetProcessor_Pan>().getRightGain(), c.right);

        auto buffer = constantBuffer (2, 64, 0.5f);
        voice.process (buffer);

        for (int i = 0; i < 64; ++i)
        {
            // Multiplying by 0.5 is exact, so this holds the gain to its exact bits, tighter than
            // the few units of rounding EXPECT_FLOAT_EQ allows.
            ASSERT_EQ (buffer.getSample (0, i), 0.5f * c.left) << i;
            ASSERT_EQ (buffer.getSample (1, i), 0.5f * c.right) << i;
        }
    }

    // The float nearest to pi/2 lies slightly above it, which is what makes the cosine negative.
    EXPECT_LT (std::cos (1.5707964f), 0.0f);
}

TEST (Pan, MonoBlocksPassWithoutAdvancingAndOnlyTwoOfFourChannelsAreScaled)
{
    ModuleVoice moved ("Pan", "Pan0"), direct ("Pan", "Pan1");
    // set leaves the glide towards 100 pending in both voices, so any progress made by only one of
    // them shows as a difference later.
    moved.set ("Pan", 100.0f);
    direct.set ("Pan", 100.0f);

    auto mono = constantBuffer (1, 256, 0.5f);
    moved.process (mono);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), 0.5f) << i;

    // The ramp towards 100 did not move during the mono block: both voices now render alike.
    auto wide = constantBuffer (4, 256, 0.5f), reference = constantBuffer (2, 256, 0.5f);
    moved.process (wide);
    direct.process (reference);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (wide.getSample (0, i), reference.getSample (0, i)) << i;
        ASSERT_EQ (wide.getSample (1, i), reference.getSample (1, i)) << i;
        ASSERT_EQ (wide.getSample (2, i), 0.5f) << i;
        ASSERT_EQ (wide.getSample (3, i), 0.5f) << i;
    }

    // While the value ramps, the gains move in steps of 16 samples.
    EXPECT_NE (reference.getSample (1, 0), reference.getSample (1, 255));

    // i - i % 16 is the first sample of the step that holds i: sample 37 must equal sample 32.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (reference.getSample (1, i), reference.getSample (1, i - i % 16)) << i;

    EXPECT_NE (reference.getSample (1, 15), reference.getSample (1, 16));
}
