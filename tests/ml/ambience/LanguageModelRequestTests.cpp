/*
 * Checks the JSON bodies and headers sent to the service, and the decoding of the prompt resources
 * they are built from. Bodies are read back with nlohmann::json, a parser independent of the code
 * that wrote them, so an escaping mistake shows up as an exception or a changed string. The tests
 * go from a request caught by the fake service, through direct calls of PromptFormatter and
 * ImageCaptioner, to the byte encodings loadResource accepts and the built-in texts.
 */
#include "ml/ambience/ImageCaptioner.h"
#include "ml/ambience/PromptFormatter.h"
#include "support/AmbienceFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
    // Holds what a JSON string must escape (quotes, backslash, line ends, tab, two raw control
    // characters) and a placeholder of the prompt. The space after \x01 and \x1f matters: a hex
    // escape takes in as many hex digits as follow, so \x01 directly before "and" would swallow
    // the "a".
    const juce::String awkward = juce::String::fromUTF8 ("say \"hi\" \\ back\r\nnext\tcol \x01 and \x1f {{assets}}");

}

TEST (LanguageModelRequest, SendsTheThreeHeadersInOrderAndAStrictJsonBody)
{
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({ "AMBUrbn_City Traffic" }, { "AMBUrbn_City Traffic" });
    rig.answerWith (R"({"labels": ["a", "b", "c", "d"], "assets": ["w", "x", "y", "z"]})");

    generator.generateAmbience (awkward);
    // The request is fetched by index next, so the test must stop here if none was sent.
    ASSERT_EQ (rig.requestCount(), 1u);
    const auto request = rig.service.receivedAt ("/v1/messages")[0];

    EXPECT_TRUE (request.hasLine ("x-api-key: " + delivered_key::plaintext.toStdString()));
    EXPECT_TRUE (request.hasLine ("anthropic-version: 2023-06-01"));
    EXPECT_TRUE (request.hasLine ("content-type: application/json"));
    // The fake keeps headers sorted by name, so their order is checked on the block sent.
    EXPECT_EQ (messageHeaders ("k1"), "x-api-key: k1\nanthropic-version: 2023-06-01\ncontent-type: application/json");

    const auto body = nlohmann::json::parse (request.body);   // strict: throws on a raw control character
    EXPECT_EQ (body["model"], "claude-haiku-4-5-20251001");
    EXPECT_EQ (body["max_tokens"], 1024);
    EXPECT_EQ (body["temperature"], 0);
    EXPECT_EQ (body["output_config"]["format"]["type"], "json_schema");
    EXPECT_EQ (body["output_config"]["format"]["schema"]["required"], nlohmann::json::array ({ "labels", "assets" }));
    EXPECT_EQ (body["output_config"]["format"]["schema"]["additionalProperties"], false);
    ASSERT_EQ (body["messages"].size(), 1u);
    EXPECT_EQ (body["messages"][0]["role"], "user");

    const auto content = juce::String::fromUTF8 (body["messages"][0]["content"].get<std::string>().c_str());
    // The comparison ends before {{assets}}, because that part of the description is replaced by
    // the asset list and does not arrive as typed.
    EXPECT_TRUE (content.contains (juce::String::fromUTF8 ("say \"hi\" \\ back\r\nnext\tcol \x01 and \x1f "))) << content;
    EXPECT_TRUE (content.contains ("ambience urban, city traffic"));
}

