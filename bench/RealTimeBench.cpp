// The product processor at 48 kHz with engines on all four tabs and an 8-note chord held, the
// master filter, drive and reverb on: time per block (median and p99) and allocations per block
// at 64 and 512 samples. The tabs hold one engine each (granular CoreEngine, Vehicle with its
// "Start" automated, Morphane over four sounds, sampler CoreEngine) or four each, the most a tab
// takes (sixteen engines). Beside them, from the same run: the processor with no engine (its
// init preset and the master effects: the module host alone) and csound's syncgrain with the
// grain streams of the same number of engines (two per engine and note). The budget of a
// block is 1333 us at 64 samples and 10667 us at 512. The tabs are timed twice: block after block,
// and at the pace of a sound card (each block starts one block's time after the one before, as a
// device calls back), where the product's other threads run between the blocks as they do in use.
// With VARDEL_AUDIO_CORE the blocks run on that core alone ("taskset -c 0-6" and
// VARDEL_AUDIO_CORE=7: an audio thread with a core of its own, the other threads on the rest).

#include "BenchSupport.h"
#include "BlockTiming.h"
#include "SyncgrainPeer.h"
#include "support/RealTimePresets.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using namespace vardel;

const juce::File content (VARDEL_FACTORY_CONTENT);
constexpr double sampleRate = 48000.0;

void timeTabs (benchmark::State& state, bool paced)
{
    const int blockSize = (int) state.range (0);
    const int perTab = (int) state.range (1);
    test::useFactoryContent (content);

    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    test::runUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::Array<Vwidget*> vehicles;
    if (const auto built = test::buildFourTabPreset (*processor, content, perTab, vehicles); built.failed())
    {
        state.SkipWithError (built.getErrorMessage().toRawUTF8());
        return;
    }

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int block = 0;

    // "Start" sweeps up and down once every four seconds, as host automation would move it.
    const auto automate = [&]
    {
        const auto phase = (float) ((block++ * blockSize) % 192000) / 192000.0f;
        for (auto* vehicle : vehicles)
            vehicle->getParameter ("Start")->setDenormalisedValue (100.0f * (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase));
    };

    for (int note = 0; note < 8; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * note, 0.8f), 0);

    float peak = 0.0f;
    for (int i = 0; i < 96000 / blockSize; ++i)
    {
        automate();
        processor->processBlock (buffer, midi);
        midi.clear();
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, blockSize));
    }

    if (peak == 0.0f)
    {
        state.SkipWithError ("the chord is silent");
        return;
    }

    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    auto nextStart = std::chrono::steady_clock::now();

    const auto waitForTheDevice = [&]
    {
        nextStart += period;
        const auto now = std::chrono::steady_clock::now();

        // A block that ran late starts the next at once, as a device's next callback would.
        if (nextStart < now)
            nextStart = now;
        else
            std::this_thread::sleep_until (nextStart);
    };

    bench::timeBlocks (state, [&] { midi.clear(); automate(); if (paced) waitForTheDevice(); },
    [&]
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    const auto budget = 1.0e6 * blockSize / sampleRate;
    state.counters["p99_of_budget_pct"] = 100.0 * state.counters["p99_us"] / budget;
    state.counters["median_of_budget_pct"] = 100.0 * state.counters["median_us"] / budget;
    state.SetLabel ((perTab == 0 ? std::string ("no engine (module host alone)") : std::to_string (4 * perTab) + " engines on four tabs")
                    + ", 8 notes, master effects on, " + std::to_string (blockSize) + " samples" + (paced ? ", paced" : ""));
}

void tabsBlock (benchmark::State& state) { timeTabs (state, false); }
void tabsBlockPaced (benchmark::State& state) { timeTabs (state, true); }

/** The peer: two streams per engine and note, over the Vehicle's recording. */
void syncgrainBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int engines = (int) state.range (1);
    bench::timeSyncgrain (state, test::realTimeEngines (content)[1].samples[0], 8 * engines, blockSize);
    const auto budget = 1.0e6 * blockSize / sampleRate;
    state.counters["p99_of_budget_pct"] = 100.0 * state.counters["p99_us"] / budget;
}

BENCHMARK (tabsBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1, 4 } })->MinTime (2.0)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (tabsBlockPaced)->ArgsProduct ({ { 64, 512 }, { 1, 4 } })->MinTime (2.0)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (syncgrainBlock)->ArgsProduct ({ { 64, 512 }, { 4, 16 } })->MinTime (2.0)->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
