// One block of the module host with all 8 play voices and the autoplay voice sounding through
// Sine -> Filter -> "Master" (recording while autoplay runs): time per block (median and p99)
// and heap allocations per block. With MIDI, each block also stops one held note and starts it
// again mid-block, so the synthesiser splits the block at the events.

#include "BlockTiming.h"
#include "modules/ModuleRegistry.h"
#include "constants/ModuleTypes.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"
#include "support/TestWavFiles.h"
#include "core/DataFolders.h"
#include "modules/VwidgetProcessor_ConvolutionReverb.h"
#include "modules/Vwidget_ConvolutionReverb.h"

#include "BenchSupport.h"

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
        auto entries = ModuleRegistry::get();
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
    const bool withMasterEffects = state.range (2) != 0;

    // The master reverb's default response, a 2 s stereo room.
    const juce::File hall (joinPath (getImpulseResponseFolder(), "D_Equipment", "Classic Hall.wav"));

    if (withMasterEffects && ! hall.existsAsFile())
        test::writeWav (hall, 48000.0, 2, 96000, [] (int, int frame) { return (float) std::exp (-frame / 20000.0) * ((frame * 7919) % 200 - 100) / 1000.0f; });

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

    if (withMasterEffects)
    {
        auto* reverb = host.getVwidget ("MasterFXConvolutionReverb");
        auto* processor = reverb != nullptr ? dynamic_cast<VwidgetProcessor_ConvolutionReverb*> (reverb->processors.getFirst()) : nullptr;

        for (int i = 0; processor != nullptr && i < 2000 && processor->getEngine().getResponseLength() == 0; ++i)
            juce::Thread::sleep (5);

        if (processor == nullptr || processor->getEngine().getResponseLength() == 0)
        {
            state.SkipWithError ("the master reverb has no response");
            return;
        }

        host.getMasterOutput()->getParameter ("FXActivation")->setDenormalisedValue (1.0f);
        host.getVwidget ("MasterFXMacroSlider")->getParameter ("MasterFXMacroSlider")->setDenormalisedValue (0.7f);
    }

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

    state.SetLabel (juce::String (blockSize).toStdString() + " samples at 48 kHz" + (withMidi ? ", notes mid-block" : "")
                    + (withMasterEffects ? ", master effects on" : ""));
}

BENCHMARK (moduleHostBlock)->ArgsProduct ({ { 512, 64 }, { 0, 1 }, { 0, 1 } })->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
