#include "core/XmlText.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ (error.isEmpty(), c.reads) << c.text;
    }
}

TEST (XmlText, KeepsAttributesAndElementsAsJuceReadsThem)
{
    juce::String error;
    const auto xml = vardel::parseXmlText (juce::String::fromUTF8 ("<PLUGIN note=\"a &lt;? &amp; b\" lines=\"one&#10;two\" twice=\"1\" twice=\"2\">"
                                           "text<A x=\"caf\xc3\xa9\"/><![CDATA[<ignored/>]]><B/></PLUGIN>"), error);
    ASSERT_NE (xml, nullptr) << error;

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
    const std::string utf8WithMark = "\xef\xbb\xbf" "caf\xc3\xa9";
    EXPECT_EQ (vardel::decodeStoredText (utf8WithMark.data(), utf8WithMark.size()), juce::String::fromUTF8 ("caf\xc3\xa9"));

    // Bytes that are no UTF-8 are Windows-1252, as a preset saved by a Windows editor may be.
    const std::string windows = "caf\xe9 \x80 \x93";
    EXPECT_EQ (vardel::decodeStoredText (windows.data(), windows.size()),
               juce::String (juce::CharPointer_UTF32 (L"caf\u00e9 \u20ac \u201c")));

    // An overlong form is not read as the character it hides.
    const std::string overlong = "<\xc1\x8b/>";
    EXPECT_EQ (vardel::decodeStoredText (overlong.data(), overlong.size()),
               juce::String (juce::CharPointer_UTF32 (L"<\u00c1\u2039/>")));
}
