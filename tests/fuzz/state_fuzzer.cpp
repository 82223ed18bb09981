// Feeds arbitrary bytes to the readers of stored state: the host state block and preset XML.
// The first byte picks the reader; the rest is the input.

#include "FuzzCheck.h"
#include "framework/HostStateBlock.h"
#include "core/XmlText.h"

namespace
{
    void check (bool condition, const juce::ValueTree& first, const juce::ValueTree& second)
    {
        if (! condition)
            vardel::fuzz::fail ("A written tree did not read again:",
                                (first.toXmlString() + "\n---- became ----\n" + second.toXmlString()).toStdString());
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
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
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
