#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"
#include "OnsetTestSignals.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vardel;
using vardel::test::evenlySpaced;
using vardel::test::noiseBursts;

namespace
{
constexpr float rate = 48000.0f;
const std::array<float, 8> defaults { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
constexpr int defaultGap = 26400;
constexpr int defaultDecay = 264;

void expectOneBoundaryNearEach (const std::vector<std::int32_t>& boundaries, const std::vector<double>& onsets,
                                int spacing = defaultGap + defaultDecay, double tolerance = 0.005)
{
    juce::String found;
    for (const auto b : boundaries)
        found << juce::String (b / rate, 4) << " ";
    SCOPED_TRACE ("boundaries (s): " + found);
    ASSERT_EQ (boundaries.size(), onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR (boundaries[i] / rate, onsets[i], tolerance) << i;
    for (size_t i = 1; i < boundaries.size(); ++i)
        EXPECT_GE (boundaries[i] - boundaries[i - 1], spacing);
}
}

TEST (EnvelopeOnsetSegmentationTests, WorkingObjects)
{
    EnvelopeFollower follower (44100.0f);
    follower.setAttackRelease (2.0f, 250.0f);
    EXPECT_FLOAT_EQ (follower.attackSeconds, 0.002f);
    EXPECT_FLOAT_EQ (follower.attackCoefficient, 1.0f - std::exp (-1.0f / (0.002f * 44100.0f)));

    const auto envelope = follower.process ({ 1.0f, 0.5f, 1.0f, 1.0f });
    ASSERT_EQ (envelope.size(), 4u);
    EXPECT_EQ (envelope[0], 0.0f);
    // Falling input: release; rising: attack; equal: release.
    EXPECT_FLOAT_EQ (envelope[1], follower.releaseCoefficient * 0.5f);
    EXPECT_FLOAT_EQ (envelope[2], (1.0f - follower.attackCoefficient) * envelope[1] + follower.attackCoefficient);

    const auto slopes = SlopeEstimator().process ({ 0.0f, 1.0f, 2.0f, 3.0f, 5.0f, 7.0f });
    ASSERT_EQ (slopes.size(), 3u);
    EXPECT_FLOAT_EQ (slopes[0], 1.0f);
    EXPECT_FLOAT_EQ (slopes[2], 1.7f);

    const auto unit = normaliseToUnitRange ({ 2.0f, 4.0f, 3.0f });
    EXPECT_EQ (unit, (std::vector<float> { 0.0f, 1.0f, 0.5f }));
    EXPECT_TRUE (std::isnan (normaliseToUnitRange ({ 1.0f, 1.0f })[0]));
}

TEST (EnvelopeOnsetSegmentationTests, SilenceAndShortSignalsGiveOneGrain)
{
    EXPECT_EQ (segmentByEnvelopeOnsets (std::vector<float> (48000, 0.0f), rate, defaults), (std::vector<std::int32_t> { 0 }));

    // A burst at the start, then nothing long enough for a peak after the onset gap.
    auto shortSignal = noiseBursts ({ 0.01 }, 26406.0 / rate, rate, 0.001f);
    ASSERT_EQ (shortSignal.size(), 26406u);
    EXPECT_EQ (segmentByEnvelopeOnsets (shortSignal, rate, defaults), (std::vector<std::int32_t> { 0 }));
}

TEST (EnvelopeOnsetSegmentationTests, BurstsOnANoiseFloorEachStartAGrain)
{
    const auto onsets = evenlySpaced (0.2, 0.75, 8);
    const auto signal = noiseBursts (onsets, 6.6, rate, 0.001f);
    expectOneBoundaryNearEach (segmentByEnvelopeOnsets (signal, rate, defaults), onsets);
}

TEST (EnvelopeOnsetSegmentationTests, BurstsInDigitalSilenceAreNotSkipped)
{
    // Only the last is dropped: no peak follows its onset.
    const auto onsets = evenlySpaced (0.2, 0.75, 8);
    const auto signal = noiseBursts (onsets, 6.6, rate, 0.0f);
    const auto boundaries = segmentByEnvelopeOnsets (signal, rate, defaults);
    expectOneBoundaryNearEach (boundaries, { onsets.begin(), onsets.end() - 1 });
}

TEST (EnvelopeOnsetSegmentationTests, APeakInTheLastTwoDecayWindowsEndsTheSearch)
{
    // A second burst rises until 100 samples before the end: its peak leaves no two decay windows.
    auto signal = noiseBursts ({ 0.1 }, 1.0, rate, 0.0f);
    const size_t rampStart = signal.size() - 300;
    for (size_t i = rampStart; i < signal.size() - 100; ++i)
        signal[i] = (i % 2 == 0 ? 0.2f : -0.2f) * (float) (i - rampStart) / 200.0f;

    const auto boundaries = segmentByEnvelopeOnsets (signal, rate, defaults);
    ASSERT_EQ (boundaries.size(), 1u);
    EXPECT_NEAR (boundaries[0] / rate, 0.1, 0.005);
}

TEST (EnvelopeOnsetSegmentationTests, CoefficientsSetGapAndDecay)
{
    // Bursts 0.3 s apart: the shortest gap (0.1 s) takes each, the default (0.55 s) every second.
    const auto onsets = evenlySpaced (0.2, 0.3, 6);
    const auto signal = noiseBursts (onsets, 2.2, rate, 0.001f);

    auto shortGap = defaults;
    shortGap[1] = 0.0f;
    expectOneBoundaryNearEach (segmentByEnvelopeOnsets (signal, rate, shortGap), onsets, 4800 + defaultDecay);

    const auto sparse = segmentByEnvelopeOnsets (signal, rate, defaults);
    ASSERT_EQ (sparse.size(), 3u);
    for (size_t i = 0; i < sparse.size(); ++i)
        EXPECT_NEAR (sparse[i] / rate, onsets[2 * i], 0.005);
}

TEST (EnvelopeOnsetSegmentationTests, BurstsOverASustainedToneEachStartAGrain)
{
    // The tone never decays below the grain's peak level: the search for the decay stops at
    // the next onset instead of running to the end. The smooth tone after the last burst
    // holds no peak that passes the dead band, so that onset is dropped.
    const auto onsets = evenlySpaced (0.2, 0.75, 6);
    auto signal = noiseBursts (onsets, 4.8, rate, 0.001f);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const float fadeIn = std::min (1.0f, (float) i / (0.15f * rate));
        signal[i] += 0.2f * fadeIn * std::sin (2.0f * 3.14159265f * 220.0f * (float) i / rate);
    }

    // The tone's level delays the point where the burst's rise reaches the threshold.
    expectOneBoundaryNearEach (segmentByEnvelopeOnsets (signal, rate, defaults), { onsets.begin(), onsets.end() - 1 },
                               defaultGap + defaultDecay, 0.01);
}
