/*
 * Tests the native calls for listing sounds, reading the access token and playing previews. A
 * preview is prepared from the fake web service or handed to the player directly, then played,
 * moved and paused through calls. The test renders audio blocks itself, since the player takes a
 * new clip or position when it renders. While a preview is reported, a timer sends state events to
 * the page, and these are collected in events. Tests of timing pump the message loop, as neither
 * replies nor timer events arrive without it.
 */
#include "EditorSoundsFixture.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
class SoundsNatives : public EditorSoundsFixture {};

const char* const okNull = R"({"ok": true, "data": null})";
}

TEST_F (SoundsNatives, MissingArgumentsAreAnsweredWithTheirTexts)
{
    struct Case { const char* name; juce::Array<juce::var> arguments; const char* message; };
    const Case cases[] = {
        { "prepareSFXAudio", {}, "prepareSFXAudio requires an asset id" },
        { "sfxPreviewPlay", {}, "sfxPreviewPlay needs the asset prepareSFXAudio loaded" },
        { "sfxPreviewPlay", { 5, 0.0 }, "sfxPreviewPlay needs the asset prepareSFXAudio loaded" },
        { "sfxPreviewPlay", { -1 }, "sfxPreviewPlay needs the asset prepareSFXAudio loaded" },
        { "startSFXDrag", {}, "startSFXDrag requires an asset id and a filename" },
        { "startSFXDrag", { 5 }, "startSFXDrag requires an asset id and a filename" },
        { "getSFXMasterStatus", { 5 }, "getSFXMasterStatus requires an asset id and a filename" },
        { "prefetchSFXMaster", {}, "prefetchSFXMaster requires an asset id and a filename" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (call (c.name, c.arguments), missing (c.message)) << c.name << " " << c.arguments.size();

    // A refused play must not start the state timer.
    EXPECT_FALSE (sounds->isReportingState());
    EXPECT_TRUE (web.service.received().empty()) << "nothing was asked for";
}

TEST_F (SoundsNatives, ListingArgumentsAreCheckedBeforeTheyAreSent)
{
    web.service.route ("GET", "/sfx/api/load-more/", FakeWebService::Reply::json (200, R"({"results": []})"));
    const juce::Array<juce::var> three { "rain", "wind", 7 };

    struct Case
    {
        const char* name;
        juce::Array<juce::var> arguments;
        std::string page, search, ids, groups, onlyNew;
    };
    // Groups split the list of ids into runs, so their sizes must be whole numbers above 0 that
    // add up to the number of ids. With three ids, 1 and 2 pass; 0 and 3 fail for the 0, 2 and 2
    // make 4, and a lone 4 is too many. Bad groups are dropped while the ids are still sent. The
    // flag counts only as a real boolean, not as "true" or 1.
    const Case cases[] = {
        { "nothing", {}, "1", "", "", "", "" },
        { "groups that add up", { 2, "storm", three, juce::Array<juce::var> { 1, 2 }, true }, "2", "storm", "rain,wind,7", "1,2", "1" },
        { "a group of 0", { 1, "", three, juce::Array<juce::var> { 0, 3 } }, "1", "", "rain,wind,7", "", "" },
        { "groups over the count", { 1, "", three, juce::Array<juce::var> { 2, 2 } }, "1", "", "rain,wind,7", "", "" },
        { "a group as text", { 1, "", juce::Array<juce::var> { "rain" }, juce::Array<juce::var> { "1" } }, "1", "", "rain", "", "" },
        { "a group too large", { 1, "", three, juce::Array<juce::var> { 4 } }, "1", "", "rain,wind,7", "", "" },
        { "the flag as text", { 3, "x", juce::var(), juce::var(), "true" }, "3", "x", "", "", "" },
        { "the flag as a number", { 3, "x", juce::var(), juce::var(), 1 }, "3", "x", "", "", "" },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so that the single request found below is the one this case made.
        web.service.clearReceived();
        EXPECT_EQ (callAndWait ("getSFXAssets", c.arguments), R"({"ok": true, "data": {"results": []}})") << c.name;

        const auto requests = web.service.receivedAt ("/sfx/api/load-more/");
        ASSERT_EQ (requests.size(), 1u) << c.name;
        const auto& r = requests.front();
        EXPECT_EQ (r.queryParameter ("page"), c.page) << c.name;
        EXPECT_EQ (r.queryParameter ("search"), c.search) << c.name;
        EXPECT_EQ (r.queryParameter ("cat_ids"), c.ids) << c.name;
        EXPECT_EQ (r.queryParameter ("cat_id_groups"), c.groups) << c.name;
        EXPECT_EQ (r.queryParameter ("new"), c.onlyNew) << c.name;
    }
}

TEST_F (SoundsNatives, TheAccessTokenIsTheSignedInUsersOrEmpty)
{
    EXPECT_EQ (call ("getAccessToken"), R"({"ok": true, "data": "A"})");

    // A user without a token and no token function at all both give an empty string with ok, so
    // the page needs no error path for being signed out.
    web.user().setAccessToken ({});
    EXPECT_EQ (call ("getAccessToken"), R"({"ok": true, "data": ""})");

    sounds->getAccessToken = nullptr;
    EXPECT_EQ (call ("getAccessToken"), R"({"ok": true, "data": ""})") << "no user";
}

TEST_F (SoundsNatives, APreviewPlaysThroughThePlayerAndItsEndIsReportedWithinOneTimerPeriod)
{
    // 22050 samples at 22050 Hz last exactly one second, the duration expected below.
    web.service.route ("GET", previewPath (5), audioReply (toneWav (22050, 22050)));

    const auto prepared = json (callAndWait ("prepareSFXAudio", { 5 }));
    ASSERT_TRUE ((bool) prepared["ok"]) << compact (prepared);
    EXPECT_DOUBLE_EQ ((double) prepared["data"]["duration"], 1.0);
    EXPECT_EQ (prepared["data"]["peaks"][0].size(), 2048);
    // The clip waits in the player until a block is rendered, but its asset id is known already.
    // That lets the play call below accept asset 5 before any audio has run.
    EXPECT_TRUE (player.hasPendingClip());
    EXPECT_EQ (player.getPreparedAssetId(), 5);

    // The arguments are the asset, the start in seconds and the page's generation, which comes
    // back in the events so that the page can match them to its call.
    EXPECT_EQ (call ("sfxPreviewPlay", { 5, 0.25, 9 }), okNull);
    EXPECT_TRUE (sounds->isReportingState());
    EXPECT_EQ (sounds->getPageGeneration(), 9);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    player.renderNextBlock (block, 512);
    EXPECT_GT (block.getMagnitude (0, 0, 512), 0.0f) << "the clip plays";
    EXPECT_DOUBLE_EQ (player.getPosition(), (5512.0 + 256.0) / 22050.0) << "5512.5 clip samples in, halves to even, then 256 at rate 0.5";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.size() >= 1; }, 1000));
    EXPECT_TRUE (events[0].startsWith (R"(sfxPreviewState {"assetId": 5, "generation": 9, "interval": 0.05, "position": )")) << events[0];
    EXPECT_TRUE (events[0].endsWith (R"("playing": true})")) << events[0];

    // 30 seconds lies past the end of the one-second clip, so the position stops at 1.0. The new
    // position takes effect with the next rendered block, which also ends the preview.
    EXPECT_EQ (call ("sfxPreviewSeek", { 30.0, 10 }), okNull);
    block.clear();
    player.renderNextBlock (block, 512);
    // Cleared before messages are pumped again, so the next two events are those caused by the
    // end: a last state with playing false, then the ended event.
    events.clear();

    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.size() >= 2; }, EditorSounds::stateIntervalMs * 3));
    EXPECT_EQ (events[0], R"(sfxPreviewState {"assetId": 5, "generation": 10, "interval": 0.05, "position": 1.0, "playing": false})");
    EXPECT_EQ (events[1], R"(sfxPreviewEnded {"assetId": 5, "generation": 10})");

    // A fixed wait, long enough for further events to show up if the timer were still running.
    pumpMessagesUntil ([] { return false; }, 150);
    EXPECT_EQ (events.size(), 2) << "the timer stops with the preview";
    EXPECT_FALSE (sounds->isReportingState());
}

