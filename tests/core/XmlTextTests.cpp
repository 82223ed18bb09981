/*
 * Exercises the XML reader and the text decoding in front of it. Small documents fix what is read
 * and what is refused, and comparisons with JUCE's own parser and ValueTree fix the shape of the
 * result. The limits on depth, attributes, distinct names and bytes are each tried at the limit
 * and just past it, first with the defaults and then with limits passed in. The outcome comes in
 * two parts that have to agree: a tree with an empty error, or null with a reason. Time bounds
 * guard against input that makes the reader slow.
 */
#include "core/XmlText.h"
#include "support/TestEnvironment.h"
#include "support/XmlFixtures.h"

#include <gtest/gtest.h>

using vardel::test::millisecondsOf;

namespace
{
    // Counts element levels with the root as 1, so <A><B/></A> gives 2. A list of pending elements
    // takes the place of recursion, so a deep tree uses no call stack here.
    int depthOf (const juce::XmlElement& root)
    {
        int deepest = 0;
        std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

        while (! pending.empty())
        {
            // The pair is copied, not referenced, because pop_back destroys the entry while both
            // values are still needed.
            const auto [element, depth] = pending.back();
            pending.pop_back();
            deepest = juce::jmax (deepest, depth);

            for (auto* child : element->getChildIterator())
                pending.emplace_back (child, depth + 1);
        }

        return deepest;
    }

    // Numbering makes every attribute name distinct: a count of 2 gives a0="0" a1="1".
    juce::String elementWithAttributes (int count, const juce::String& prefix = "a")
    {
        juce::String text ("<PLUGIN");
        for (int i = 0; i < count; ++i)
            text << " " << prefix << i << "=\"" << i << "\"";
        return text + "/>";
    }
}

TEST (XmlText, ReadsWellFormedDocumentsAndRefusesOthersWithAReason)
{
    struct Case { const char* text; bool reads; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PLUGIN a=\"1\"><B/></PLUGIN>\r\n", true },
        { "<!-- made by hand -->\n<?xml-stylesheet href=\"x\"?>\n<!DOCTYPE PLUGIN>\n<PLUGIN/>", true },
        // Shapes that JUCE's own parser never finishes or reads past the end of.
        { "<PLUGIN><?x?>text</PLUGIN>", true },
        { "<?xml version=\"1.0\"?><A> <?x?> t</A>", true },
        { "<PLUGIN>&unknown", false },
        { "<PLUGIN><B></PLUGIN>", false },
        { "<PLUGIN><B/>", false },
        { "hello", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto xml = vardel::parseXmlText (c.text, error);
        EXPECT_EQ (xml != nullptr, c.reads) << c.text << " -> " << error;
        // A refusal without a reason, or a tree with one, fails here. Empty input counts as a
        // refusal and needs a reason too.
        EXPECT_EQ (error.isEmpty(), c.reads) << c.text;
    }
}

TEST (XmlText, KeepsAttributesAndElementsAsJuceReadsThem)
{
    juce::String error;
    const auto xml = vardel::parseXmlText (juce::String::fromUTF8 ("<PLUGIN note=\"a &lt;? &amp; b\" lines=\"one&#10;two\" twice=\"1\" twice=\"2\">"
                                           "text<A x=\"caf\xc3\xa9\"/><![CDATA[<ignored/>]]><B/></PLUGIN>"), error);
    ASSERT_NE (xml, nullptr) << error;

    // Neither the text nor the CDATA section becomes a child of the tree, so A and B are its only
    // two. Of the attribute given twice the last value wins, and the character reference &#10;
    // arrives as a real line break.
    const auto tree = juce::ValueTree::fromXml (*xml);
    EXPECT_EQ (tree.getType().toString(), "PLUGIN");
    EXPECT_EQ (tree["note"].toString(), "a <? & b");
    EXPECT_EQ (tree["lines"].toString(), "one\ntwo");
    EXPECT_EQ (tree["twice"].toString(), "2");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)["x"].toString(), juce::String::fromUTF8 ("caf\xc3\xa9"));
    EXPECT_EQ (tree.getChild (1).getType().toString(), "B");
}

