#pragma once

// The timing loop of the block benchmarks: each iteration runs an untimed set-up, then one
// timed block under an allocation counter; the state gets the median and p99 block times and
// the heap allocations per block. The same quantiles of the block thread's CPU time are given
// beside them: on a shared machine they leave out the time the thread waited for a core. The
// blocks run on the core VARDEL_AUDIO_CORE names, when it is set.

#include "support/AllocationCounter.h"
#include "support/AudioCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace vardel::bench
{
    inline double threadCpuSeconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    template <typename SetUp, typename Block>
    void timeBlocks (benchmark::State& state, SetUp&& setUp, Block&& block)
    {
        const test::ScopedAudioCore core;
        std::vector<double> microseconds, cpuMicroseconds;
        microseconds.reserve (1 << 20);
        cpuMicroseconds.reserve (1 << 20);
        size_t allocations = 0, blocks = 0;

        for (auto _ : state)
        {
            setUp();
            const auto cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            {
                test::AllocationCounter counter;
                block();
                allocations += counter.getCount();
            }
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            const auto cpu = threadCpuSeconds() - cpuStart;
            state.SetIterationTime (elapsed);

            if (microseconds.size() < microseconds.capacity())
            {
                microseconds.push_back (elapsed * 1.0e6);
                cpuMicroseconds.push_back (cpu * 1.0e6);
            }

            ++blocks;
        }

        const auto quantile = [] (std::vector<double>& values, double q)
        {
            std::sort (values.begin(), values.end());
            return values.empty() ? 0.0 : values[(size_t) (q * (double) (values.size() - 1))];
        };

        state.counters["median_us"] = quantile (microseconds, 0.5);
        state.counters["p99_us"] = quantile (microseconds, 0.99);
        state.counters["cpu_median_us"] = quantile (cpuMicroseconds, 0.5);
        state.counters["cpu_p99_us"] = quantile (cpuMicroseconds, 0.99);
        state.counters["allocs_per_block"] = blocks > 0 ? (double) allocations / (double) blocks : 0.0;
    }
}
