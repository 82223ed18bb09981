/*
 * Checks the binary block that carries a plugin state: four magic characters, a little-endian text
 * length, the state tree as UTF-8 XML, and a zero byte. makeState supplies a tree for the writer,
 * while header builds the first eight bytes by hand, so that a test can pair them with text the
 * writer would not produce. Most checks go through read and look at whether the returned tree is
 * valid, since an invalid tree is how a refused block shows.
 */
#include "framework/HostStateBlock.h"
#include "constants/StateIds.h"
#include "core/XmlText.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;

namespace
{
// The properties mix a double, an int, a bool and non-ASCII text, so one round trip covers number
// conversion as well as UTF-8.
juce::ValueTree makeState()
{
    juce::ValueTree plugin (ids::PLUGIN);
    juce::ValueTree widgets (ids::VWIDGETS);
    juce::ValueTree widget (ids::VWIDGET);
    widget.setProperty (ids::type, "Filter", nullptr);
    widget.setProperty (ids::id, "Tab1Filter0", nullptr);
    widget.setProperty (ids::version, "1.0", nullptr);

    juce::ValueTree params (ids::PARAMS);
    juce::ValueTree param (ids::PARAM);
    param.setProperty (ids::id, "Cutoff", nullptr);
    param.setProperty (ids::value, 1234.5, nullptr);
    param.setProperty (ids::linkIndex, 42, nullptr);
    params.appendChild (param, nullptr);
    widget.appendChild (params, nullptr);

    juce::ValueTree sample (ids::SAMPLE);
    sample.setProperty (ids::name, juce::String::fromUTF8 ("Pluie \xc3\xa0 Paris"), nullptr);
    sample.setProperty (ids::mute, true, nullptr);
    widget.appendChild (sample, nullptr);

    widgets.appendChild (widget, nullptr);
    plugin.appendChild (widgets, nullptr);
    // The tree now has two PARAMS nodes, this empty one under the plugin and the filled one inside
    // the widget, so a lookup depends on the parent it starts from.
    for (auto* type : { &ids::CONNECTIONS, &ids::PARAMS, &ids::MODULATIONS, &ids::MIDIMAPPINGS, &ids::CUSTOMDATA })
        plugin.appendChild (juce::ValueTree (*type), nullptr);
    return plugin;
}

// writeInt stores little-endian on every platform, matching the block's layout. The caller appends
// the text, so the length can deliberately differ from what follows.
juce::MemoryBlock header (juce::uint32 magic, juce::uint32 length)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    return block;
}
}

TEST (HostStateBlock, HasTheLayoutHostsStoreAndRoundTripsByteForByte)
{
    const auto block = vardel::HostStateBlock::write (makeState());
    // Nine bytes are the overhead: 4 of magic, 4 of length and 1 closing zero. Stopping here keeps
    // the indexing below within the block.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length counts the XML text alone, without the header or the closing zero.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::String::fromUTF8 (bytes + 8, (int) length);
    // A space follows the declaration where a line break might be expected, because the whole text
    // must stay on one line.
    EXPECT_TRUE (xml.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <PLUGIN>)")) << xml;
    EXPECT_FALSE (xml.containsAnyOf ("\r\n"));

    const auto restored = vardel::HostStateBlock::read (block.getData(), block.getSize());
    ASSERT_TRUE (restored.isValid());
    EXPECT_EQ (vardel::HostStateBlock::write (restored), block);

    // Read back, properties are text that still converts to what was stored.
    const auto param = restored.getChildWithName (ids::VWIDGETS).getChild (0)
                           .getChildWithName (ids::PARAMS).getChild (0);
    EXPECT_TRUE (param[ids::linkIndex].isString());
    EXPECT_EQ ((int) param[ids::linkIndex], 42);
    EXPECT_DOUBLE_EQ ((double) param[ids::value], 1234.5);
    const auto sample = restored.getChildWithName (ids::VWIDGETS).getChild (0).getChildWithName (ids::SAMPLE);
    EXPECT_TRUE ((bool) sample[ids::mute]);
    EXPECT_EQ (sample[ids::name].toString(), juce::String::fromUTF8 ("Pluie \xc3\xa0 Paris"));
}

