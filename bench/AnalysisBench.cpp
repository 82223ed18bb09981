// Audio-thread paths of the analysis: interpolated reads of the joined buffer and grain-map
// queries. Each benchmark also reports the heap allocations made while it ran.

#include "analysis/PointCloudIndex.h"
#include "analysis/VardelAudioBuffer.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// Reads ten seconds of stereo noise front to back, over and over, with the interpolation mode
// taken from the benchmark's argument.
void interpolatedStereoRead (benchmark::State& state)
{
    vardel::VardelAudioBuffer buffer;
    buffer.setSize (2, 48000 * 10);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    buffer.interpolationMode = (int) state.range (0);
    // 480000 - 2 = 479998. Positions stay below this, so the two frames after the one being read
    // still lie in the buffer.
    const double end = buffer.getNumSamples() - 2;
    double position = 0.0;
    float sum = 0.0f;

    // Created after the buffer is filled, so the set-up's allocations are not counted.
    vardel::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        const auto s = buffer.getInterpolatedStereoSample (position);
        sum += s.left + s.right;
        // A step with a fraction makes the reads fall between samples at changing offsets; a whole
        // step would land on samples.
        position += 1.37;
        // Subtracting the end instead of starting at 0 keeps the fraction: 479998.5 becomes 0.5.
        if (position >= end)
            position -= end;
    }

    benchmark::DoNotOptimize (sum);
    state.counters["allocations"] = (double) allocations.getCount();
    state.SetLabel (state.range (0) == 0 ? "linear" : state.range (0) == 1 ? "cubic" : state.range (0) == 2 ? "cosine" : "catmull-rom");
}

void findKNearest (benchmark::State& state)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    vardel::PointCloudIndex index;
    for (int i = 0; i < 10000; ++i)
        index.addPoint (unit (random), unit (random), unit (random));
    // Must follow the last addPoint and come before the first query.
    index.build();

    std::vector<std::array<float, 2>> queries (1024);
    for (auto& q : queries)
        q = { unit (random), unit (random) };

    const auto k = (size_t) state.range (0);
    // Sized for k before counting starts, and reused by each query.
    vardel::PointCloudIndex::QueryBuffer result (k);
    size_t next = 0, found = 0;

    vardel::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        // The mask works as a modulo because 1024 is a power of two: index 1024 becomes 0.
        const auto& q = queries[next++ & 1023];
        found += index.findKNearest (q[0], q[1], 0.0f, k, result);
    }

    benchmark::DoNotOptimize (found);
    state.counters["allocations"] = (double) allocations.getCount();
}
}

BENCHMARK (interpolatedStereoRead)->DenseRange (0, 3);
BENCHMARK (findKNearest)->Arg (1)->Arg (50)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
