// Every factory preset of the made package (and the init preset beside it), held as a four-note
// chord in the product processor at 48 kHz: time per block (median and p99) and allocations
// per block at 64 and 512 samples. The budget of a block is 1333 us at 64 samples and
// 10667 us at 512; a quarter of it is the target.

#include "BenchSupport.h"
#include "BlockTiming.h"
#include "app/VardelStudioAudioProcessor.h"
#include "core/DataFolders.h"
#include "core/PresetFile.h"
#include "core/BoundedJson.h"

#include <benchmark/benchmark.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using namespace vardel;

const juce::File content (VARDEL_FACTORY_CONTENT);

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

juce::StringArray presetPaths()
{
    juce::StringArray paths { "" };  // the init preset
    const auto manifest = parseBoundedJson (content.getChildFile ("manifest.json").loadFileAsString());
    const auto presets = manifest["resources"][0]["presets"];
    if (const auto* list = presets.getArray())
        for (const auto& p : *list)
            paths.add (p.toString());
    return paths;
}

void factoryPresetBlock (benchmark::State& state)
{
    const auto relative = presetPaths()[(int) state.range (0)];
    const int blockSize = (int) state.range (1);
    getSamplesPathFile().getParentDirectory().createDirectory();
    getSamplesPathFile().replaceWithText (content.getFullPathName());

    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    pumpUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000);
    processor->prepareToPlay (48000.0, blockSize);

    if (relative.isNotEmpty())
    {
        const auto file = content.getChildFile ("Presets/main").getChildFile (relative);
        if (! processor->setState (loadPresetXml (file), file.getFileNameWithoutExtension()))
        {
            state.SkipWithError ("the preset did not load");
            return;
        }
        pumpUntil ([] { return false; }, 4000);  // samples load and are analysed
    }

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    // A first chord played and released, so that every voice has run once; then the held chord.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (auto note : { 48, 55, 60, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        for (int i = 0; i < 48000 / blockSize; ++i)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }
        if (pass == 0)
        {
            for (auto note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            for (int i = 0; i < 144000 / blockSize; ++i)
            {
                processor->processBlock (buffer, midi);
                midi.clear();
            }
        }
    }

    bench::timeBlocks (state, [&] { midi.clear(); },
    [&]
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    state.SetLabel ((relative.isEmpty() ? juce::String ("init preset") : relative).toStdString() + ", " + std::to_string (blockSize) + " samples");
}

void everyPreset (benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < presetPaths().size(); ++i)
        for (auto blockSize : { 64, 512 })
            b->Args ({ i, blockSize });
}

BENCHMARK (factoryPresetBlock)->Apply (everyPreset)->MinTime (1.0)->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
