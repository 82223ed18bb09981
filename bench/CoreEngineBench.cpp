// One block of the module host playing one CoreEngine with 8 held voices (each through its
// nested envelopes) into "Master": time per block (median and p99) and heap allocations per
// block. Granular: GrainMax 400 with the whole pool of 200 grains busy, Rate 1000, Width 1 and
// random spreads on; sampler: Rate 1000 restarts over three samples. A stereo 48 kHz file.

#include "BlockTiming.h"
#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "constants/ModuleTypes.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestWavFiles.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vardel;

void coreEngineBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool granular = state.range (1) != 0;

    test::TestModuleHost host;
    auto* engine = dynamic_cast<Vwidget_CoreEngine*> (host.createVwidget (types::CoreEngine, ""));

    if (engine == nullptr)
    {
        state.SkipWithError ("no CoreEngine module");
        return;
    }

    const auto folder = test::makeTemporaryFolder ("coreenginebench");
    juce::StringArray paths;

    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        paths.add (test::writeSineWav (folder.getChildFile (name), 48000.0, 2, 2.0, 220.0).getFullPathName());

    engine->getCustomParameter ("SamplePaths")->node.setProperty ("value", paths.joinIntoString ("\n"), nullptr);

    const auto set = [engine] (const char* id, float value) { engine->getParameter (id)->setDenormalisedValue (value); };
    set ("Mode", granular ? 0.5f : 0.0f);
    set ("GrainMax", 400.0f);
    set ("Rate", 1000.0f);
    set ("Width", 1.0f);
    set ("Size", 100.0f);
    set ("Shape", 0.5f);
    set ("SALoop", granular ? 0.0f : 1.0f);

    for (const auto* spread : { "StartRand", "SizeRand", "RateRand", "PitchRand", "WidthRand", "PanRand", "LevelRand" })
        set (spread, 0.3f);

    host.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (10, blockSize);
    juce::MidiBuffer midi;

    for (int note = 60; note < 68; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    host.processBlock (buffer, midi);

    // Warm-up: two seconds, so that the pool fills.
    for (int i = 0; i < 96000 / blockSize; ++i)
    {
        midi.clear();
        host.processBlock (buffer, midi);
    }

    const auto busy = engine->getSound().engine.countGrainsInUse();

    if (granular && busy < SampleEngine::numGrains)
    {
        state.SkipWithError (("only " + std::to_string (busy) + " of the 200 grains are busy").c_str());
        return;
    }

    if (buffer.getMagnitude (0, 0, blockSize) == 0.0f)
    {
        state.SkipWithError ("the engine is silent");
        return;
    }

    bench::timeBlocks (state, [&midi] { midi.clear(); }, [&]
    {
        host.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    state.counters["grains_busy"] = (double) engine->getSound().engine.countGrainsInUse();
    state.SetLabel (juce::String (blockSize).toStdString() + " samples at 48 kHz, " + (granular ? "granular" : "sampler"));
}

BENCHMARK (coreEngineBlock)->ArgsProduct ({ { 64, 512 }, { 1, 0 } })->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
