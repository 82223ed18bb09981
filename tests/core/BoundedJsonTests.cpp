#include "core/BoundedJson.h"
#include "core/JsonFile.h"
#include "core/SampleRelinks.h"
#include "core/FileReplacement.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vardel::test;

namespace
{
juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}
}

TEST (BoundedJson, DeepNestingIsRefusedBeforeParsing)
{
    EXPECT_TRUE (parseBoundedJson (nested (10)).isArray());
    EXPECT_TRUE (parseBoundedJson (nested (defaultJsonNestingLimit)).isArray());
    EXPECT_TRUE (parseBoundedJson (nested (defaultJsonNestingLimit + 1)).isVoid());
    EXPECT_TRUE (parseBoundedJson (juce::String::repeatedString ("[", 100000)).isVoid());
    EXPECT_TRUE (parseBoundedJson (juce::String::repeatedString ("{\"a\":", 100000)).isVoid());

    // Brackets inside strings, escaped quotes included, do not count.
    const auto inString = "{\"k\": \"" + juce::String::repeatedString ("[", 100000) + "\\\"[[\"}";
    EXPECT_TRUE (parseBoundedJson (inString).isObject());

    EXPECT_TRUE (parseBoundedJson ("{\"a\": [1, 2").isVoid());
    EXPECT_TRUE (parseBoundedJson ("").isVoid());
}

// A service body of broken UTF-8 (a lead byte of a multi-byte character last, stray
// continuation bytes) is refused and read no further than its end; well-formed text passes.
TEST (BoundedJson, BrokenUtf8IsRefusedAndReadNoFurtherThanItsEnd)
{
    const char* bodies[] = { "{\"a\": \"\xf0", "[1, \xe2", "\xff\xff\xff", "{\"a\": [\xc3" };
    // Leading spaces move the end through every place of the string's last allocated word.
    for (const auto* body : bodies)
        for (int pad = 0; pad < 4; ++pad)
        {
            const auto bytes = std::string ((size_t) pad, ' ') + body;
            EXPECT_TRUE (parseBoundedJson (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())).isVoid()) << bytes;
        }

    // Stray continuation bytes, which JUCE's parser would read as the digit 3.
    const auto strays = "[" + std::string (30, '\xb3') + "]";
    EXPECT_TRUE (parseBoundedJson (juce::String::fromUTF8 (strays.data(), (int) strays.size())).isVoid());
    EXPECT_EQ (parseBoundedJson (juce::String::fromUTF8 ("[\"\xc3\xa9\"]"))[0].toString(), juce::String::fromUTF8 ("\xc3\xa9"));

    const auto deep = juce::String::fromUTF8 ((std::string (defaultJsonNestingLimit + 1, '[') + "\xf0").c_str());
    EXPECT_FALSE (isJsonNestingWithin (deep, defaultJsonNestingLimit));
    EXPECT_TRUE (isJsonNestingWithin (juce::String::fromUTF8 ("[[\xf0"), defaultJsonNestingLimit));
}

// JUCE's parser would overflow a 64-bit integer on a longer run of digits, and a 32-bit one on
// an exponent of more than nine: such text is refused whole, while the same digits inside a
// string and the longest numbers it reads pass.
TEST (BoundedJson, NumbersWithMoreDigitsThanTheParserHoldsAreRefused)
{
    EXPECT_EQ ((juce::int64) parseBoundedJson ("{\"n\": 999999999999999999}")["n"], (juce::int64) 999999999999999999);
    EXPECT_EQ ((juce::int64) parseBoundedJson ("[-123456789012345678]")[0], (juce::int64) -123456789012345678);
    EXPECT_NEAR ((double) parseBoundedJson ("[0.25]")[0], 0.25, 1e-12);
    EXPECT_NEAR ((double) parseBoundedJson ("[2.5e-3]")[0], 0.0025, 1e-12);
    EXPECT_NEAR ((double) parseBoundedJson ("[1E+000000002]")[0], 100.0, 1e-9);
    EXPECT_TRUE (parseBoundedJson ("[true, 123456789012345678, false]").isArray());
    // Digits after the point are read as a double, however many (an embedding cache writes 20).
    EXPECT_NEAR ((double) parseBoundedJson ("[0.12345678901234567890]")[0], 0.1234567890123456789, 1e-15);
    EXPECT_EQ (parseBoundedJson ("{\"s\": \"3333333333333333333333333\"}")["s"].toString(), "3333333333333333333333333");

    for (const auto* text : { "{\"version\": 3333333333333333333333333}", "[1234567890123456789]", "[-1234567890123456789.5]",
                              "{\"a\": \"x\", \"b\": 99999999999999999999}",
                              "[99e9999999999999]", "[1.5E+0000000001]", "[2e-12345678901]" })
    {
        juce::var parsed;
        EXPECT_TRUE (parseBoundedJson (text, parsed).failed()) << text;
        EXPECT_TRUE (parsed.isVoid()) << text;
    }
}

TEST (BoundedJson, DeeplyNestedSettingsFileIsKeptAsideAndReset)
{
    ScopedStudioRoot root;
    const auto file = root.getRoot().getChildFile ("doc.json");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("[", 100000)));

    JsonFile json (file, "version", "{\"version\": \"1\"}");
    EXPECT_EQ (json.getRoot()["version"].toString(), "1");
    EXPECT_TRUE (getUnreadableCopyFile (file).existsAsFile());
}

TEST (BoundedJson, DeeplyNestedRelinksFileLoadsAsEmpty)
{
    ScopedStudioRoot root;
    const auto file = root.getRoot().getChildFile ("sample_relinks.json");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("[", 100000)));

    SampleRelinks relinks (file);
    EXPECT_TRUE (relinks.isEmpty());
}
