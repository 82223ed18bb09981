/*
 * Pins the exact text and behaviour of the pieces that carry an answer from native code to a page.
 * Replies are built as vars and turned into JSON by writeBridgeJson; whole strings are compared,
 * so property order and spacing count too. A NativeCompletion hands over a function's result once,
 * on the message thread, and the registry finds such functions by name. The tests run on the
 * message thread, where posted work waits until a test pumps messages.
 */
#include "bridge/BridgeJson.h"
#include "bridge/BridgeReply.h"
#include "bridge/NativeCompletion.h"
#include "bridge/NativeFunctionRegistry.h"
#include "constants/BridgeErrorCodes.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

namespace
{
/** Parses any JSON value (juce::JSON::parse takes only an object or array). */
juce::var parse (const std::string& json)
{
    juce::var wrapped;
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (("[" + json + "]").c_str()), wrapped).wasOk()) << json;
    EXPECT_EQ (wrapped.size(), 1) << json;
    return wrapped[0];
}

// Properties keep the order of the list, so a test can write its expected JSON in the same order.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    return juce::var (o);
}
}

TEST (BridgeReply, FormsHoldExactlyTheirProperties)
{
    const auto& codes = vardel::constants::bridgeErrorCodes();
    struct Case { juce::var reply; std::string json; };
    // A void and an undefined value both give a null, so data is present in either case. The
    // details property appears when a third argument is passed and is left out otherwise.
    const Case cases[] = {
        { makeBridgeOk ({}), R"({"ok": true, "data": null})" },
        { makeBridgeOk (juce::var::undefined()), R"({"ok": true, "data": null})" },
        { makeBridgeOk (juce::Array<juce::var> { 1, "a" }), R"({"ok": true, "data": [1, "a"]})" },
        { makeBridgeError (codes.MISSING_ARGUMENT, "Missing preset name"),
          R"({"ok": false, "error": {"code": "MISSING_ARGUMENT", "message": "Missing preset name"}})" },
        { makeBridgeError (codes.INTERNAL_ERROR, "x", object ({ { "status", 500 } })),
          R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "x", "details": {"status": 500}}})" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (writeBridgeJson (c.reply), c.json);
}

TEST (BridgeReply, ColoursKeepLeadingZerosAndDropAlpha)
{
    struct Case { juce::uint32 argb; const char* background; const char* accent; };
    // Blue, 0xff0000ff, must give #0000FF with its zeros. An alpha of zero turns the accent into
    // empty text but leaves the background's colour; at 0x80 both are written.
    const Case cases[] = {
        { 0xff0a0b0c, "#0A0B0C", "#0A0B0C" },
        { 0xff0000ff, "#0000FF", "#0000FF" },
        { 0xffff7a1a, "#FF7A1A", "#FF7A1A" },
        { 0x00ff7a1a, "#FF7A1A", "" },
        { 0x80123456, "#123456", "#123456" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (toPageColourText (juce::Colour (c.argb)), c.background);
        EXPECT_EQ (toPageAccentText (juce::Colour (c.argb)), c.accent);
    }
}

TEST (BridgeJson, WritesValidJsonWhereJuceWouldNot)
{
    // The length is passed because the first byte is zero, which would end a C string at once.
    juce::MemoryBlock bytes ("\x00\x01\xfe\xff", 4);
    juce::Array<juce::var> withUndefined { 1, juce::var::undefined(), juce::var() };

    struct Case { juce::var value; std::string json; };
    // An undefined value drops out of an object but becomes null in an array, where leaving it out
    // would move the later elements. NaN and infinity have no JSON form and become null. Bytes
    // come out as Base64 text, and 0.1 + 0.2, which is 0.30000000000000004 as a double, as 0.3.
    // The bell character needs an escape, while the apostrophe and UTF-8 letters stay as they are.
    const Case cases[] = {
        { juce::var(), "null" },
        { juce::var::undefined(), "null" },
        { object ({ { "a", 1 }, { "gone", juce::var::undefined() }, { "b", juce::var() } }), R"({"a": 1, "b": null})" },
        { withUndefined, "[1, null, null]" },
        { object ({ { "nested", object ({ { "x", juce::var::undefined() } }) } }), R"({"nested": {}})" },
        { juce::var (bytes), "\"AAH+/w==\"" },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), "null" },
        { juce::var (std::numeric_limits<double>::infinity()), "null" },
        { juce::var (0.1 + 0.2), "0.3" },
        { juce::var (2.5), "2.5" },
        { juce::var ((juce::int64) 1 << 40), "1099511627776" },
        { juce::var ("it's \\ \"q\"\n\a"), R"("it's \\ \"q\"\n\u0007")" },
        { juce::var (juce::String::fromUTF8 ("\xc3\xa9")), "\"\xc3\xa9\"" },
    };

    for (const auto& c : cases)
    {
        const auto json = writeBridgeJson (c.value);
        EXPECT_EQ (json, c.json);
        parse (json);
        // A line feed inside a string has to be written as an escape, so the JSON stays on one
        // line.
        EXPECT_EQ (json.find ('\n'), std::string::npos);
    }
}