TEST (XmlText, WellFormedUtf8RefusesOverlongFormsSurrogatesAndCutSequences)
{
    struct Case { const char* what; std::string bytes; bool wellFormed; };
    // An overlong form spends more bytes than its character needs: c1 8b carries the bits 1 and
    // 0x0b, which is 64 + 11 = 75, the letter K. In the same way e0 80 af would be a slash. ed a0
    // 80 would be the surrogate U+D800, and f4 90 80 80 is U+110000, one past the last code point.
    // e2 82 is the euro sign without its third byte.
    const Case cases[] = {
        { "ascii",              "<PLUGIN/>",                 true },
        { "two bytes",          "Pluie \xc3\xa0 Paris",      true },
        { "three bytes",        "\xe2\x82\xac",              true },
        { "four bytes",         "\xf0\x9f\x8e\xb5",          true },
        { "overlong K",         "\xc1\x8b",                  false },
        { "overlong slash",     "\xe0\x80\xaf",              false },
        { "surrogate",          "\xed\xa0\x80",              false },
        { "above U+10FFFF",     "\xf4\x90\x80\x80",          false },
        { "cut at the end",     "abc\xe2\x82",               false },
        { "stray continuation", "a\x80z",                    false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vardel::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}

TEST (XmlText, StoredTextDecodesUtf8AndFallsBackToWindows1252)
{
    // The literal is split because a hex escape takes every hex digit that follows, and c, a and f
    // are hex digits. The mark itself is not part of the decoded text.
    const std::string utf8WithMark = "\xef\xbb\xbf" "caf\xc3\xa9";
    EXPECT_EQ (vardel::decodeStoredText (utf8WithMark.data(), utf8WithMark.size()), juce::String::fromUTF8 ("caf\xc3\xa9"));

    // Bytes that are no UTF-8 are Windows-1252, as a preset saved by a Windows editor may be.
    const std::string windows = "caf\xe9 \x80 \x93";
    // In Windows-1252 e9 is é, 80 is the euro sign and 93 the left double quote. Passing a wide
    // literal as UTF-32 holds where wchar_t has 32 bits.
    EXPECT_EQ (vardel::decodeStoredText (windows.data(), windows.size()),
               juce::String (juce::CharPointer_UTF32 (L"caf\u00e9 \u20ac \u201c")));

    // An overlong form is not read as the character it hides.
    const std::string overlong = "<\xc1\x8b/>";
    // One malformed sequence moves the whole buffer to Windows-1252, where c1 is U+00C1 and 8b is
    // U+2039. No K appears.
    EXPECT_EQ (vardel::decodeStoredText (overlong.data(), overlong.size()),
               juce::String (juce::CharPointer_UTF32 (L"<\u00c1\u2039/>")));
}

TEST (XmlText, TreesDeeperThanTheLimitAreRefusedBeforeAnyTreeIsBuilt)
{
    for (const auto& c : vardel::test::xmlDepthCases())
    {
        SCOPED_TRACE (c.what);
        // The root is one level itself, so the chain inside it is one shorter than the depth
        // wanted.
        const juce::String text ("<PLUGIN version=\"1\">" + vardel::test::xmlChain (c.depth - 1) + "</PLUGIN>");

        juce::String error;
        std::unique_ptr<juce::XmlElement> xml;
        const auto elapsed = millisecondsOf ([&] { xml = vardel::parseXmlText (text, error); });

        EXPECT_LT (elapsed, 1000.0);
        EXPECT_EQ (xml != nullptr, c.loads) << error;

        if (c.loads)
        {
            // The comparison above does not stop the test, so this one has to before the pointer
            // is used.
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (error.isEmpty());
            EXPECT_EQ (depthOf (*xml), c.depth);
            EXPECT_EQ (juce::ValueTree::fromXml (*xml)["version"].toString(), "1");
        }
        else
        {
            EXPECT_EQ (error, "XML nested deeper than 64 levels");
        }
    }
}

TEST (XmlText, EachLimitRefusesJustPastItAndReadsAtIt)
{
    // Text, comments and processing instructions nest no element: only elements count.
    const auto levels = vardel::defaultXmlNestingLimit - 1;
    const auto leaves = "<PLUGIN>" + juce::String::repeatedString ("<N>", levels) + "text<!-- c --><?p?>"
                      + juce::String::repeatedString ("</N>", levels) + "</PLUGIN>";

    // The root and E1 to E4095: 4096 names, one more in an attribute.
    juce::String elements;
    for (int i = 1; i < 4096; ++i)
        elements << "<E" << i << "/>";

    struct Case { const char* what; juce::String text; juce::String error; };
    // Attributes are counted as written, so one name given 257 times is refused like 257 names.
    // Element and attribute names share one count: the x in the last case is the 4097th.
    const Case cases[] = {
        { "text at the deepest element", leaves, {} },
        { "256 attributes", elementWithAttributes (256), {} },
        { "257 attributes", elementWithAttributes (257), "XML element with more than 256 attributes" },
        { "an attribute given 257 times", "<PLUGIN" + juce::String::repeatedString (" a=\"1\"", 257) + "/>",
          "XML element with more than 256 attributes" },
        { "4096 names", "<PLUGIN>" + elements + "</PLUGIN>", {} },
        { "4097 names", "<PLUGIN x=\"1\">" + elements + "</PLUGIN>", "XML with more than 4096 distinct names" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        std::unique_ptr<juce::XmlElement> xml;
        const auto elapsed = millisecondsOf ([&] { xml = vardel::parseXmlText (c.text, error); });

        EXPECT_LT (elapsed, 1000.0);
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (xml != nullptr, c.error.isEmpty());
    }
}

TEST (XmlText, TextAndFilesLargerThanTheLimitAreRefusedBeforeTheyAreParsed)
{
    const auto work = vardel::test::makeTemporaryFolder ("xml-size-");
    const std::string open = "<PLUGIN a=\"", close = "\"/>";

    for (const auto extra : { 0, 1 })
    {
        SCOPED_TRACE (extra);
        // The filler makes up what the 14 bytes of markup leave, so the text is exactly the limit,
        // 16777216 bytes, or one more. Every character is ASCII, which keeps bytes and characters
        // equal.
        std::string text = open + std::string (vardel::defaultXmlSizeLimit - open.size() - close.size() + (size_t) extra, 'x') + close;
        const auto file = work.getChildFile ("Big.vsp");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        for (const bool fromFile : { false, true })
        {
            SCOPED_TRACE (fromFile ? "file" : "text");
            juce::String error;
            std::unique_ptr<juce::XmlElement> xml;
            const auto elapsed = millisecondsOf ([&] { xml = fromFile ? vardel::parseXmlFile (file, error)
                                                                      : vardel::parseXmlText (juce::String (text), error); });

            EXPECT_LT (elapsed, 5000.0);
            EXPECT_EQ (xml != nullptr, extra == 0) << error;
            EXPECT_EQ (error, extra == 0 ? juce::String() : "XML larger than 16777216 bytes");
        }
    }
}

TEST (XmlText, TheLimitsGivenAreTheOnesChecked)
{
    vardel::XmlLimits limits;
    limits.maxDepth = 3;
    limits.maxBytes = 40;
    limits.maxAttributesPerElement = 1;
    limits.maxDistinctNames = 3;

    struct Case { const char* text; juce::String error; };
    // The cases sit at a limit or just past it: three nested levels with three names pass, a
    // fourth level fails. With x and y on B the document has four names as well, yet the attribute
    // limit is the one reported. The last text is 56 bytes long, and its comment counts towards
    // the size although the element before it is complete.
    const Case cases[] = {
        { "<A><B><C/></B></A>", {} },
        { "<A><B><C><A/></C></B></A>", "XML nested deeper than 3 levels" },
        { "<A><B x=\"1\"/></A>", {} },
        { "<A><B x=\"1\" y=\"2\"/></A>", "XML element with more than 1 attributes" },
        { "<A><B/><C/><D/></A>", "XML with more than 3 distinct names" },
        { "<A><B/></A><!-- a comment that ends past forty bytes -->", "XML larger than 40 bytes" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto xml = vardel::parseXmlText (c.text, error, limits);
        EXPECT_EQ (error, c.error) << c.text;
        EXPECT_EQ (xml != nullptr, c.error.isEmpty()) << c.text;
    }
}

TEST (XmlText, ReadsAsJuceReadsWhatTheProductWrites)
{
    // A tree of mixed shapes: siblings in order, nested lists, attributes in order.
    juce::ValueTree root ("PLUGIN", { { "name", "Rain" }, { "version", "3.2.1" } });
    juce::Random random (7);

    std::vector<juce::ValueTree> parents { root };
    for (int i = 0; i < 2000; ++i)
    {
        // A ValueTree is a handle to shared data, so appending to this copy also grows the tree
        // below root. Any earlier node can be the parent, which mixes long sibling lists with
        // nesting.
        auto parent = parents[(size_t) random.nextInt ((int) parents.size())];
        juce::ValueTree child ("E" + juce::String (random.nextInt (12)), { { "id", i }, { "value", random.nextDouble() }, { "linkIndex", -1 } });
        parent.appendChild (child, nullptr);
        parents.push_back (child);
    }

    const auto text = root.createXml()->toString();
    juce::String error;
    const auto ours = vardel::parseXmlText (text, error);
    const auto juces = juce::parseXML (text);
    ASSERT_NE (ours, nullptr) << error;
    ASSERT_NE (juces, nullptr);

    // False means the order of attributes counts as well.
    EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false));
    // Values read from XML are strings while root holds numbers; juce::var compares 5 and "5" as
    // equal, so the trees can still match.
    EXPECT_TRUE (juce::ValueTree::fromXml (*ours).isEquivalentTo (root));
}

TEST (XmlText, AWideTreeWithinTheLimitsLoadsInTimeLinearInItsSize)
{
    const auto flatText = [] (int children)
    {
        std::string text = "<PLUGIN>";
        // An element takes at most 48 bytes, so 200,000 of them stay near 9.6 million, below the
        // default size limit, and the whole text uses five names.
        for (int i = 0; i < children; ++i)
            text += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"0.5\" linkIndex=\"-1\"/>";
        return juce::String (text + "</PLUGIN>");
    };

    const auto loadTime = [] (const juce::String& text, int expectedChildren)
    {
        juce::String error;
        // The ASSERT macros return void, so they live in this inner lambda while the outer one
        // returns the time. Converting to a ValueTree and freeing both trees are timed too.
        return millisecondsOf ([&]
        {
            const auto xml = vardel::parseXmlText (text, error);
            ASSERT_NE (xml, nullptr) << error;
            const auto tree = juce::ValueTree::fromXml (*xml);
            ASSERT_EQ (tree.getNumChildren(), expectedChildren);
            EXPECT_EQ (tree.getChild (expectedChildren - 1)["id"].toString(), "p" + juce::String (expectedChildren - 1));
        });
    };

    const auto small = flatText (50000), large = flatText (200000);
    const auto smallTime = loadTime (small, 50000), largeTime = loadTime (large, 200000);

    // Four times the nodes: a quadratic reader would take sixteen times as long. (The sanitized
    // debug build takes about 3 s for the large one, most of it in JUCE's own tree types.)
    EXPECT_LT (largeTime, 10000.0);
    // Linear growth gives a factor of about 4 and quadratic 16, so 8 separates them. The extra 50
    // ms absorbs noise when the small time is short.
    EXPECT_LT (largeTime, smallTime * 8.0 + 50.0) << smallTime << " ms for 50,000 nodes";
}
