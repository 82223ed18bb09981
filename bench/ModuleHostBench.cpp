// One block of the module host with all 8 play voices and the autoplay voice sounding through
// Sine -> Filter -> "Master" (recording while autoplay runs): time per block (median and p99)
// and heap allocations per block. With MIDI, each block also stops one held note and starts it
// again mid-block, so the synthesiser splits the block at the events.

#include "BlockTiming.h"
#include "framework/ModuleTypes.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vardel;

/** Keeps its voice busy from note-on to note-off; the oscillator and the filter alone
    would free every voice after one block. */
class HoldProcessor : public test::TestProcessor
{
public:
    using TestProcessor::TestProcessor;

    void noteOn (int, float, int) override { held = true; }
    void noteOff (float) override { held = false; }
    bool isActive() override { return held; }

private:
    bool held = false;
};

const VwidgetFactory::Registry& benchRegistry()
{
    static const VwidgetFactory::Registry registry = []
    {
        auto entries = VwidgetFactory::getRegistry();
        entries["Hold"] = [] (const juce::String& id) -> std::unique_ptr<Vwidget>
        {
            return std::make_unique<test::TestVwidget> ("Hold", id, std::vector<ParameterSpec>(),
                                                        [] (Vwidget& owner) { return std::make_unique<HoldProcessor> (owner); });
        };
        return entries;
    }();
    return registry;
}

void moduleHostBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool withMidi = state.range (1) != 0;
    test::TestModuleHost host (benchRegistry());

    auto* sine = host.createVwidget (types::Sine, "");
    auto* filter = host.createVwidget (types::Filter, "");
    host.createVwidget ("Hold", "");

    if (sine == nullptr || filter == nullptr)
    {
        state.SkipWithError ("the oscillator or the filter module is missing");
        return;
    }

    sine->getParameter ("Amp")->setDenormalisedValue (0.1f);
    host.connectVwidgets (sine->getId(), filter->getId());
    host.connectVwidgets (filter->getId(), "Master");
    host.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (10, blockSize);
    juce::MidiBuffer midi;

    for (int note = 60; note < 68; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    host.processBlock (buffer, midi);
    host.setAutoplay (true);

    // Warm-up: the graphs settle and the recorder's writers open.
    for (int i = 0; i < 64; ++i)
    {
        midi.clear();
        host.processBlock (buffer, midi);
    }

    if (buffer.getMagnitude (0, 0, blockSize) == 0.0f)
    {
        state.SkipWithError ("the voices are silent");
        return;
    }

    int nextNote = 60;

    bench::timeBlocks (state, [&]
    {
        midi.clear();

        if (withMidi)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, nextNote), 7);
            midi.addEvent (juce::MidiMessage::noteOn (1, nextNote, 0.8f), blockSize / 2 + 3);
            nextNote = nextNote == 67 ? 60 : nextNote + 1;
        }
    },
    [&]
    {
        host.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    state.SetLabel (juce::String (blockSize).toStdString() + " samples at 48 kHz" + (withMidi ? ", notes mid-block" : ""));
}

BENCHMARK (moduleHostBlock)->ArgsProduct ({ { 512, 64 }, { 0, 1 } })->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    vardel::test::TestEnvironment environment;
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
