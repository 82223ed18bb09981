/*
 * Checks the functions a page can call by name: their list and order, how handlers are bound to
 * them, and what the object's own handlers answer. A call takes a list of JUCE values and answers
 * through a NativeCompletion, whose value is compared as one-line JSON. Handlers also change
 * fields and run hooks on the PresetBrowserFunctions object, which the tests set and read
 * directly. The static helpers for placing the sounds tab and reading a pitch are tested without a
 * call.
 */
#include "bridge/PresetBrowserFunctions.h"

#include "constants/WebServiceAddresses.h"

#include <gtest/gtest.h>

using vardel::PresetBrowserFunctions;

namespace
{
// Undefined gets a word of its own, so an answer without a value can be told from a JSON null.
juce::String compact (const juce::var& value) { return value.isUndefined() ? juce::String ("undefined") : juce::JSON::toString (value, true); }

// Works only for handlers that answer before the call returns, since the completion writes to a
// local variable. One that hasn't answered by then shows as "no reply".
juce::String call (const PresetBrowserFunctions& functions, const juce::String& name, const juce::Array<juce::var>& arguments = {})
{
    juce::String reply = "no reply";
    functions.call (name, arguments, NativeCompletion ([&reply] (const juce::var& value) { reply = compact (value); }));
    return reply;
}
}

TEST (PresetBrowserRegistry, ListsTheSixtyFourNamesInOrderAndAddsAllButPageReady)
{
    const auto& names = vardel::getPresetBrowserFunctionNames();
    ASSERT_EQ (names.size(), 64);
    // Samples from across the list pin the order: a name inserted or removed shifts the ones after
    // it.
    EXPECT_EQ (names[0], "generateAmbience");
    EXPECT_EQ (names[8], "openLibrarySettings");
    EXPECT_EQ (names[16], "getAPIBaseURL");
    EXPECT_EQ (names[28], "setSoundsAvailable");
    EXPECT_EQ (names[31], "getPresets");
    EXPECT_EQ (names[43], "searchPresets");
    EXPECT_EQ (names[49], "setBrowserTab");
    EXPECT_EQ (names[61], "logSoundControlUsed");
    EXPECT_EQ (names[62], "takeDroppedImageForPreset");
    EXPECT_EQ (names[63], "pageReady");

    juce::StringArray unique (names);
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 64);

    PresetBrowserFunctions functions;
    auto added = functions.addTo (PageViewOptions()).getNativeFunctions().getNames();
    juce::StringArray expected (names);
    // StringArray compares element by element, so the added functions must also keep the order of
    // the list.
    expected.removeString ("pageReady");
    EXPECT_EQ (added, expected);
}

TEST (PresetBrowserRegistry, AnUnboundSlotAnswersAndABoundOneIsCalledThroughOptionsBuiltBefore)
{
    PresetBrowserFunctions functions;
    const auto options = functions.addTo (PageViewOptions());
    // Fetched before bind and used again after it, so the handler in the options must find its
    // slot at call time. A copy of the slot taken by addTo would go on answering with the error.
    const auto* handler = options.getNativeFunctions().find ("getSFXAssets");
    ASSERT_NE (handler, nullptr);

    juce::String reply;
    (*handler) ({}, NativeCompletion ([&reply] (const juce::var& v) { reply = compact (v); }));
    EXPECT_EQ (reply, R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "getSFXAssets isn't available yet"}})");

    EXPECT_TRUE (functions.bind ("getSFXAssets", [] (const juce::Array<juce::var>& a, NativeCompletion c) { c (a.size()); }));
    (*handler) ({ 1, 2 }, NativeCompletion ([&reply] (const juce::var& v) { reply = compact (v); }));
    EXPECT_EQ (reply, "2");

    EXPECT_FALSE (functions.bind ("pageReady", {})) << "the pages' own";
    EXPECT_FALSE (functions.bind ("notANative", {}));
}

