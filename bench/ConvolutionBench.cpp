// Stereo convolution with one 3 s stereo 48 kHz response at blocks of 32, 64 and 512: JUCE's
// dsp::Convolution, zita-convolver's Convproc and the reverb's own two-stage convolver (the far
// tail on threads of its own). Each run processes a fixed number of blocks and reports CPU time
// per block over all threads of the process, the calling thread's p99 per block, allocations on
// the calling thread and, for the reverb's convolver, late tail steps. zita is latency-free only
// with quantum = minpart >= 64, so it has no 32-sample row.

#include "engines/dsp/Convolver.h"
#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int responseLength = 3 * 48000;
// At 48 kHz this is 2 s of audio in blocks of 32, 4 s in blocks of 64 and 32 s in blocks of 512;
// paced runs take at least about that long.
constexpr int numBlocks = 3000;

// Noise under an exponential decay that ends near exp(-6), about 0.0025 of its starting level.
// Both channels draw from one generator, so they differ. Built on the first call and shared by the
// three convolvers.
const std::array<std::vector<float>, 2>& response()
{
    static const auto channels = []
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        std::array<std::vector<float>, 2> result;

        for (auto& channel : result)
        {
            channel.resize (responseLength);

            for (int i = 0; i < responseLength; ++i)
                channel[(size_t) i] = 0.01f * unit (random) * std::exp (-6.0f * (float) i / responseLength);
        }

        return result;
    }();
    return channels;
}

// CPU time of the whole process, so work moved to background threads is counted and sleeping is
// not.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** Runs numBlocks blocks through process, each followed by pace (not timed), and reports the figures. */
template <typename Process>
void measure (benchmark::State& state, int blockSize, Process&& process, const std::function<void()>& pace = {},
              const std::function<int()>& lateSteps = {})
{
    std::vector<double> blockTimes;
    // Room for one iteration's blocks, so that storing times does not allocate while the counter
    // below is active. This relies on the benchmarks running with Iterations (1).
    blockTimes.reserve (numBlocks);
    size_t allocations = 0;
    double cpu = 0.0;

    for (auto _ : state)
    {
        const auto cpuStart = processCpuSeconds();
        const vardel::test::AllocationCounter counter;

        for (int block = 0; block < numBlocks; ++block)
        {
            // The clock covers process alone, while the allocation counter and the CPU time around
            // the loop also take in the pacing.
            const auto start = std::chrono::steady_clock::now();
            process();
            blockTimes.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());

            if (pace)
                pace();
        }

        allocations = counter.getCount();
        cpu = processCpuSeconds() - cpuStart;
        // Reports CPU time as the iteration time, because elapsed time would mostly show the
        // pacer's sleep.
        state.SetIterationTime (cpu);
    }

    std::sort (blockTimes.begin(), blockTimes.end());
    state.counters["cpu_us_per_block"] = 1.0e6 * cpu / numBlocks;
    // With 3000 blocks this is element 2969 of the sorted times, from 0.99 * 2999.
    state.counters["audio_thread_p99_us"] = blockTimes[(size_t) (0.99 * (double) (blockTimes.size() - 1))];
    // The duration of one block, to hold the p99 against: about 667 us for 32 samples and 10667 us
    // for 512.
    state.counters["budget_us"] = 1.0e6 * blockSize / sampleRate;
    state.counters["allocations"] = (double) allocations;

    if (lateSteps)
        state.counters["late_tail_steps"] = lateSteps();
}

/** Waits out each block's duration, as an audio callback would come, so background threads
    run at their real-time pace. */
std::function<void()> realTimePacer (int blockSize)
{
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    // Shared, because the lambda is not mutable and std::function may copy it; all copies advance
    // the same deadline. The schedule starts here, so the pacer should be made right before the
    // run.
    auto next = std::make_shared<std::chrono::steady_clock::time_point> (std::chrono::steady_clock::now());
    return [period, next]
    {
        *next += period;
        // Sleeps until an absolute time, so a slow block does not push later ones back. When the
        // deadline has already passed it returns at once, and the following blocks catch up.
        std::this_thread::sleep_until (*next);
    };
}

