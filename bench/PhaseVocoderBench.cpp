// The phase vocoder module pitch-shifting stereo 48 kHz audio by seven semitones, beside Rubber
// Band's real-time stretcher (its faster and finer engines) at the same ratio and block sizes.
// The figure to compare is cpu_ms_per_audio_s: CPU milliseconds per second of audio.

#include "BenchSupport.h"
#include "modules/ModuleRegistry.h"
#include "support/TestSignals.h"
#include "framework/VwidgetFactory.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
// Seven semitones up is a factor of 2^(7/12), about 1.498.
const double ratio = std::pow (2.0, 7.0 / 12.0);

void PhaseVocoderModule (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto module = vardel::ModuleRegistry::create ("PhaseVocoder", "PhaseVocoder0");
    auto processor = module->takePendingProcessor();
    processor->prepareToPlay (sampleRate, blockSize);
    // 19/24 lies 7/24 above the middle of the range, one 24th per semitone, which matches `ratio`.
    module->getParameter ("GeneralParam")->setDenormalisedValue (19.0f / 24.0f); // +7 semitones

    const auto source = vardel::test::stereoNoise (blockSize, 5);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // process() works in place, so each block starts from the source again; otherwise the
        // output would be shifted once more on every pass. The copy is part of the measured time.
        buffer.makeCopyOf (source, true);
        processor->process (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // The library multiplies this value by the iterations, divides by CPU time and inverts the
    // result. Dividing by 1000 makes it milliseconds: a 512-sample block lasts 10.67 ms, so 0.1 ms
    // of CPU per block gives about 9.4.
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter (
        blockSize / sampleRate / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RubberBand (benchmark::State& state, RubberBand::RubberBandStretcher::Options engine)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    const auto blockSize = (int) state.range (0);
    // The time ratio stays 1.0, so only the pitch changes.
    Stretcher stretcher ((size_t) sampleRate, 2, Stretcher::OptionProcessRealTime | engine, 1.0, ratio);
    stretcher.setMaxProcessSize ((size_t) blockSize);

    const auto source = vardel::test::stereoNoise (blockSize, 5);
    // Leaves room for output that comes in bursts: 8448 samples for blocks of 32, 12288 for blocks
    // of 512.
    juce::AudioBuffer<float> output (2, 8 * blockSize + 8192);

    for (auto _ : state)
    {
        stretcher.process (source.getArrayOfReadPointers(), (size_t) blockSize, false);
        // available() can be negative, which would turn into a huge size_t without the clamp. Zero
        // is normal while the stretcher is still gathering input.
        const auto available = (size_t) juce::jmax (0, stretcher.available());
        stretcher.retrieve (output.getArrayOfWritePointers(), juce::jmin (available, (size_t) output.getNumSamples()));
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter (
        blockSize / sampleRate / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["latency"] = (double) stretcher.getStartDelay();
}

// These wrappers fix the engine, so that each one can be registered with the block size as its
// only argument.
void RubberBandR2 (benchmark::State& state) { RubberBand (state, RubberBand::RubberBandStretcher::OptionEngineFaster); }
void RubberBandR3 (benchmark::State& state) { RubberBand (state, RubberBand::RubberBandStretcher::OptionEngineFiner); }
}

BENCHMARK (PhaseVocoderModule)->Arg (32)->Arg (512);
BENCHMARK (RubberBandR2)->Arg (32)->Arg (512);
BENCHMARK (RubberBandR3)->Arg (32)->Arg (512);

BENCHMARK_MAIN();
