// The sound preview's render per stereo block of 64 and 512 samples at rates 0.25, 1 and 4: a
// 44.1 kHz stereo clip on a 48 kHz device. Its peer in the same run is the work that cannot be
// left out: two bare juce::LagrangeInterpolator::process calls per block at the same ratio.
// Reported: median and p99 microseconds per block (and the thread's CPU time), allocations.

#include "preview/SFXPreviewPlayer.h"

#include "BlockTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double clipRate = 44100.0, deviceRate = 48000.0;
constexpr int clipSeconds = 60;

std::unique_ptr<SFXPreviewPlayer::Clip> makeClip()
{
    auto clip = std::make_unique<SFXPreviewPlayer::Clip>();
    clip->id = 1;
    clip->sampleRate = clipRate;
    clip->audio.setSize (2, (int) clipRate * clipSeconds);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < clip->audio.getNumSamples(); ++i)
            clip->audio.setSample (c, i, 0.5f * (float) std::sin (i * 0.01 * (c + 1)));
    clip->valid = true;
    return clip;
}

const juce::AudioBuffer<float>& clipAudio()
{
    static const auto clip = makeClip();
    return clip->audio;
}

double rateOf (benchmark::State& state) { return (double) state.range (1) / 100.0; }

void PreviewPlayerRender (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto rate = rateOf (state);
    SFXPreviewPlayer player;
    player.prepare (deviceRate, blockSize);
    player.handOver (std::make_unique<SFXPreviewPlayer::Clip> (*makeClip()));
    player.setRate (rate);
    player.play (1, 0.0);

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    player.renderNextBlock (block, blockSize);   // takes the clip

    const auto length = (double) clipAudio().getNumSamples() / clipRate;
    vardel::bench::timeBlocks (state, [&]
    {
        block.clear();
        if (! player.isPlaying() || player.getPosition() > length - 1.0)
            player.play (1, 0.0);
    },
    [&] { player.renderNextBlock (block, blockSize); });
}

void BareInterpolators (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto ratio = clipRate / deviceRate * rateOf (state);
    const auto& audio = clipAudio();
    std::array<juce::LagrangeInterpolator, 2> interpolators;
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    vardel::bench::timeBlocks (state, [&]
    {
        if (position + (int) std::ceil (ratio * blockSize) + 8 >= audio.getNumSamples())
            position = 0;
    },
    [&]
    {
        int used = 0;
        for (int c = 0; c < 2; ++c)
            used = interpolators[(size_t) c].process (ratio, audio.getReadPointer (c, position), block.getWritePointer (c), blockSize,
                                                      audio.getNumSamples() - position, 0);
        position += used;
    });
}

void rows (benchmark::internal::Benchmark* b)
{
    for (const auto blockSize : { 64, 512 })
        for (const auto ratePercent : { 25, 100, 400 })
            b->Args ({ blockSize, ratePercent });
    b->ArgNames ({ "block", "rate%" })->UseManualTime()->MinTime (0.5);
}
}

BENCHMARK (PreviewPlayerRender)->Apply (rows);
BENCHMARK (BareInterpolators)->Apply (rows);

BENCHMARK_MAIN();