TEST_F (SoundsNatives, NoStateIsReportedBeforeThePageIsReady)
{
    pageReady = false;
    // Hands over a five-second clip without a download. No block is rendered in this test, so the
    // preview can't reach its end while the page is waited for.
    player.handOver (makeClip (4, 44100.0, 1, 44100 * 5, [] (int, int) { return 0.1f; }));
    EXPECT_EQ (call ("sfxPreviewPlay", { 4 }), okNull);

    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_TRUE (events.isEmpty());

    // No new call is made here: the timer has kept running and reports as soon as the page is
    // ready. Generation is 0 because the play call gave none.
    pageReady = true;
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.isEmpty(); }, 500));
    EXPECT_TRUE (events[0].startsWith ("sfxPreviewState {\"assetId\": 4, \"generation\": 0,")) << events[0];
}

TEST_F (SoundsNatives, APauseAndANewPreviewStopThePlayer)
{
    player.handOver (makeClip (4, 44100.0, 1, 44100, [] (int, int) { return 0.1f; }));
    EXPECT_EQ (call ("sfxPreviewPlay", { 4, 0.5 }), okNull);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (call ("sfxPreviewPause"), okNull);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.getReportedPosition(), 0.5) << "the seek of the play is still to be taken";

    EXPECT_EQ (call ("sfxPreviewPlay", { 4 }), okNull);
    web.service.route ("GET", previewPath (6), audioReply (toneWav (44100, 4410)));
    EXPECT_TRUE ((bool) json (callAndWait ("prepareSFXAudio", { 6 }))["ok"]);
    EXPECT_FALSE (player.isPlaying()) << "a new preview stops the old one";
    // Asset 6 has taken the place of asset 4, so the same call that worked above is now refused.
    EXPECT_EQ (call ("sfxPreviewPlay", { 4 }), missing ("sfxPreviewPlay needs the asset prepareSFXAudio loaded"));
}