// Calls the formatter without a generator, so the full content can be compared, not only parts of
// it.
TEST (LanguageModelRequest, EveryControlCharacterOfADescriptionStaysInsideTheString)
{
    AmbienceRequest request;
    request.prompt = "Scene: {{soundscape}}\nAssets:\n{{assets}}\n{{examples}}";
    request.soundscape = awkward;
    request.assets = { "first", "second" };
    request.examples = { R"({"soundscape": "x"})" };
    request.model = "model-a";
    request.outputSchema = TextToAssets::outputSchema();

    const auto body = nlohmann::json::parse (PromptFormatter::formatAmbienceRequest (request).toStdString());
    // The result shows the order of filling. The description goes in first and brings its own
    // {{assets}}; the asset list "first\nsecond" then fills both places, once after \x1f and once
    // under "Assets:". Filling the assets before the description would leave the first one
    // standing.
    const auto content = body["messages"][0]["content"].get<std::string>();

    // "{{assets}}" of the description is filled too, as the prompt's own.
    EXPECT_EQ (content, std::string ("Scene: say \"hi\" \\ back\r\nnext\tcol \x01 and \x1f first\nsecond\nAssets:\nfirst\nsecond\n"
                                     "<example>\n{\"soundscape\": \"x\"}\n</example>"));
}

// No output schema is set here, which must leave output_config out entirely.
TEST (LanguageModelRequest, PlainTemplateWithoutASchemaAndNumbersUnquoted)
{
    AmbienceRequest request;
    request.prompt = "  {{soundscape}}  \n";
    request.soundscape = " rain ";
    request.model = "m";
    request.maxTokens = 1024;
    request.temperature = 0.0f;
    const auto text = PromptFormatter::formatAmbienceRequest (request);
    EXPECT_FALSE (text.contains ("output_config"));
    // The comma directly after the number is part of the search, so a quoted "1024" or a
    // temperature written as 0.0 would not match.
    EXPECT_TRUE (text.contains ("\"max_tokens\": 1024,"));
    EXPECT_TRUE (text.contains ("\"temperature\": 0,"));
    // The template gives "   rain   " and a line end once it is filled; the result is trimmed as a
    // whole, so spaces from the template and from the description both go.
    EXPECT_EQ (nlohmann::json::parse (text.toStdString())["messages"][0]["content"], "rain");

    // The float nearest to 0.7 is about 0.69999999, and printing it in full would put that in the
    // request. Six significant digits give back 0.7, and turn a third into 0.333333.
    EXPECT_EQ (PromptFormatter::formatTemperature (0.7f), "0.7");
    EXPECT_EQ (PromptFormatter::formatTemperature (1.0f / 3.0f), "0.333333");
}

// Blocks are joined by a line end with none after the last, and an empty list gives an empty
// string and no empty example tag.
TEST (LanguageModelRequest, ExampleBlocks)
{
    EXPECT_EQ (PromptFormatter::formatExamples ({}), "");
    EXPECT_EQ (PromptFormatter::formatExamples ({ "one" }), "<example>\none\n</example>");
    EXPECT_EQ (PromptFormatter::formatExamples ({ "one", "two" }), "<example>\none\n</example>\n<example>\ntwo\n</example>");
}

TEST (LanguageModelRequest, ImageBodyHoldsTheImageFirstAndTheUserPromptSecond)
{
    ImageCaptioner captioner;
    captioner.systemPrompt = "System \"prompt\"\n";
    captioner.userPrompt = "User\tprompt";
    const auto body = nlohmann::json::parse (captioner.buildRequestBody ("QUJD", "image/png").toStdString());

    // The line end after the system prompt is trimmed, while the quotes inside survive the trip
    // through JSON.
    EXPECT_EQ (body["system"], "System \"prompt\"");
    EXPECT_EQ (body["output_config"]["format"]["schema"]["required"], nlohmann::json::array ({ "caption" }));
    const auto& content = body["messages"][0]["content"];
    ASSERT_EQ (content.size(), 2u);
    EXPECT_EQ (content[0]["type"], "image");
    EXPECT_EQ (content[0]["source"]["type"], "base64");
    EXPECT_EQ (content[0]["source"]["media_type"], "image/png");
    EXPECT_EQ (content[0]["source"]["data"], "QUJD");
    EXPECT_EQ (content[1]["text"], "User\tprompt");
}

namespace
{
    // The bytes are a std::string because the UTF-16 rows contain zero bytes, which would end a
    // plain C string.
    struct DecodingCase
    {
        const char* name;
        std::string bytes;
        juce::String text;
    };

