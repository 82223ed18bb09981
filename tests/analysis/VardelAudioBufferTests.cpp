/*
 * Pins down how the buffer reads a stereo sample at a fractional position in its four
 * interpolation modes. Small buffers with known contents are read at whole, fractional and
 * out-of-range positions, and the mode is set on the buffer before the read. Positions below zero
 * clamp to the first sample, while the last sample and anything beyond it read as silence. The
 * single-channel interpolators are also called directly, without the stereo read around them.
 */
#include "analysis/VardelAudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vardel::VardelAudioBuffer;

namespace
{
// The right channel is the left one times rightScale, so an expected right value follows from the
// left one. With one channel the scale is ignored.
VardelAudioBuffer makeBuffer (std::initializer_list<float> left, float rightScale, int channels = 2)
{
    VardelAudioBuffer buffer;
    buffer.setSize (channels, (int) left.size());
    int i = 0;
    for (float v : left)
    {
        buffer.setSample (0, i, v);
        if (channels > 1)
            buffer.setSample (1, i, v * rightScale);
        ++i;
    }
    return buffer;
}

constexpr int allModes[] = { VardelAudioBuffer::linear, VardelAudioBuffer::fourPointCubic,
                             VardelAudioBuffer::cosine, VardelAudioBuffer::catmullRom };
}

TEST (VardelAudioBuffer, DefaultsToCatmullRom)
{
    EXPECT_EQ (VardelAudioBuffer().interpolationMode, VardelAudioBuffer::catmullRom);
}

TEST (VardelAudioBuffer, IntegralPositionsAndClampsReadExactSamplesInEveryMode)
{
    // The factor of -2 makes the two channels differ at each index, so reading the wrong channel
    // cannot pass.
    auto buffer = makeBuffer ({ 0.1f, 0.7f, -0.3f, 0.9f, 0.2f }, -2.0f);
    const int n = buffer.getNumSamples();

    struct Case { double position; int expectedIndex; };
    // Index 3 is the highest that can be read exactly here: with five samples, index 4 is the last
    // one and belongs to the silent cases below.
    const Case cases[] = { { 0.0, 0 }, { 1.0, 1 }, { 2.0, 2 }, { 3.0, 3 }, { -3.7, 0 },
                           { -std::numeric_limits<double>::infinity(), 0 } };

    for (int mode : allModes)
    {
        buffer.interpolationMode = mode;
        for (auto& c : cases)
        {
            const auto s = buffer.getInterpolatedStereoSample (c.position);
            EXPECT_EQ (s.left, buffer.getSample (0, c.expectedIndex)) << "mode " << mode << " at " << c.position;
            EXPECT_EQ (s.right, buffer.getSample (1, c.expectedIndex)) << "mode " << mode << " at " << c.position;
        }

        // The last sample, anything past it and NaN read silence.
        for (double silent : { (double) n - 1.0, (double) n, 1.0e12, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN() })
        {
            const auto s = buffer.getInterpolatedStereoSample (silent);
            EXPECT_EQ (s.left, 0.0f) << "mode " << mode << " at " << silent;
            EXPECT_EQ (s.right, 0.0f) << "mode " << mode << " at " << silent;
        }
    }
}