TEST_F (SoundsNatives, RateAndGainAreClampedOnTheirWayToThePlayer)
{
    struct Case { const char* name; juce::var value; double rate; float gain; };
    // Rate is held between 0.25 and 4, gain between 0 and 1. NaN and text end at the rate set
    // before the call. Each row also lists the other value, which must stay as it was.
    const Case cases[] = {
        { "sfxPreviewSetRate", 10, 4.0, 0.75f },
        { "sfxPreviewSetRate", 0.1, 0.25, 0.75f },
        { "sfxPreviewSetRate", std::nan (""), 1.0, 0.75f },
        { "sfxPreviewSetRate", "2", 1.0, 0.75f },
        { "sfxPreviewSetGain", -1, 1.0, 0.0f },
        { "sfxPreviewSetGain", 3, 1.0, 1.0f },
        { "sfxPreviewSetGain", 0.5, 1.0, 0.5f },
    };

    for (const auto& c : cases)
    {
        player.setRate (1.0);
        // 0.75 is neither end of the gain range, so a gain that was clamped can't be mistaken for
        // one left alone.
        player.setGain (0.75);
        EXPECT_EQ (call (c.name, { c.value }), okNull) << c.name << " " << c.value.toString();
        EXPECT_DOUBLE_EQ (player.getRate(), c.rate) << c.name << " " << c.value.toString();
        EXPECT_FLOAT_EQ (player.getGain(), c.gain) << c.name << " " << c.value.toString();
    }

    // A missing value is answered like a valid one, not as a missing argument.
    EXPECT_EQ (call ("sfxPreviewSetRate"), okNull);
    EXPECT_EQ (call ("sfxPreviewSetGain"), okNull);
}

TEST_F (SoundsNatives, AClosedEditorGetsNoPreviewOrListingReply)
{
    auto slow = audioReply (toneWav (44100, 4410));
    // Both replies are held back for 300 ms, so that the editor is gone before they arrive.
    slow.delayMs = 300;
    web.service.route ("GET", previewPath (7), slow);
    auto listing = FakeWebService::Reply::json (200, "[]");
    listing.delayMs = 300;
    web.service.route ("GET", "/sfx/api/load-more/", listing);

    juce::StringArray replies;
    int dropped = 0;
    // The 7 is the asset id for the first call and the page for the second. The second function of
    // the completion runs when it is dropped without an answer, which makes the silent case
    // countable.
    for (const auto* name : { "prepareSFXAudio", "getSFXAssets" })
        functions.call (name, { 7 }, NativeCompletion ([&] (const juce::var& v) { replies.add (compact (v)); }, [&] { ++dropped; }));

    sounds.reset();
    // Waits until both completions are dropped, since they refer to local variables of this test.
    // The listing request still reaches the service; just its answer is discarded.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dropped == 2 && web.service.receivedAt ("/sfx/api/load-more/").size() == 1; }, 5000));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_TRUE (replies.isEmpty());
    EXPECT_FALSE (player.hasPendingClip()) << "the clip did not reach the player";
}