    std::vector<DecodingCase> decodingCases()
    {
        // Literals are split after a byte order mark because "\xbf" followed by "caf" would be
        // read as one long hex escape. Rows with zero bytes give their length: FF FE, A 0, B 0, C
        // makes 7, and the lone C, half a unit, is dropped. The surrogate pair D83D DE00 joins
        // into U+1F600, F0 9F 98 80 in UTF-8. Bytes 93 94 are not valid UTF-8 and are read as
        // Windows-1252 curly quotes; 81 has no character there and becomes character 7.
        return {
            { "OneByte", "A", "A" },
            { "Utf8", "caf\xc3\xa9", juce::String::fromUTF8 ("caf\xc3\xa9") },
            { "Utf8WithByteOrderMark", "\xef\xbb\xbf" "caf\xc3\xa9", juce::String::fromUTF8 ("caf\xc3\xa9") },
            { "Utf16LittleEndianOddCount", std::string ("\xff\xfe" "A\0B\0C", 7), "AB" },
            { "Utf16BigEndian", std::string ("\xfe\xff\0A\0B", 6), "AB" },
            { "Utf16Surrogates", std::string ("\xff\xfe\x3d\xd8\x00\xde", 6), juce::String::fromUTF8 ("\xf0\x9f\x98\x80") },
            { "Windows1252Quotes", "\x93\x94", juce::String::fromUTF8 ("\xe2\x80\x9c\xe2\x80\x9d") },
            { "Windows1252Undefined", "a\x81", juce::String ("a") + juce::String::charToString (7) },
        };
    }

    class ResourceDecoding : public ::testing::TestWithParam<DecodingCase> {};
}

TEST_P (ResourceDecoding, DecodesAsTheResourceTable)
{
    const auto& c = GetParam();
    FakeResources resources;
    resources.byName["Prompt_txt"] = c.bytes;
    EXPECT_EQ (PromptFormatter::loadResource ("Prompt_txt", resources), c.text);
}

INSTANTIATE_TEST_SUITE_P (LanguageModelRequest, ResourceDecoding, ::testing::ValuesIn (decodingCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LanguageModelRequest, MissingOrEmptyResourceThrows)
{
    FakeResources resources;
    // A resource that exists without bytes must end like one that is absent: the same exception
    // type and the same text for both names.
    resources.byName["Empty_txt"] = "";
    for (const char* name : { "Missing_txt", "Empty_txt" })
    {
        try
        {
            PromptFormatter::loadResource (name, resources);
            FAIL() << name;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "PromptFormatter: BinaryData resource not found or empty");
        }
    }
}

TEST (LanguageModelRequest, BuiltInPromptHasItsPlaceholdersAndTagLines)
{
    const auto prompt = PromptFormatter::loadResource (TextToAssets::promptResourceName);
    // The count and the check for a last line end belong together, since a trailing line end would
    // alter the text without a visible sign.
    const auto lines = juce::StringArray::fromLines (prompt);
    EXPECT_EQ (lines.size(), 26);
    EXPECT_FALSE (prompt.endsWith ("\n"));
    EXPECT_TRUE (prompt.contains ("\r\n"));
    // The tag lines are compared with their CRLF ends, so saving the prompt with plain line feeds
    // breaks this test even though the words are unchanged.
    for (const auto* block : { "<available_assets>\r\n{{assets}}\r\n</available_assets>",
                               "<soundscape_description>\r\n{{soundscape}}\r\n</soundscape_description>",
                               "<examples>\r\n{{examples}}\r\n</examples>" })
        EXPECT_TRUE (prompt.contains (block)) << block;

    EXPECT_TRUE (PromptFormatter::loadResource (ImageCaptioner::userPromptResourceName).contains ("UNSUITABLE_IMAGE"));
    EXPECT_TRUE (PromptFormatter::loadResource (ImageCaptioner::systemPromptResourceName).contains ("biophony"));
}
