// Feeds arbitrary bytes to the readers of stored state: the host state block reader, the preset
// XML reader, and the whole state load of the product processor from a host block. The first
// byte picks the reader; the rest is the input.

#include "framework/HostStateBlock.h"
#include "framework/XmlText.h"
#include "app/AlertSink.h"
#include "app/VardelStudioAudioProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    void check (bool condition, const juce::ValueTree& first, const juce::ValueTree& second)
    {
        if (condition)
            return;

        std::fprintf (stderr, "A written tree did not read again:\n%s\n---- became ----\n%s\n",
                      first.toXmlString().toRawUTF8(), second.toXmlString().toRawUTF8());
        std::abort();
    }

    // JUCE's lenient parser can give names that its writer cannot write back.
    bool hasWritableNames (const juce::ValueTree& tree)
    {
        if (! juce::XmlElement::isValidXmlName (tree.getType().toString()))
            return false;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! juce::XmlElement::isValidXmlName (tree.getPropertyName (i).toString()))
                return false;

        for (const auto& child : tree)
            if (! hasWritableNames (child))
                return false;

        return true;
    }

    // A tree that could be read gives a block that reads again: a session the host saved is
    // never lost. (Equality is not asked: JUCE keeps an attribute given twice, and text with
    // overlong UTF-8 forms, in ways its writer does not reproduce.)
    void checkWrittenBlockReads (const juce::ValueTree& state)
    {
        if (! state.isValid() || ! hasWritableNames (state))
            return;

        const auto block = vardel::HostStateBlock::write (state);
        const auto again = vardel::HostStateBlock::read (block.getData(), block.getSize());
        check (again.isValid(), state, again);
    }

    void readHostBlock (const juce::uint8* data, size_t size)
    {
        checkWrittenBlockReads (vardel::HostStateBlock::read (data, size));
    }

    void readPresetText (const juce::uint8* data, size_t size)
    {
        // Decoded the way preset files are read from disk.
        const auto text = vardel::decodeStoredText (data, size);

        juce::String error;

        if (auto xml = vardel::parseXmlText (text, error))
            checkWrittenBlockReads (juce::ValueTree::fromXml (*xml));
    }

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

        const auto alertsBefore = alertsShown;
        processor.setStateInformation (saved.getData(), (int) saved.getSize());

        if (alertsShown != alertsBefore)
        {
            std::fprintf (stderr, "The processor refused its own state:\n%s\n",
                          vardel::HostStateBlock::read (saved.getData(), saved.getSize()).toXmlString().toRawUTF8());
            std::abort();
        }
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
    if (size == 0)
        return 0;

    switch (data[0] % 3)
    {
        case 0:  readHostBlock (data + 1, size - 1); break;
        case 1:  readPresetText (data + 1, size - 1); break;
        default: loadHostBlock (data + 1, size - 1); break;
    }

    return 0;
}
