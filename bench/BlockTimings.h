/*
 * Collects the time and heap allocations of single blocks and turns them into benchmark counters.
 * The caller's loop passes each block to measure, which also sets the iteration's manual time, and
 * calls report once after the loop. Samples and totals build up in the object, so each benchmark
 * run needs a fresh one.
 */
#pragma once

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vardel::bench
{
    /** Times blocks one by one (as the benchmark's manual time) and counts their heap
        allocations; reports the median, the 99th percentile and allocations per block. */
    class BlockTimings
    {
    public:
        BlockTimings() { microseconds.reserve (1 << 20); }

        template <typename Block>
        void measure (benchmark::State& state, Block&& block)
        {
            const auto start = std::chrono::steady_clock::now();
            {
                test::AllocationCounter counter;
                block();
                allocations += counter.getCount();
            }
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime (elapsed);

            /* Stops storing at the reserved capacity, at least 1,048,576 samples, so the vector
               does not reallocate between blocks. Later blocks still count towards the allocations
               per block. */
            if (microseconds.size() < microseconds.capacity())
                microseconds.push_back (elapsed * 1.0e6);

            ++blocks;
        }

        void report (benchmark::State& state)
        {
            std::sort (microseconds.begin(), microseconds.end());
            const auto at = [this] (double quantile)
            {
                /* Rounds the index down: with 1000 samples the p99 is element 989, from 0.99 * 999
                   = 989.01. Without samples it gives 0. */
                return microseconds.empty() ? 0.0 : microseconds[(size_t) (quantile * (double) (microseconds.size() - 1))];
            };

            state.counters["median_us"] = at (0.5);
            state.counters["p99_us"] = at (0.99);
            state.counters["allocs_per_block"] = blocks > 0 ? (double) allocations / (double) blocks : 0.0;
        }

    private:
        std::vector<double> microseconds;
        size_t allocations = 0, blocks = 0;
    };
}
