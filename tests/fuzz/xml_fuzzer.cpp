// Feeds arbitrary bytes to the bounded XML reader. The first byte picks the limits (the product's
// own, or small ones that the input can reach); the rest is stored text, decoded as preset files
// are. A tree that reads keeps within the limits and reads again, the same, once written.

#include "FuzzCheck.h"
#include "core/XmlText.h"

#include <juce_events/juce_events.h>

#include <set>
#include <vector>

namespace
{
    vardel::XmlLimits limitsFor (juce::uint8 choice)
    {
        vardel::XmlLimits limits;

        // Even bytes keep the default limits. Odd ones give a depth of 1 to 8, 64 to 1024 bytes, 0
        // to 3 attributes and 1 to 8 names, from overlapping bits: 91 gives depth 1 + 45 % 8 = 6,
        // 64 + 5 * 64 = 384 bytes, 22 % 4 = 2 attributes and 1 + 11 % 8 = 4 names.
        if ((choice & 1) != 0)
        {
            limits.maxDepth = 1 + (choice >> 1) % 8;
            limits.maxBytes = 64 + (size_t) (choice >> 4) * 64;
            limits.maxAttributesPerElement = (choice >> 2) % 4;
            limits.maxDistinctNames = 1 + (choice >> 3) % 8;
        }

        return limits;
    }

    std::string describe (const juce::String& text) { return text.toStdString(); }

    // Walks the tree with a list of its own instead of recursion, so a tree that is far too deep
    // ends as a finding and not as a stack overflow. The root counts as depth 1.
    void checkWithinLimits (const juce::XmlElement& root, const vardel::XmlLimits& limits, const juce::String& text)
    {
        // Tags and attributes share one set, so <a a="1"/> counts as one name.
        std::set<juce::String> names;
        std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

        while (! pending.empty())
        {
            // This has to be a copy: the entry is removed at once, and adding children may move
            // the list's storage.
            const auto [element, depth] = pending.back();
            pending.pop_back();

            vardel::fuzz::check (depth <= limits.maxDepth, "A tree deeper than the limit was read:", describe (text));
            vardel::fuzz::check (element->getNumAttributes() <= limits.maxAttributesPerElement,
                                 "An element with more attributes than the limit was read:", describe (text));
            names.insert (element->getTagName());

            for (int i = 0; i < element->getNumAttributes(); ++i)
                names.insert (element->getAttributeName (i));

            for (auto* child : element->getChildIterator())
            {
                vardel::fuzz::check (! child->isTextElement(), "Text was kept in the tree:", describe (text));
                pending.emplace_back (child, depth + 1);
            }
        }

        // Names are counted over the whole document, so this has to wait until the walk is done.
        vardel::fuzz::check (names.size() <= (size_t) limits.maxDistinctNames, "More names than the limit were read:", describe (text));
    }

    // Decides whether the round trip may be asked for: a tree can hold names that are not valid
    // XML, and one such tag or attribute anywhere rules it out.
    bool hasWritableNames (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            if (! juce::XmlElement::isValidXmlName (element->getTagName()))
                return false;

            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (! juce::XmlElement::isValidXmlName (element->getAttributeName (i)))
                    return false;

            for (auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return true;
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

    const auto limits = limitsFor (data[0]);
    // An input of one byte gives an empty text, which still goes through the reader.
    const auto text = vardel::decodeStoredText (data + 1, size - 1);

    juce::String error;
    const auto xml = vardel::parseXmlText (text, error, limits);

    if (xml == nullptr)
    {
        vardel::fuzz::check (error.isNotEmpty(), "A refusal gave no reason:", describe (text));
        return 0;
    }

    vardel::fuzz::check (error.isEmpty(), "A tree that read came with a reason:", describe (text));
    // The limit is held against the decoded text as UTF-8, whose size can differ from that of the
    // input bytes.
    vardel::fuzz::check (text.getNumBytesAsUTF8() <= limits.maxBytes, "Text larger than the limit was read:", describe (text));
    checkWithinLimits (*xml, limits, text);

    if (! hasWritableNames (*xml))
        return 0;

    const auto written = xml->toString (juce::XmlElement::TextFormat().singleLine());
    juce::String againError;
    // Read with the default limits, not the chosen ones: writing adds an XML declaration and can
    // lengthen the text past a small byte limit.
    const auto again = vardel::parseXmlText (written, againError);

    vardel::fuzz::check (again != nullptr, "A tree that read did not read again once written:",
                         describe (text + "\n---- written as ----\n" + written + "\n---- " + againError));
    // With false, the order of the attributes has to survive too. The check above must come first,
    // as it ends the run before a null tree is used here.
    vardel::fuzz::check (again->isEquivalentTo (xml.get(), false), "A tree that read changed once written and read again:",
                         describe (text + "\n---- written as ----\n" + written));
    return 0;
}
