// Feeds arbitrary bytes to the readers of stored state: the host state block and preset XML.
// The first byte picks the reader; the rest is the input.

#include "framework/HostStateBlock.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    void check (bool condition, const juce::ValueTree& first, const juce::ValueTree& second)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Round trip changed the tree:\n%s\n---- became ----\n%s\n",
                      first.toXmlString().toRawUTF8(), second.toXmlString().toRawUTF8());
        std::abort();
    }

    juce::ValueTree writeAndRead (const juce::ValueTree& state)
    {
        const auto block = vardel::HostStateBlock::write (state);
        return vardel::HostStateBlock::read (block.getData(), block.getSize());
    }

    // Once written, a tree must come back from its block unchanged. (The first write may still
    // change it: XML read in can hold one attribute twice, which a tree keeps and a block not.)
    void checkRoundTrip (const juce::ValueTree& state)
    {
        if (! state.isValid())
            return;

        const auto written = writeAndRead (state);
        check (written.isValid(), state, written);
        const auto again = writeAndRead (written);
        check (again.isEquivalentTo (written), written, again);
    }

    void readHostBlock (const juce::uint8* data, size_t size)
    {
        checkRoundTrip (vardel::HostStateBlock::read (data, size));
    }

    void readPresetText (const juce::uint8* data, size_t size)
    {
        // Decoded the way preset files are read from disk: from a buffer of its own, as the file
        // reader's is (UTF-16 text is read two bytes at a time).
        const juce::MemoryBlock file (data, size);
        const auto text = juce::String::createStringFromData (file.getData(), (int) file.getSize());

        if (auto xml = juce::parseXML (text))
            checkRoundTrip (juce::ValueTree::fromXml (*xml));
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size == 0)
        return 0;

    if ((data[0] & 1) == 0)
        readHostBlock (data + 1, size - 1);
    else
        readPresetText (data + 1, size - 1);

    return 0;
}