TEST (NativeCompletion, DeliversOnceAndReportsADropOnlyWhenNeverCalled)
{
    int delivered = 0, dropped = 0;
    juce::var last;
    {
        NativeCompletion completion ([&] (const juce::var& v) { ++delivered; last = v; }, [&] { ++dropped; });
        // Copies share one state: the call through this copy completes the other as well, so
        // "second" is ignored.
        auto copy = completion;
        copy ("first");
        completion ("second");
        EXPECT_TRUE (completion.hasCompleted());
    }
    // No messages were pumped, so a call made on the message thread is delivered directly.
    EXPECT_EQ (delivered, 1);
    EXPECT_EQ (last, juce::var ("first"));
    EXPECT_EQ (dropped, 0);

    {
        NativeCompletion completion ([&] (const juce::var&) { ++delivered; }, [&] { ++dropped; });
        // Neither is called, so the drop is reported when the last of them goes: once, not once
        // per copy.
        auto copy = completion;
    }
    EXPECT_EQ (delivered, 1);
    EXPECT_EQ (dropped, 1);
}

TEST (NativeCompletion, ACallFromAnotherThreadIsDeliveredOnTheMessageThread)
{
    std::atomic<bool> onMessageThread { false };
    std::atomic<int> delivered { 0 };
    NativeCompletion completion ([&] (const juce::var&)
                                 {
                                     onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                     ++delivered;
                                 });

    // The thread works on its own copy. After the join the call is over, yet delivered is still 0,
    // because the delivery waits as a message until the pump runs it.
    std::thread worker ([completion] { completion (1); });
    worker.join();
    EXPECT_EQ (delivered.load(), 0);
    ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return delivered.load() == 1; }, 2000));
    EXPECT_TRUE (onMessageThread.load());
}

TEST (NativeFunctionRegistry, KeepsRegistrationOrderAndReplacesInPlace)
{
    NativeFunctionRegistry registry;
    juce::StringArray calls;
    // The lambda keeps a pointer to a string literal, which stays valid for as long as the program
    // runs.
    for (const auto* name : { "getCurrentPresetInfo", "pageReady", "echo" })
        registry.add (name, [&calls, name] (const juce::Array<juce::var>&, NativeCompletion) { calls.add (name); });
    // Adding a known name swaps the function but keeps its place: pageReady stays second of three.
    registry.add ("pageReady", [&calls] (const juce::Array<juce::var>&, NativeCompletion) { calls.add ("second pageReady"); });

    EXPECT_EQ (registry.getNames(), juce::StringArray ({ "getCurrentPresetInfo", "pageReady", "echo" }));
    ASSERT_NE (registry.find ("pageReady"), nullptr);
    (*registry.find ("pageReady")) ({}, {});
    EXPECT_EQ (calls, juce::StringArray ("second pageReady"));
    EXPECT_EQ (registry.find ("missing"), nullptr);
}