void OwnTwoStage (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    // Rounds the block size up to a power of two; 32, 64 and 512 are kept as they are.
    int head = 1;

    while (head < blockSize)
        head <<= 1;

    std::array<vardel::Convolver, 2> convolvers;

    // For the block sizes registered below the larger size is 8192, since 2 * 512 = 1024 is still
    // smaller. It would grow from a head of 8192 upwards.
    for (int c = 0; c < 2; ++c)
        convolvers[(size_t) c].init (head, std::max (8192, 2 * head), response()[(size_t) c].data(), responseLength);

    const auto input = vardel::test::stereoNoise (blockSize, 3);
    std::vector<float> sum ((size_t) blockSize);
    juce::AudioBuffer<float> output (2, blockSize);
    // Both input channels are summed to one signal, which each convolver then filters with its own
    // response channel. ZitaConvproc does the same with one input and two outputs.
    juce::FloatVectorOperations::add (sum.data(), input.getReadPointer (0), input.getReadPointer (1), blockSize);

    measure (state, blockSize, [&]
    {
        for (int c = 0; c < 2; ++c)
            convolvers[(size_t) c].process (sum.data(), output.getWritePointer (c), blockSize);
    },
    realTimePacer (blockSize),
    [&] { return convolvers[0].getLateTailSteps() + convolvers[1].getLateTailSteps(); });
}

// Runs without a pacer, so its blocks follow each other directly, unlike in the other two
// benchmarks.
void JuceConvolution (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::dsp::Convolution convolution;
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    juce::AudioBuffer<float> ir (2, responseLength);

    for (int c = 0; c < 2; ++c)
        ir.copyFrom (c, 0, response()[(size_t) c].data(), responseLength);

    convolution.loadImpulseResponse (std::move (ir), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    auto buffer = vardel::test::stereoNoise (blockSize, 3);

    // The response is installed by a background thread and taken over in process.
    for (int i = 0; i < 2000 && convolution.getCurrentIRSize() == 0; ++i)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        // Gives the loading thread time between attempts: up to 2000 tries, so at least 2 s before
        // giving up.
        juce::Thread::sleep (1);
    }

    // Without this check the run could time a convolution that has no response yet.
    if (convolution.getCurrentIRSize() == 0)
    {
        state.SkipWithError ("the response was not installed");
        return;
    }

    const auto input = vardel::test::stereoNoise (blockSize, 3);

    measure (state, blockSize, [&]
    {
        // Processing replaces the buffer's content, so each block starts from the same input
        // again; otherwise the output would be convolved once more. Passing true avoids
        // reallocating. The copy is part of the measured time.
        buffer.makeCopyOf (input, true);
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

void ZitaConvproc (benchmark::State& state)
{
    const auto blockSize = (uint32_t) state.range (0);
    Convproc convproc;

    // One input, two outputs, with the block size as both quantum and smallest partition, and 8192
    // as the largest.
    if (convproc.configure (1, 2, (uint32_t) responseLength, blockSize, blockSize, 8192, 0.0f) != 0)
    {
        state.SkipWithError ("configure failed");
        return;
    }

    // Must come after configure and before start_process. The cast is needed because the function
    // takes a pointer to non-const data.
    for (uint32_t out = 0; out < 2; ++out)
        convproc.impdata_create (0, out, 1, const_cast<float*> (response()[out].data()), 0, responseLength);

    if (convproc.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("start_process failed");
        return;
    }

    const auto input = vardel::test::stereoNoise ((int) blockSize, 3);

    measure (state, (int) blockSize, [&]
    {
        // Fetched again for each block, because the library's write position moves through its
        // input buffer.
        auto* in = convproc.inpdata (0);

        for (uint32_t i = 0; i < blockSize; ++i)
            in[i] = input.getSample (0, (int) i) + input.getSample (1, (int) i);

        convproc.process();
        benchmark::DoNotOptimize (convproc.outdata (1)[0]);
    },
    realTimePacer ((int) blockSize));

    // The library's threads are stopped before cleanup frees the buffers they work on.
    convproc.stop_process();
    convproc.cleanup();
}
}

// One iteration is enough, as measure already runs 3000 blocks in it.
BENCHMARK (OwnTwoStage)->Arg (32)->Arg (64)->Arg (512)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ZitaConvproc)->Arg (64)->Arg (512)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (JuceConvolution)->Arg (32)->Arg (64)->Arg (512)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