TEST (VardelAudioBuffer, FractionalPositionsByMode)
{
    // On a ramp every mode passes through the midpoints; the quarter points tell the modes apart.
    auto buffer = makeBuffer ({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }, 10.0f);

    struct Case { int mode; double position; float expected; };
    // At 1.25 linear gives 1 + 0.25, and cosine gives 1 + (1 - cos(0.25 pi)) / 2 = 1.1464466. At
    // 3.5 the four neighbours are 2, 3, 4 and 4 again, so Catmull-Rom gives (-2 + 27 + 36 - 4) /
    // 16 = 3.5625 instead of the ramp's 3.5.
    const Case cases[] = {
        { VardelAudioBuffer::linear,         1.5,  1.5f },
        { VardelAudioBuffer::fourPointCubic, 1.5,  1.5f },
        { VardelAudioBuffer::cosine,         1.5,  1.5f },
        { VardelAudioBuffer::catmullRom,     1.5,  1.5f },
        { VardelAudioBuffer::linear,         1.25, 1.25f },
        { VardelAudioBuffer::fourPointCubic, 1.25, 1.34375f },
        { VardelAudioBuffer::cosine,         1.25, 1.1464466f },
        { VardelAudioBuffer::catmullRom,     1.25, 1.25f },
        // Near the end the missing neighbour is the last sample.
        { VardelAudioBuffer::catmullRom,     3.5,  3.5625f },
        { VardelAudioBuffer::fourPointCubic, 3.5,  3.625f },
        { VardelAudioBuffer::linear,         3.99, 3.99f },
        { VardelAudioBuffer::cosine,         3.99, 3.9997533f },
    };

    for (auto& c : cases)
    {
        buffer.interpolationMode = c.mode;
        const auto s = buffer.getInterpolatedStereoSample (c.position);
        EXPECT_NEAR (s.left, c.expected, 1.0e-5f) << "mode " << c.mode << " at " << c.position;
        EXPECT_NEAR (s.right, c.expected * 10.0f, 1.0e-4f) << "mode " << c.mode << " at " << c.position;
    }
}

TEST (VardelAudioBuffer, MonoUnknownModeAndOneSampleBuffers)
{
    auto mono = makeBuffer ({ 0.3f, -0.6f, 0.9f }, 0.0f, 1);
    for (int mode : allModes)
    {
        mono.interpolationMode = mode;
        // A mono buffer feeds its one channel to both sides, so the two results must be identical
        // and not merely close.
        const auto s = mono.getInterpolatedStereoSample (0.4);
        EXPECT_NE (s.left, 0.0f) << "mode " << mode;
        EXPECT_EQ (s.left, s.right) << "mode " << mode;
    }

    auto stereo = makeBuffer ({ 0.3f, -0.6f, 0.9f }, 1.0f);
    // A mode outside the four known ones gives silence, even at whole positions where the known
    // modes return the exact sample.
    stereo.interpolationMode = 7;
    for (double position : { 0.0, 0.5, 1.0 })
    {
        const auto s = stereo.getInterpolatedStereoSample (position);
        EXPECT_EQ (s.left, 0.0f);
        EXPECT_EQ (s.right, 0.0f);
    }

    // With one sample, index 0 is also the last index. The silence rule therefore wins, and -1.0,
    // which clamps to 0, is silent as well.
    auto single = makeBuffer ({ 0.8f }, 1.0f);
    VardelAudioBuffer empty;
    for (int mode : allModes)
    {
        single.interpolationMode = mode;
        for (double position : { -1.0, 0.0, 0.5, 1.0, std::nan ("") })
        {
            EXPECT_EQ (single.getInterpolatedStereoSample (position).left, 0.0f) << "mode " << mode << " at " << position;
            EXPECT_EQ (empty.getInterpolatedStereoSample (position).right, 0.0f);
        }
    }
}

TEST (VardelAudioBuffer, SingleChannelInterpolatorsClampTheirNeighbours)
{
    // Three samples are the smallest useful case: at 1.75 the sample pair is 1 and 2, and the
    // fourth neighbour would be index 3, one past the end.
    auto buffer = makeBuffer ({ 0.25f, -0.5f, 1.0f }, 1.0f);
    const float* x = buffer.getReadPointer (0);

    // Position 0: the neighbour before the first sample is the first sample.
    EXPECT_EQ (buffer.cubicInterpolate (0.0, x), 0.25f);
    EXPECT_TRUE (std::isfinite (buffer.catmullRomInterpolate (1.75, x)));
    EXPECT_TRUE (std::isfinite (buffer.cubicInterpolate (1.75, x)));
    // Halfway between two samples the cosine weight is one half: (-0.5 + 1.0) / 2 = 0.25.
    EXPECT_NEAR (buffer.cosineInterpolate (1.5, x), 0.25f, 1.0e-6f);
}
