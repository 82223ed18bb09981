// Feeds arbitrary bytes to the product processor as host state blocks: the whole state load
// (hooks, validation and repair, rebuild), then checks that the state it writes loads back.

#include "FuzzCheck.h"
#include "core/AlertSink.h"
#include "app/VardelStudioAudioProcessor.h"
#include "framework/HostStateBlock.h"

namespace
{
    int alertsShown = 0;

    // Made once and kept to the end: JUCE's singletons go before the exit handlers would run
    // a static processor's destructor.
    VardelStudioAudioProcessor& getProcessor()
    {
        static auto* processor = new VardelStudioAudioProcessor();
        return *processor;
    }

    // A block the processor accepts or refuses; either way the state it then writes must load
    // back without being refused.
    void loadHostBlock (const juce::uint8* data, size_t size)
    {
        auto& processor = getProcessor();
        processor.setStateInformation (data, (int) size);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        if (! vardel::HostStateBlock::read (saved.getData(), saved.getSize()).isValid())
            vardel::fuzz::fail ("The processor wrote a state block it cannot read",
                                std::to_string (saved.getSize()) + " bytes");

        const auto alertsBefore = alertsShown;
        processor.setStateInformation (saved.getData(), (int) saved.getSize());

        if (alertsShown != alertsBefore)
            vardel::fuzz::fail ("The processor refused its own state:",
                                vardel::HostStateBlock::read (saved.getData(), saved.getSize()).toXmlString().toStdString());
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
    static vardel::AlertSink::Scoped alerts ([] (const juce::String&, const juce::String&) { ++alertsShown; });
    getProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    loadHostBlock (data, size);
    return 0;
}