TEST (PresetBrowserRegistry, SoundsTabBoundsBecomeFractions)
{
    struct Case { juce::Array<juce::var> arguments; std::array<float, 4> fractions; };
    // The arguments are top, height, page height, left, width and page width; the fractions are
    // left, top, width and height. In the second case 20 / 400 = 0.05, 100 / 500 = 0.2, 200 / 400
    // = 0.5 and 50 / 500 = 0.1. A page width of 0 gives the full width, a page height of 0 clears
    // all four, and text counts as 0.
    const Case cases[] = {
        { { 100, 50, 500, 0, 0, 0 }, { 0.0f, 0.2f, 1.0f, 0.1f } },
        { { 100, 50, 500, 20, 200, 400 }, { 0.05f, 0.2f, 0.5f, 0.1f } },
        { { 100, 50, 0, 20, 200, 400 }, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { { "x", 50, 500 }, { 0.0f, 0.0f, 1.0f, 0.1f } },
    };

    for (const auto& c : cases)
    {
        PresetBrowserFunctions functions;
        int changes = 0;
        functions.soundsTabFractionsChanged = [&] { ++changes; };
        EXPECT_EQ (call (functions, "setSoundsTabBounds", c.arguments), R"({"ok": true, "data": null})");
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (functions.soundsTabFractions[i], c.fractions[i]) << juce::JSON::toString (c.arguments, true) << " " << i;
        // The hook runs once per call, even when the fractions come out as zeros.
        EXPECT_EQ (changes, 1);
    }

    const juce::Rectangle<int> browser (10, 20, 400, 500);
    // Left is 10 + 0.05 * 400 = 30 and top is 20 + 0.2 * 500 = 120; the size is 0.5 * 400 by 0.1 *
    // 500.
    EXPECT_EQ (PresetBrowserFunctions::placeSoundsTabTarget ({ 0.05f, 0.2f, 0.5f, 0.1f }, browser, true), juce::Rectangle<int> (30, 120, 200, 50));
    EXPECT_TRUE (PresetBrowserFunctions::placeSoundsTabTarget ({ 0.05f, 0.2f, 0.5f, 0.1f }, browser, false).isEmpty());
    EXPECT_TRUE (PresetBrowserFunctions::placeSoundsTabTarget ({}, browser, true).isEmpty()) << "a page height of 0 hides it";
    // Unclipped this would be 400 by 250 at (210, 470); the view ends at 410 and 520, which leaves
    // 200 by 50.
    EXPECT_EQ (PresetBrowserFunctions::placeSoundsTabTarget ({ 0.5f, 0.9f, 1.0f, 0.5f }, browser, true), juce::Rectangle<int> (210, 470, 200, 50))
        << "clipped to the view";
}

TEST (PresetBrowserRegistry, TheOwnNativesReadDefaultsAndAnswer)
{
    PresetBrowserFunctions functions;
    bool blocked = true;
    int toggles = 0, settingsOpened = 0;
    functions.isEditorBlocked = [&] { return blocked; };
    functions.toggleView = [&] { ++toggles; return true; };
    functions.openLibrarySettings = [&] { ++settingsOpened; };

    EXPECT_TRUE (functions.walkthroughIncludesSounds()) << "not known yet";
    // A missing argument reads as false but still settles the question, so the walkthrough's
    // answer turns from true to false.
    EXPECT_EQ (call (functions, "setSoundsAvailable"), R"({"ok": true, "data": null})");
    EXPECT_FALSE (functions.soundsAvailable);
    EXPECT_TRUE (functions.soundsAvailabilityKnown) << "known, though absent";
    EXPECT_FALSE (functions.walkthroughIncludesSounds());
    call (functions, "setSoundsAvailable", { true });
    EXPECT_TRUE (functions.soundsAvailable);
    EXPECT_TRUE (functions.walkthroughIncludesSounds());

    // Being blocked is no error to the page: the reply is still ok, with false as its data.
    EXPECT_EQ (call (functions, "toggleViewShortcut"), R"({"ok": true, "data": false})");
    EXPECT_EQ (toggles, 0) << "nothing runs while blocked";
    blocked = false;
    EXPECT_EQ (call (functions, "toggleViewShortcut"), R"({"ok": true, "data": true})");
    EXPECT_EQ (toggles, 1);

    const auto base = R"({"ok": true, "data": ")" + vardel::constants::webServiceAddresses().webServiceBaseUrl + "\"}";
    EXPECT_EQ (call (functions, "getAPIBaseURL"), base);
    EXPECT_EQ (call (functions, "getAPIBaseURL"), base);
    // Looks for a slash just before the closing quote: the base address must not end in one.
    EXPECT_FALSE (base.contains ("/\"}"));

    EXPECT_EQ (call (functions, "openLibrarySettings"), "undefined");
    EXPECT_EQ (settingsOpened, 1);
}

TEST (PresetBrowserRegistry, PitchArgumentsAreWholeSemitonesWithinTwoOctaves)
{
    struct Case { juce::Array<juce::var> arguments; int pitch; };
    // The third argument is held to -24..24 and loses its fraction, so 7.8 gives 7 and not 8.
    // Missing or unreadable values give 0.
    for (const auto& c : { Case { { "id", "f.wav", 30 }, 24 }, Case { { "id", "f.wav", -30 }, -24 }, Case { { "id", "f.wav" }, 0 },
                           Case { { "id", "f.wav", 7.8 }, 7 }, Case { { "id", "f.wav", "x" }, 0 } })
        EXPECT_EQ (PresetBrowserFunctions::readPitchSemitones (c.arguments), c.pitch) << juce::JSON::toString (c.arguments, true);
}