TEST (HostStateBlock, MalformedBlocksLoadNothingAndNeverReadPastTheData)
{
    const auto good = vardel::HostStateBlock::write (makeState());
    const auto goodLength = (juce::uint32) good.getSize() - 9;

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    // With no elements, read gets a size of 0 and a pointer that may be null.
    cases.push_back ({ "empty", {} });
    // A complete header that promises text, with none behind it.
    cases.push_back ({ "eight bytes", header (vardel::HostStateBlock::magic, goodLength) });
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';
    cases.push_back ({ "bad magic", badMagic });
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    cases.push_back ({ "length 0", zeroLength });
    auto topBit = good;
    // Byte 7 is the most significant byte of the little-endian length, so this bit makes the
    // length negative when taken as a signed int.
    static_cast<juce::uint8*> (topBit.getData())[7] |= 0x80;
    cases.push_back ({ "top bit set", topBit });
    auto notXml = header (vardel::HostStateBlock::magic, 5);
    notXml.append ("hello", 5);
    cases.push_back ({ "no xml", notXml });
    // The text stops inside a two-byte UTF-8 sequence, right at the end of the data.
    const char cutSequence[] = "<PLUGIN><PARAMS/>\xd0";
    // The length includes the lead byte 0xd0, so a decoder that trusted it would fetch its second
    // byte from past the end.
    auto cut = header (vardel::HostStateBlock::magic, (juce::uint32) std::strlen (cutSequence));
    cut.append (cutSequence, std::strlen (cutSequence));
    cases.push_back ({ "cut utf-8 sequence", cut });
    const char strayByte[] = "<PLUGIN \xff/>";
    auto stray = header (vardel::HostStateBlock::magic, (juce::uint32) std::strlen (strayByte));
    stray.append (strayByte, std::strlen (strayByte));
    cases.push_back ({ "invalid utf-8 byte", stray });

    for (auto& c : cases)
    {
        // A copy of exactly the bytes given, so ASan catches any read past them.
        std::vector<char> exact ((const char*) c.block.getData(), (const char*) c.block.getData() + c.block.getSize());
        EXPECT_FALSE (vardel::HostStateBlock::read (exact.data(), exact.size()).isValid()) << c.what;
    }

    // Well-formed, but a shape that JUCE's own parser would never finish.
    const char instruction[] = "<PLUGIN><PARAMS><?x?>text</PARAMS></PLUGIN>";
    auto withInstruction = header (vardel::HostStateBlock::magic, (juce::uint32) std::strlen (instruction));
    withInstruction.append (instruction, std::strlen (instruction));
    EXPECT_TRUE (vardel::HostStateBlock::read (withInstruction.getData(), withInstruction.getSize()).isValid());
}

TEST (HostStateBlock, ALengthPastTheEndReadsTheBytesPresent)
{
    auto block = vardel::HostStateBlock::write (makeState());
    auto* lengthField = static_cast<char*> (block.getData()) + 4;
    // The top bit is clear here, so this is a huge positive length. Unlike the negative one above,
    // it is cut down to the data present.
    const juce::uint32 huge = 0x7ffffff0;
    std::memcpy (lengthField, &huge, 4);

    // Drop the trailing zero byte too: the text simply ends where the data ends.
    std::vector<char> exact ((const char*) block.getData(), (const char*) block.getData() + block.getSize() - 1);
    const auto restored = vardel::HostStateBlock::read (exact.data(), exact.size());
    ASSERT_TRUE (restored.isValid());
    EXPECT_TRUE (restored.isEquivalentTo (vardel::HostStateBlock::read (vardel::HostStateBlock::write (makeState()).getData(),
                                                                       vardel::HostStateBlock::write (makeState()).getSize())));
}

TEST (HostStateBlock, TextLargerThanTheXmlLimitIsRefusedBeforeItIsRead)
{
    const std::string open = "<PLUGIN a=\"", close = "\"/>";

    for (const auto extra : { 0, 1 })
    {
        SCOPED_TRACE (extra);
        // The filler makes the text exactly the limit plus extra bytes long: open takes 11
        // characters and close 3, so the attribute holds the limit minus 14 when extra is 0.
        const auto text = open + std::string (vardel::defaultXmlSizeLimit - open.size() - close.size() + (size_t) extra, 'x') + close;
        auto block = header (vardel::HostStateBlock::magic, (juce::uint32) text.size());
        block.append (text.data(), text.size());
        // Appends the empty literal's terminator, the block's closing zero, which text.size()
        // leaves out.
        block.append ("", 1);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto tree = vardel::HostStateBlock::read (block.getData(), block.getSize());
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);

        // The limit is inclusive: text of exactly that size loads, one byte more is refused.
        EXPECT_EQ (tree.isValid(), extra == 0);
        if (tree.isValid())
            EXPECT_EQ (tree["a"].toString().length(), (int) (text.size() - open.size() - close.size()));
    }
}
