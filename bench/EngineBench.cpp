// One block of the module host playing one engine with 8 held voices (each through its nested
// envelopes) into "Master", at 48 kHz in 64-sample blocks: time per block (median and p99) and
// heap allocations per block.
// - Vehicle: two 10 s recordings of firing pulses sweeping 40 to 80 Hz, "Start" automated
//   (moved before every block, as host automation would) and Smoothing 0.
// - Morphane: a 60 s recording analysed by the corpus analysis, Popcorn off, Nearest 9 or 1000,
//   Rate 21 or 200.
// Peers from the same run: csound's syncgrain, 8 instruments of 2 streams each over the same
// recording, and the CoreEngine's granular mode at the Morphane's rates over the 60 s file.

#include "BlockTiming.h"
#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "constants/ModuleTypes.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestWavFiles.h"

#include "BenchSupport.h"
#include "SyncgrainPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace
{
using namespace vardel;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

bool hasCurrentResults (SampleEngine& engine)
{
    const auto results = engine.acquireResults();
    return results && engine.isCurrent (*results);
}

/** Firing pulses (a one-sample rise to 0.6, 4 ms decay, 300 Hz ring) from 40 to 80 Hz over 10 s. */
const juce::String& sweepFile()
{
    static const juce::String path = []
    {
        const int n = (int) (sampleRate * 10.0);
        std::vector<float> samples ((size_t) n, 0.0f);
        double phase = 1.0;

        for (int i = 0; i < n; ++i)
        {
            phase += (40.0 + 40.0 * i / (double) n) / sampleRate;

            if (phase < 1.0)
                continue;

            phase -= 1.0;

            for (int j = 0; i + j < n && j < 1440; ++j)
                samples[(size_t) (i + j)] += (float) (0.6 * std::exp (-j / (0.004 * sampleRate))
                                                      * std::cos (2.0 * juce::MathConstants<double>::pi * 300.0 * j / sampleRate));
        }

        const auto folder = test::makeTemporaryFolder ("enginebench");
        return test::writeWav (folder.getChildFile ("sweep.wav"), sampleRate, 2, n,
                               [&samples] (int, int i) { return samples[(size_t) i]; }).getFullPathName();
    }();
    return path;
}

/** 60 s of notes: a new pitch and noise colour every 0.25 s, each with an attack and a decay. */
const juce::String& textureFile()
{
    static const juce::String path = []
    {
        const auto folder = test::makeTemporaryFolder ("enginebench");
        juce::Random random (3);
        const int noteLength = (int) (sampleRate * 0.25);
        double frequency = 220.0;
        float noise = 0.1f;

        return test::writeWav (folder.getChildFile ("texture.wav"), sampleRate, 2, (int) (sampleRate * 60.0), [&] (int channel, int i)
        {
            const int t = i % noteLength;

            if (t == 0 && channel == 0)
            {
                frequency = 110.0 * std::pow (2.0, random.nextFloat() * 5.0);
                noise = random.nextFloat() * 0.3f;
            }

            const auto envelope = std::min (1.0f, (float) t / 200.0f) * std::exp (-(float) t / (float) noteLength * 3.0f);
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
            return envelope * (0.5f * (float) tone + noise * (random.nextFloat() * 2.0f - 1.0f));
        }).getFullPathName();
    }();
    return path;
}

void setParameter (Vwidget& module, const char* id, float value)
{
    module.getParameter (id)->setDenormalisedValue (value);
}

/** Holds eight notes in the host, warms up two seconds and times one block per iteration. */
void timeHeldVoices (benchmark::State& state, test::TestModuleHost& host, SampleEngine& engine,
                     const std::function<void (int)>& automate)
{
    host.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (10, blockSize);
    juce::MidiBuffer midi;

    for (int note = 60; note < 68; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    host.processBlock (buffer, midi);
    float peak = 0.0f;

    for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
    {
        midi.clear();
        automate (i);
        host.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
    }

    if (peak == 0.0f)
    {
        state.SkipWithError ("the engine is silent");
        return;
    }

    int block = 0;
    bench::timeBlocks (state, [&] { midi.clear(); automate (block++); }, [&]
    {
        host.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    state.counters["grains_busy"] = (double) engine.countGrainsInUse();
}

void vehicleBlock (benchmark::State& state)
{
    test::TestModuleHost host;
    auto* vehicle = dynamic_cast<Vwidget_Vehicle*> (host.createVwidget (types::Vehicle, ""));

    if (vehicle == nullptr)
    {
        state.SkipWithError ("no Vehicle module");
        return;
    }

    setParameter (*vehicle, "Smoothing", 0.0f);
    vehicle->loadSamples ({ sweepFile(), sweepFile() });
    auto& engine = vehicle->getSound().engine;

    if (! test::pumpMessagesUntil ([&engine] { return hasCurrentResults (engine); }, 30000))
    {
        state.SkipWithError ("no cycles");
        return;
    }

    // "Start" sweeps up and down once every four seconds.
    timeHeldVoices (state, host, engine, [vehicle] (int block)
    {
        const auto phase = (float) (block % 3000) / 3000.0f;
        setParameter (*vehicle, "Start", 100.0f * (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase));
    });

    state.SetLabel ("Vehicle, 8 voices, Start automated");
}

void morphaneBlock (benchmark::State& state)
{
    const auto nearest = (float) state.range (0);
    const auto rate = (float) state.range (1);

    test::TestModuleHost host;
    auto* morphane = dynamic_cast<Vwidget_Morphane*> (host.createVwidget (types::Morphane, ""));

    if (morphane == nullptr)
    {
        state.SkipWithError ("no Morphane module");
        return;
    }

    morphane->loadSamples ({ textureFile() });
    auto& engine = morphane->getSound().engine;

    if (! test::pumpMessagesUntil ([&engine] { return hasCurrentResults (engine); }, 120000))
    {
        state.SkipWithError ("no grain map");
        return;
    }

    setParameter (*morphane, "Popcorn", 0.0f);
    setParameter (*morphane, "Nearest", nearest);
    setParameter (*morphane, "Rate", rate);
    setParameter (*morphane, "GrainMax", 400.0f);

    timeHeldVoices (state, host, engine, [] (int) {});

    const auto results = engine.acquireResults();
    state.counters["points"] = results && results->pointIndex ? (double) results->pointIndex->getNumIndexedPoints() : 0.0;
    state.SetLabel ("Morphane, 8 voices, Nearest " + std::to_string ((int) nearest) + ", Rate " + std::to_string ((int) rate));
}

/** A CoreEngine over the texture file in the given mode, at the bench's Rate; null (and the
    bench skipped) without the module. */
Vwidget_CoreEngine* coreEngineOnTexture (benchmark::State& state, test::TestModuleHost& host, float mode)
{
    auto* engine = dynamic_cast<Vwidget_CoreEngine*> (host.createVwidget (types::CoreEngine, ""));

    if (engine == nullptr)
    {
        state.SkipWithError ("no CoreEngine module");
        return nullptr;
    }

    engine->loadSamples ({ textureFile() });
    setParameter (*engine, "Mode", mode);
    setParameter (*engine, "Rate", (float) state.range (0));
    setParameter (*engine, "GrainMax", 400.0f);
    return engine;
}

/** The Morphane's peer: the CoreEngine's granular mode at the same rates over the same file. */
void coreEngineGranularBlock (benchmark::State& state)
{
    test::TestModuleHost host;
    auto* engine = coreEngineOnTexture (state, host, 0.5f);

    if (engine == nullptr)
        return;

    setParameter (*engine, "StartRand", 0.11f);
    setParameter (*engine, "Size", 0.1f);

    timeHeldVoices (state, host, engine->getSound().engine, [] (int) {});
    state.SetLabel ("CoreEngine granular, 8 voices, Rate " + std::to_string (state.range (0)));
}

/** The CoreEngine's sampler mode over the same file: each note's clock starts a grain of the
    whole file at six times the rate. */
void coreEngineSamplerBlock (benchmark::State& state)
{
    test::TestModuleHost host;
    auto* engine = coreEngineOnTexture (state, host, 0.0f);

    if (engine == nullptr)
        return;

    timeHeldVoices (state, host, engine->getSound().engine, [] (int) {});
    state.SetLabel ("CoreEngine sampler, 8 voices, Rate " + std::to_string (state.range (0)));
}

/** The Vehicle's peer: csound's syncgrain, 8 instruments of 2 streams each. */
void csoundSyncgrainBlock (benchmark::State& state)
{
    bench::timeSyncgrain (state, sweepFile(), 8, blockSize);
}

BENCHMARK (vehicleBlock)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (csoundSyncgrainBlock)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (morphaneBlock)->ArgsProduct ({ { 9, 1000 }, { 21, 200 } })->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (coreEngineGranularBlock)->Args ({ 21 })->Args ({ 200 })->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (coreEngineSamplerBlock)->Args ({ 5 })->Args ({ 20 })->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
