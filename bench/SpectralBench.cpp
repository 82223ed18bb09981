// The spectral analysers beside bare FFTW transforms of the same sizes on the same frames, the
// pitch tracker's CPU time per second of audio and the harmonic estimator's peak memory.

#include "analysis/pitch/HarmonicPitchEstimator.h"
#include "analysis/pitch/PitchTracker.h"
#include "analysis/spectral/ErbAnalyser.h"
#include "analysis/spectral/StftAnalyser.h"
#include "ProcessMeasures.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <string>

namespace
{
using vardel::bench::cpuSeconds;
using vardel::bench::peakResidentKilobytes;
using vardel::bench::resetPeakResident;

constexpr int sampleRate = 48000;

// The seed is fixed, so each call of the same length returns identical samples, and the analysers
// and bare transforms get the same signal without sharing it.
std::vector<float> noise (int length)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> samples ((size_t) length);
    for (auto& s : samples)
        s = unit (random);
    return samples;
}

std::vector<float> sawtooth (double frequency, int length)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // The phase counts cycles; dropping its whole part and 0.5 leaves a ramp from -0.5 up to
        // just under 0.5. At 220 Hz a cycle is about 218.2 samples: sample 218 gives about 0.499
        // and sample 219 falls to about -0.496.
        const double phase = frequency * i / sampleRate;
        samples[(size_t) i] = (float) (phase - std::floor (phase) - 0.5);
    }
    return samples;
}

// One set of transform sizes for all the STFT benchmarks. frameSize must not exceed fftSize,
// because the bare loop writes a whole frame into a buffer of the transform's size, and fftSize
// must be a power of two for JUCE's FFT.
struct StftCase
{
    int frameSize, fftSize, hop, window;
};

StftCase stftCase (const benchmark::State& state)
{
    // Argument 0 chooses 2048-sample frames without padding; any other value chooses 4410-sample
    // frames in a transform of 32768.
    return state.range (0) == 0 ? StftCase { 2048, 2048, 221, 0 } : StftCase { 4410, 32768, 1103, 3 };
}

// Call this after the timing loop, when the iteration count is final. Items are frames, so the
// reported rate is frames per second.
void labelStft (benchmark::State& state, const StftCase& c, double framesPerIteration)
{
    state.SetItemsProcessed ((int64_t) (framesPerIteration * (double) state.iterations()));
    state.SetLabel (std::to_string (c.fftSize) + "/" + std::to_string (c.hop));
}

/** Runs one whole-signal analysis per iteration; analyse returns the frames it gave. */
template <typename Analyse>
void benchmarkAnalyser (benchmark::State& state, Analyse&& analyse)
{
    const auto c = stftCase (state);
    // The analyser is built once outside the loop, so its set-up is not in the times.
    vardel::StftAnalyser analyser (c.frameSize, c.fftSize, c.hop, c.window, 0, sampleRate);
    double frames = 0.0;
    for (auto _ : state)
        frames = analyse (analyser);
    labelStft (state, c, frames);
}

void stftProcess (benchmark::State& state)
{
    const auto signal = noise (10 * sampleRate);
    juce::AudioBuffer<float> buffer (1, (int) signal.size());
    buffer.copyFrom (0, 0, signal.data(), (int) signal.size());

    benchmarkAnalyser (state, [&] (vardel::StftAnalyser& analyser)
    {
        const auto result = analyser.process (buffer);
        benchmark::DoNotOptimize (result.data());
        return (double) result.size();
    });
}

void stftProcessMatrix (benchmark::State& state)
{
    const auto signal = noise (10 * sampleRate);
    // Copies the samples into an Eigen vector before timing, so the conversion is not charged to
    // the analyser.
    const Eigen::VectorXf column = Eigen::Map<const Eigen::VectorXf> (signal.data(), (Eigen::Index) signal.size());

    benchmarkAnalyser (state, [&] (vardel::StftAnalyser& analyser)
    {
        const Eigen::MatrixXf result = analyser.processMatrix (column);
        benchmark::DoNotOptimize (result.data());
        // A frame is one column here, whereas process returns one element per frame.
        return (double) result.cols();
    });
}

/** Copies every frame of the signal (zero-padded to the transform's size) into input and
    transforms it in place, one pass over the signal per iteration. */
template <typename Transform>
void benchmarkBareFrames (benchmark::State& state, float* input, Transform&& transform)
{
    const auto c = stftCase (state);
    const auto signal = noise (10 * sampleRate);
    const int length = (int) signal.size();
    std::fill (input, input + c.fftSize, 0.0f);

    size_t frames = 0;
    for (auto _ : state)
    {
        // Restarted on each pass, because labelStft multiplies the frames of a single pass by the
        // iterations.
        frames = 0;
        // Frames start at every hop below the length, so 480,000 samples give 2,172 frames at a
        // hop of 221 and 436 at 1103.
        for (int start = 0; start < length; start += c.hop, ++frames)
        {
            // Near the end fewer samples remain than a frame holds. With hop 221 the last frame
            // starts at 479,791 and copies 209 samples; the fill below clears the rest, which
            // still holds the previous frame.
            const int count = std::min (c.frameSize, length - start);
            std::copy (signal.data() + start, signal.data() + start + count, input);
            std::fill (input + count, input + c.frameSize, 0.0f);
            transform();
        }
    }
    labelStft (state, c, (double) frames);
}

