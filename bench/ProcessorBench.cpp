// The product processor around the module host, on the init preset with eight held notes:
// time per block (median and p99) and heap allocations per block at 48 kHz with 64 and 512
// samples, beside the bare module host on the same preset in the same run; with two output
// channels the product renders its ten channels through its own work buffer.
// Then a 60 s offline render with stems (five 24-bit stereo WAV files) as a real-time factor,
// beside Debian's sox writing five 60 s 24-bit stereo files.

#include "BlockTiming.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "app/VardelStudioAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Drives processors through the calls a host makes: wait until the startup preset is loaded,
// prepareToPlay, then processBlock. The product and the bare module host go through the same base
// pointer and the same code, so their block times differ only by what the processors do. The
// offline render and its sox peer are timed as wall-clock time over a whole job instead, and both
// report a real-time factor. Waiting is done by pumpUntil(), which runs JUCE's message loop, so
// the benchmarks must run on the message thread.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using namespace vardel;

// Runs the message loop in slices of 5 ms, so work posted to the message thread goes on while the
// caller waits. The condition is tested before the first slice, so one that already holds costs
// nothing, and again at the end, so one that came true in the last slice still counts. A false
// return means the time ran out.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

// The setting is stored before the processor is made, and refreshStemsSetting() then has it
// applied to this instance. The static_cast relies on createPluginFilter() returning a
// VardelStudioAudioProcessor. The caller owns the result.
std::unique_ptr<VwidgetAudioProcessor> makeProcessor (bool product)
{
    if (product)
    {
        // With stems on, as the bare host: all five recorder tracks are fed.
        SettingsStore::getInstance().setValue (settings_keys::enable_stems, true);
        std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
        processor->refreshStemsSetting();
        return processor;
    }

    return std::make_unique<test::TestModuleHost> (test::TestModuleHost::StartupLoad::initPreset);
}

void processorBlock (benchmark::State& state)
{
    // The arguments are block size, product or bare host, and channel count: { 64, 1, 2 } is the
    // product at 64 samples with two channels.
    const int blockSize = (int) state.range (0);
    const bool product = state.range (1) != 0;
    const int channels = (int) state.range (2);
    auto processor = makeProcessor (product);

    if (! pumpUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000))
    {
        state.SkipWithError ("the init preset did not load");
        return;
    }

    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // All eight notes, 60 to 67, start at sample 0 of the first block, and no note-off follows, so
    // they stay held through the measurement.
    for (int note = 60; note < 68; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    processor->processBlock (buffer, midi);

    // Lets the sound get going before timing: 64 blocks are about 85 ms at 64 samples and 683 ms
    // at 512. The MIDI buffer is cleared each time so that the note-ons are not sent again.
    for (int i = 0; i < 64; ++i)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
    }

    // Looks at the first channel of the last warm-up block. Without sound the times would describe
    // an idle engine, so the case is reported as an error instead.
    if (buffer.getMagnitude (0, 0, blockSize) == 0.0f)
    {
        state.SkipWithError ("the init preset is silent");
        return;
    }

    bench::timeBlocks (state, [&] { midi.clear(); },
    [&]
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    state.SetLabel ((product ? "product processor, " : "module host, ") + std::to_string (channels) + " channels, "
                    + std::to_string (blockSize) + " samples");
}

BENCHMARK (processorBlock)
    ->Args ({ 64, 0, 10 })->Args ({ 64, 1, 10 })->Args ({ 64, 1, 2 })
    ->Args ({ 512, 0, 10 })->Args ({ 512, 1, 10 })->Args ({ 512, 1, 2 })
    ->MinTime (3.0)->UseManualTime()->Unit (benchmark::kMicrosecond);

void offlineRender (benchmark::State& state)
{
    // Stored before the processor is created. One processor then serves all the iterations, so
    // loading the preset is not part of the render time.
    SettingsStore::getInstance().setValue (settings_keys::enable_stems, true);
    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    pumpUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000);
    processor->prepareToPlay (48000.0, 512);

    for (auto _ : state)
    {
        // -1 means no answer yet, 0 a failed render and 1 a good one. It is atomic so that the
        // callback may set it from another thread while this one polls it.
        std::atomic<int> verdict { -1 };
        const auto start = std::chrono::steady_clock::now();
        processor->performOfflineRendering (60.0, [&] (bool ok) { verdict = ok ? 1 : 0; }, nullptr);
        // Waits for the end of rendering as well as for the verdict, so the next iteration does
        // not start while the processor is still busy. The condition is checked between 5 ms
        // slices, so the measured time can run over by about that much, little beside a render of
        // 60 s.
        pumpUntil ([&] { return verdict.load() >= 0 && ! processor->isOfflineRendering(); }, 600000);
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        // Seconds of the piece per second of work: a render that takes 2 s gives 30. The five
        // files count as one 60 s piece, here and in the sox case, so the two factors compare
        // directly.
        state.counters["realtime_factor"] = 60.0 / elapsed;

        if (verdict.load() != 1)
            state.SkipWithError ("the render failed");
    }

    state.SetLabel ("60 s, mix and four stems, 48 kHz / 512");
}

BENCHMARK (offlineRender)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

void soxFiveFiles (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("sox");
    folder.createDirectory();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        // The files are written one after another, each by its own process, so five process starts
        // are part of the time. The same five names return in each iteration and are overwritten.
        for (int file = 0; file < 5; ++file)
        {
            juce::ChildProcess sox;
            const juce::StringArray command { "/usr/bin/sox", "-n", "-r", "48000", "-c", "2", "-b", "24",
                                              folder.getChildFile ("stem" + juce::String (file) + ".wav").getFullPathName(),
                                              "synth", "60", "pinknoise" };
            if (! juce::File ("/usr/bin/sox").existsAsFile() || ! sox.start (command) || ! sox.waitForProcessToFinish (120000))
            {
                state.SkipWithError ("sox did not run");
                break;
            }
        }

        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        state.counters["realtime_factor"] = 60.0 / elapsed;
    }

    folder.deleteRecursively();
    state.SetLabel ("sox: five 60 s 24-bit stereo files");
}

BENCHMARK (soxFiveFiles)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
