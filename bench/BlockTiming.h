#pragma once

// The timing loop of the block benchmarks: each iteration runs an untimed set-up, then one
// timed block under an allocation counter; the state gets the median and p99 block times and
// the heap allocations per block.

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vardel::bench
{
    template <typename SetUp, typename Block>
    void timeBlocks (benchmark::State& state, SetUp&& setUp, Block&& block)
    {
        std::vector<double> microseconds;
        microseconds.reserve (1 << 20);
        size_t allocations = 0, blocks = 0;

        for (auto _ : state)
        {
            setUp();
            const auto start = std::chrono::steady_clock::now();
            {
                test::AllocationCounter counter;
                block();
                allocations += counter.getCount();
            }
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime (elapsed);

            if (microseconds.size() < microseconds.capacity())
                microseconds.push_back (elapsed * 1.0e6);

            ++blocks;
        }

        std::sort (microseconds.begin(), microseconds.end());
        const auto at = [&microseconds] (double quantile)
        {
            return microseconds.empty() ? 0.0 : microseconds[(size_t) (quantile * (double) (microseconds.size() - 1))];
        };

        state.counters["median_us"] = at (0.5);
        state.counters["p99_us"] = at (0.99);
        state.counters["allocs_per_block"] = blocks > 0 ? (double) allocations / (double) blocks : 0.0;
    }
}
