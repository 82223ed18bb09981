/*
 * Checks the conversion between PTSL messages and their bytes or JSON, without any network.
 * Requests are compared byte for byte, while responses are decoded from handmade buffers that
 * include unknown fields, cut-off data and repeated headers. The remaining tests cover reading the
 * first error out of an error text and writing a body as one line of JSON.
 */
#include "recorder/hostsend/PtslMessages.h"

#include <gtest/gtest.h>

using namespace vardel;

namespace
{
    // Takes ints because values above 0x7F in a braced list of char would be a narrowing error
    // where char is signed. The cast then keeps the low eight bits.
    std::string bytes (std::initializer_list<int> values)
    {
        std::string s;
        for (auto v : values)
            s.push_back ((char) v);
        return s;
    }

    const std::string header3 = bytes ({ 0x10, 0x03, 0x18, 0xE9, 0x0F, 0x28, 0x06 });
}

TEST (PtslMessages, RequestsCarryOnlyTheFieldsThatHaveValues)
{
    struct Case { const char* name; int command; const char* session; const char* body; std::string expected; };
    // The byte after the first 0x0A is the header's length and must change with it: 7 for header3,
    // 5 without the two bytes of the command, and 11 (0x0B) with the four bytes of the session
    // "ab".
    const Case cases[] {
        { "command 3, no session, no body", 3, "", "", bytes ({ 0x0A, 0x07 }) + header3 },
        { "command 0 leaves out field 2", 0, "", "", bytes ({ 0x0A, 0x05, 0x18, 0xE9, 0x0F, 0x28, 0x06 }) },
        { "session id as field 4", 3, "ab", "", bytes ({ 0x0A, 0x0B, 0x10, 0x03, 0x18, 0xE9, 0x0F, 0x22, 0x02, 'a', 'b', 0x28, 0x06 }) },
        { "body as field 2", 3, "", "{}", bytes ({ 0x0A, 0x07 }) + header3 + bytes ({ 0x12, 0x02, '{', '}' }) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (encodePtslRequest (c.command, c.session, c.body), c.expected) << c.name;
}

TEST (PtslMessages, ResponsesDecodeByTheWireFormatsRules)
{
    // Header: task id "t", command 3, status 3.
    const auto header = bytes ({ 0x0A, 0x01, 't', 0x10, 0x03, 0x18, 0x03 });
    // The length is computed here, so the header can be edited freely as long as it stays below
    // 128 bytes, the limit of a one-byte length.
    const auto headerField = bytes ({ 0x0A, (int) header.size() }) + header;

    struct Case { const char* name; std::string input; bool valid; int status; const char* body; };
    // Unknown fields are skipped if their size can be told, while a length or number running past
    // the end makes the whole message invalid. Bad UTF-8 is milder: the byte is replaced by U+FFFD
    // and the message stays valid.
    const Case cases[] {
        { "empty buffer", "", true, 0, "" },
        { "header and body", headerField + bytes ({ 0x12, 0x02, '{', '}' }), true, 3, "{}" },
        { "field 1 as a varint is skipped", bytes ({ 0x08, 0x05 }), true, 0, "" },
        { "field 9 of wire type 5 is skipped", bytes ({ 0x4D, 1, 2, 3, 4 }) + headerField, true, 3, "" },
        { "field 9 of wire type 3 is malformed", bytes ({ 0x4B }) + headerField, false, 0, "" },
        { "a length beyond the end", bytes ({ 0x12, 0x05, '{' }), false, 0, "" },
        { "a truncated varint", bytes ({ 0x10 }), false, 0, "" },
        { "a skip beyond the end", bytes ({ 0x4D, 1, 2 }), false, 0, "" },
        { "invalid UTF-8 in the body", bytes ({ 0x12, 0x02, 0xFF, '1' }), true, 0, "\xef\xbf\xbd" "1" },
    };

    for (const auto& c : cases)
    {
        const auto decoded = decodePtslResponse (c.input.data(), c.input.size());
        EXPECT_EQ (decoded.valid, c.valid) << c.name;

        // The status and body in the invalid rows are only fillers, because nothing is promised
        // about them.
        if (c.valid)
        {
            EXPECT_EQ (decoded.taskStatus, c.status) << c.name;
            // The expected text can hold bytes outside ASCII, so it must be marked as UTF-8 before
            // it becomes a juce::String.
            EXPECT_EQ (decoded.bodyJson, juce::String (juce::CharPointer_UTF8 (c.body))) << c.name;
        }
    }
}

TEST (PtslMessages, RepeatedHeadersMergeAndLaterValuesWin)
{
    // The status arrives in the second header and the body comes twice, "1" and then "2". Headers
    // are merged field by field, whereas the later body replaces the earlier one.
    const auto input = bytes ({ 0x0A, 0x03, 0x0A, 0x01, 'a', 0x0A, 0x02, 0x18, 0x04, 0x12, 0x01, '1', 0x12, 0x01, '2' });
    const auto decoded = decodePtslResponse (input.data(), input.size());

    ASSERT_TRUE (decoded.valid);
    EXPECT_EQ (decoded.taskId, "a") << "the first header's task id survives the second header";
    EXPECT_EQ (decoded.taskStatus, 4);
    EXPECT_EQ (decoded.bodyJson, "2");
}

TEST (PtslMessages, ErrorTextsGiveTheFirstErrorOnly)
{
    const auto error = parsePtslError (R"({"errors":[{"command_error_type":"PT_UnknownError","command_error_message":"no"},{"command_error_type":"X"}]})");
    EXPECT_EQ (error.type, "PT_UnknownError");
    EXPECT_EQ (error.message, "no");

    // An empty list, a missing list, text that is not JSON and an error without fields all give
    // empty strings, so callers need no separate failure path.
    for (const auto* text : { R"({"errors":[]})", "{}", "not json", R"({"errors":[{}]})" })
    {
        const auto none = parsePtslError (text);
        EXPECT_TRUE (none.type.isEmpty() && none.message.isEmpty()) << text;
    }
}

TEST (PtslMessages, BodiesAreStandardSingleLineJson)
{
    // No delete is needed: DynamicObject is reference counted, and the var made from it below
    // takes ownership.
    auto* object = new juce::DynamicObject();
    object->setProperty ("bell", juce::String::charToString (7) + "\"\\\n");
    object->setProperty ("list", juce::Array<juce::var> { 1, true, "x" });
    object->setProperty ("none", juce::var());

    EXPECT_EQ (toJsonLine (juce::var (object)), R"({"bell":"\u0007\"\\\n","list":[1,true,"x"],"none":null})");
    // Parsing and writing must give back the same text, so the constant has to stay in the exact
    // form that toJsonLine produces.
    EXPECT_EQ (toJsonLine (juce::JSON::parse (ptslCommands::trackListBody)), ptslCommands::trackListBody);
    // A void value at the top gives an empty string, although a void property inside an object is
    // written as null.
    EXPECT_EQ (toJsonLine ({}), "");
}
