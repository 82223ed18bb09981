// The corpus analysis of 60 s of stereo through segmentation, features and index (wall time,
// CPU time and peak memory per mode pair); the spectral-flux segmentation beside aubio's
// onset detector on the same file, and spectral-flux segments with harmonic pitch beside aubio's
// onset and pitch programs; the filterbank's sparse tables against its generic rule;
// and the envelope picker's time per second of audio at three lengths.

#include "analysis/CorpusAnalyser.h"
#include "analysis/CorpusModes.h"
#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"
#include "analysis/segmentation/SpectralFluxOnsetDetector.h"
#include "analysis/spectral/LogFilterbank.h"
#include "support/TestEnvironment.h"
#include "ProcessMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

namespace
{
using vardel::bench::cpuSeconds;
using vardel::bench::peakResidentKilobytes;
using vardel::bench::resetPeakResident;

// A double, because the time steps in the signal need it; the two segmenters take it cast to
// float.
constexpr double sampleRate = 48000.0;
// Eight coefficients at mid-range for the stand-alone segmenters. corpusAnalysis sets its engine's
// coefficients to the same 0.5, so the segmentation settings agree between the benchmarks.
const std::array<float, 8> defaults { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

/** A new tone every second and a decaying noise burst every interval seconds. */
std::vector<float> tonesAndBursts (double seconds, double interval)
{
    // The seed is fixed, so each call with the same arguments returns the same samples. The aubio
    // peers and our own detectors therefore read one and the same signal, though each benchmark
    // builds its own copy.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> s ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        // The whole second picks the semitone above 110 Hz and wraps after 24: second 0 gives 110
        // Hz, second 12 gives 220 Hz, second 23 about 415 Hz, and second 24 is back at 110 Hz.
        const double step = std::floor (t);
        const double sinceBurst = std::fmod (t, interval);
        // Tone and burst peak at 0.3 + 0.6 = 0.9, so the 16-bit WAV files written from this signal
        // do not clip. Noise is drawn for every sample, even where the gate after 0.3 s mutes it;
        // by then the burst has decayed to exp(-6), about 0.25 % of its start.
        s[i] = 0.3f * (float) std::sin (2.0 * M_PI * (110.0 * std::pow (2.0, std::fmod (step, 24.0) / 12.0)) * t)
             + 0.6f * (float) std::exp (-sinceBurst / 0.05) * noise (random) * (sinceBurst < 0.3 ? 1.0f : 0.0f);
    }
    return s;
}

// Seconds on the monotonic clock, from an arbitrary origin: only the difference of two readings
// means anything.
double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The two arguments are the segmentation mode and the feature mode. The audio is built and copied
// into the engine once, before the loop, so only analyse() and the readings around it fall into
// the measured time.
void corpusAnalysis (benchmark::State& state)
{
    const auto segmentation = (int) state.range (0);
    const auto feature = (int) state.range (1);
    const auto left = tonesAndBursts (60.0, 0.75);

    vardel::VardelAudioBufferDSP engine;
    engine.setSize (2, (int) left.size());
    engine.copyFrom (0, 0, left.data(), (int) left.size());
    // The right channel is the left at half level, which gives real stereo input without a second
    // signal. aubioOnsetAndPitchPeer writes the same pair to its file.
    engine.copyFrom (1, 0, left.data(), (int) left.size(), 0.5f);
    for (auto& c : engine.coefficients)
        c = 0.5f;
    engine.segmentationMode = segmentation;
    engine.featureMode = feature;

    vardel::CorpusAnalyser analyser;
    double wall = 0.0, cpu = 0.0, peak = 0.0;

    for (auto _ : state)
    {
        // The reset has to come before the baseline is read: the peak read after analyse() is then
        // this iteration's own, and the subtraction leaves out the memory that the signal and the
        // engine already hold.
        resetPeakResident();
        const long baseline = peakResidentKilobytes();
        const double wallStart = wallSeconds(), cpuStart = cpuSeconds();
        analyser.analyse (engine);
        cpu += cpuSeconds() - cpuStart;
        wall += wallSeconds() - wallStart;
        // Kilobytes become megabytes, and the largest iteration is kept, whereas wall and CPU time
        // are summed and averaged below.
        peak = std::max (peak, (double) (peakResidentKilobytes() - baseline) / 1024.0);
        // The benchmark is registered with UseManualTime, so every iteration must report its own
        // time in seconds.
        state.SetIterationTime (wallSeconds() - wallStart);
    }

    const auto n = (double) state.iterations();
    state.counters["wallSeconds"] = wall / n;
    state.counters["cpuSeconds"] = cpu / n;
    state.counters["peakMegabytesAboveBaseline"] = peak;
    // Read after the loop, so it counts the segments of the last analysis.
    state.counters["segments"] = (double) engine.acquireResults()->segmentList.size();
    state.SetLabel (std::to_string (segmentation) + "/" + std::to_string (feature));
}

void spectralFluxOnsets (benchmark::State& state)
{
    const auto signal = tonesAndBursts (60.0, 0.75);
    double cpu = 0.0;
    size_t found = 0;
    for (auto _ : state)
    {
        const double start = cpuSeconds();
        // The size is kept for the counter below, which stands beside the line count of
        // aubioOnsetPeer and shows whether both detectors find a similar number of onsets.
        found = vardel::segmentBySpectralFlux (signal, (float) sampleRate, defaults).size();
        cpu += cpuSeconds() - start;
    }
    state.counters["cpuSeconds"] = cpu / (double) state.iterations();
    state.counters["boundaries"] = (double) found;
}

/** aubio's spectral-flux onsets of the same 60 s, as a 16-bit WAV, timed from start to exit. */
void aubioOnsetPeer (benchmark::State& state)
{
    const juce::File program ("/usr/bin/aubioonset");
    if (! program.existsAsFile())
    {
        state.SkipWithError ("aubioonset is missing (Debian package aubio-tools)");
        return;
    }

    const auto signal = tonesAndBursts (60.0, 0.75);
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::AudioBuffer<float> buffer (1, (int) signal.size());
        buffer.copyFrom (0, 0, signal.data(), (int) signal.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    int lines = 0;
    for (auto _ : state)
    {
        juce::ChildProcess process;
        process.start (juce::StringArray { program.getFullPathName(), "-O", "specflux", "-i", file.getFullPathName() });
        // Reading the output blocks until the program has closed it, so the iteration spans the
        // whole run, process start included. The trim removes the final newline, which would
        // otherwise count as one more, empty line; no output at all gives 0.
        lines = juce::StringArray::fromLines (process.readAllProcessOutput().trim()).size();
    }
    file.deleteFile();
    state.counters["boundaries"] = (double) lines;
}

/** aubio's onset and pitch programs, one after the other with their defaults, on the same 60 s
    of stereo as the corpus analysis reads: the peer of spectral-flux segments with harmonic pitch. */
void aubioOnsetAndPitchPeer (benchmark::State& state)
{
    const juce::File onsets ("/usr/bin/aubioonset"), pitch ("/usr/bin/aubiopitch");
    if (! onsets.existsAsFile() || ! pitch.existsAsFile())
    {
        state.SkipWithError ("aubioonset or aubiopitch is missing (Debian package aubio-tools)");
        return;
    }

    const auto left = tonesAndBursts (60.0, 0.75);
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        buffer.copyFrom (0, 0, left.data(), (int) left.size());
        buffer.copyFrom (1, 0, left.data(), (int) left.size(), 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    double wall = 0.0;
    for (auto _ : state)
    {
        // One span covers both programs, including the start of each process and the reading and
        // decoding of the file.
        const double start = wallSeconds();
        for (const auto& program : { onsets, pitch })
        {
            juce::ChildProcess process;
            process.start (juce::StringArray { program.getFullPathName(), "-i", file.getFullPathName() });
            // The output is discarded, but it must be read: this drains the pipe and waits for the
            // first program, so that the second does not run beside it.
            process.readAllProcessOutput();
        }
        const double seconds = wallSeconds() - start;
        wall += seconds;
        state.SetIterationTime (seconds);
    }
    file.deleteFile();
    state.counters["wallSeconds"] = wall / (double) state.iterations();
}

void filterbankFrames (benchmark::State& state)
{
    const bool sparse = state.range (0) != 0;
    vardel::LogFilterbank bank (48000.0f);
    bank.init (30.0f, 17000.0f);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> magnitude (0.0f, 100.0f);
    std::vector<float> frame (1025);
    // Filled from a fixed seed, so the sparse and the generic run work on identical magnitudes.
    for (auto& m : frame)
        m = magnitude (random);

    // One value per band is enough, since both calls write frame 0 only. The bands are counted
    // after init() has set the frequency range.
    std::vector<std::vector<float>> result ((size_t) bank.getNumBands(), std::vector<float> (1));
    for (auto _ : state)
    {
        if (sparse)
            bank.processFrame (result, frame.data(), 0);
        else
            bank.processFrameGeneric (result, frame.data(), 0);
        // Makes the result observable, so that the optimiser cannot drop the call above.
        benchmark::DoNotOptimize (result[0][0]);
    }
    state.SetLabel (sparse ? "sparse tables" : "generic rule");
}

void envelopePicker (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);
    const auto signal = tonesAndBursts (seconds, 0.75);
    double cpu = 0.0;
    size_t found = 0;
    for (auto _ : state)
    {
        const double start = cpuSeconds();
        found = vardel::segmentByEnvelopeOnsets (signal, (float) sampleRate, defaults).size();
        cpu += cpuSeconds() - start;
    }
    // Dividing by the length makes the three runs comparable: 0.6 s of CPU over 2 iterations of 60
    // s gives 600 / 2 / 60 = 5 ms per second of audio. A picker whose cost grows linearly shows
    // about the same figure at 10, 60 and 300 s; a rising figure means it grows faster.
    state.counters["cpuMillisecondsPerAudioSecond"] = cpu * 1000.0 / (double) state.iterations() / seconds;
    state.counters["boundaries"] = (double) found;
}
}

// The iteration count is fixed at two because one analysis of 60 s is long. The last pair,
// spectral flux with harmonic pitch, is the one to hold against aubioOnsetAndPitchPeer.
BENCHMARK (corpusAnalysis)
    ->Args ({ vardel::SegmentationModes::fixedSeconds, vardel::FeatureModes::centroidLevel })
    ->Args ({ vardel::SegmentationModes::spectralFlux, vardel::FeatureModes::mfccPca })
    ->Args ({ vardel::SegmentationModes::envelopeOnsets, vardel::FeatureModes::erbCentroidRms })
    ->Args ({ vardel::SegmentationModes::fixedSeconds, vardel::FeatureModes::harmonicPitch })
    ->Args ({ vardel::SegmentationModes::spectralFlux, vardel::FeatureModes::harmonicPitch })
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (spectralFluxOnsets)->Unit (benchmark::kMillisecond)->Iterations (2);
// Read the wall time here: the library's CPU column covers the bench's own process and leaves out
// the work of the child.
BENCHMARK (aubioOnsetPeer)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (aubioOnsetAndPitchPeer)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (2);
// Argument 1 selects the sparse tables, 0 the generic rule. A single frame is short, so the
// library chooses the number of iterations itself.
BENCHMARK (filterbankFrames)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (envelopePicker)->Arg (10)->Arg (60)->Arg (300)->Unit (benchmark::kMillisecond)->Iterations (2);

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
