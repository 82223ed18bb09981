#include "core/BoundedJson.h"
#include "core/JsonFile.h"
#include "core/SampleRelinks.h"
#include "core/FileReplacement.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