/** The same frames through fftwf's real transform alone: no window, no magnitudes, no copies out. */
void bareFftw (benchmark::State& state)
{
    const auto c = stftCase (state);
    auto* input = fftwf_alloc_real ((size_t) c.fftSize);
    // A real transform of N samples gives N / 2 + 1 complex bins, so 1,025 for 2048.
    auto* output = fftwf_alloc_complex ((size_t) c.fftSize / 2 + 1);
    // The plan is tied to these two arrays, so the frames must be copied into this very input.
    // FFTW_ESTIMATE chooses a plan without trial runs, which keeps the set-up short.
    const auto plan = fftwf_plan_dft_r2c_1d (c.fftSize, input, output, FFTW_ESTIMATE);

    benchmarkBareFrames (state, input, [&]
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (output[1][0]);
    });

    // The plan goes before the arrays it refers to, and fftwf_free is the counterpart of FFTW's
    // own allocation.
    fftwf_destroy_plan (plan);
    fftwf_free (output);
    fftwf_free (input);
}

/** The same frames through juce::dsp::FFT's real transform alone (FFTW underneath, planned
    in place by JUCE): what every analyser here pays at the least. */
void juceFft (benchmark::State& state)
{
    const auto c = stftCase (state);
    // JUCE takes the order rather than the size: 2048 gives 11 and 32768 gives 15.
    juce::dsp::FFT fft ((int) std::log2 ((float) c.fftSize));
    // JUCE writes the complex result over the input and asks for twice the transform's size to do
    // so.
    std::vector<float> buffer ((size_t) (2 * c.fftSize), 0.0f);

    benchmarkBareFrames (state, buffer.data(), [&]
    {
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        benchmark::DoNotOptimize (buffer[1]);
    });
}

void erbProcess (benchmark::State& state)
{
    const auto signal = noise (10 * sampleRate);
    vardel::ErbAnalyser analyser;
    analyser.prepare ((float) sampleRate);

    size_t frames = 0;
    for (auto _ : state)
    {
        const auto result = analyser.process (signal);
        frames = result.size();
        benchmark::DoNotOptimize (result.data());
    }
    state.SetItemsProcessed ((int64_t) frames * state.iterations());
}

// Reports processor time per second of audio beside the usual wall time. With three iterations
// using 1.5 CPU seconds in all, the counter would be 1.5 / 3 / 10 = 0.05.
void pitchTrack (benchmark::State& state)
{
    constexpr double seconds = 10.0;
    const auto signal = sawtooth (220.0, (int) seconds * sampleRate);

    double cpu = 0.0;
    for (auto _ : state)
    {
        // A new tracker for each iteration starts without state from the last. It is built before
        // the CPU clock is read, so the counter leaves its construction out.
        vardel::PitchTracker tracker ((float) sampleRate, 1103.0f / (float) sampleRate, 0.0208f, 0.1f, 0.2f, -3.4028235e38f);
        const auto start = cpuSeconds();
        const auto result = tracker.track (signal);
        cpu += cpuSeconds() - start;
        benchmark::DoNotOptimize (result.first.data());
    }
    state.counters["cpuSecondsPerAudioSecond"] = cpu / (double) state.iterations() / seconds;
}

void estimatorPeakMemory (benchmark::State& state)
{
    const auto seconds = (int) state.range (0);
    const auto signal = sawtooth (220.0, seconds * sampleRate);

    double aboveBaseline = 0.0;
    for (auto _ : state)
    {
        vardel::HarmonicPitchEstimator estimator;
        estimator.sampleRate = (float) sampleRate;

        // The signal and the estimator already exist here, so they are part of the baseline and
        // the difference shows what estimate adds. The result is still alive at the second reading
        // and counts towards the peak.
        resetPeakResident();
        const long baseline = peakResidentKilobytes();
        const Eigen::MatrixXf result = estimator.estimate (signal);
        aboveBaseline = (double) (peakResidentKilobytes() - baseline) / 1024.0;
        benchmark::DoNotOptimize (result.data());
    }
    state.counters["peakMegabytesAboveBaseline"] = aboveBaseline;
    state.SetLabel (std::to_string (seconds) + " s");
}
}

BENCHMARK (stftProcess)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (stftProcessMatrix)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (bareFftw)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (juceFft)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (erbProcess)->Unit (benchmark::kMillisecond);
BENCHMARK (pitchTrack)->Unit (benchmark::kMillisecond)->Iterations (3);
// Two lengths show how the peak grows with the signal. A single iteration avoids a later pass
// starting with memory that the allocator kept from an earlier one.
BENCHMARK (estimatorPeakMemory)->Arg (30)->Arg (60)->Unit (benchmark::kMillisecond)->Iterations (1);

BENCHMARK_MAIN();
