/*
 * Checks what SFXService answers through its callbacks for listings and previews, and how it
 * condenses audio into peaks. A request test typically routes canned replies on the fake web
 * service, calls getAssets or prepareAudio, waits, and compares the reply as compact JSON text, so
 * wording and key order count too. Further tests cover previews overtaken by later ones, a service
 * that can't be reached and a shut-down with work still queued and running. The callbacks write to
 * locals by reference, so those locals must outlive the last callback.
 */
#include "SFXServiceFixture.h"

using namespace vardel::test;

namespace
{
class SFXServiceRequests : public SFXServiceFixture {};

class SFXServiceUnreachable : public SFXServiceFixture
{
protected:
    SFXServiceUnreachable() : SFXServiceFixture (serviceFor (0)) {}
};

// The dash is U+2014, as the JSON text writes it.
const char* const authRequired = R"({"ok": false, "error": {"code": "AUTH_REQUIRED", "message": "Not signed in \u2014 couldn't authenticate with the SFX API"}})";

// Takes the reply by value and hands it back, so a case in the table can add a header inline. A
// header is appended, not replaced.
FakeWebService::Reply withHeader (FakeWebService::Reply reply, std::string name, std::string value)
{
    reply.headers.emplace_back (std::move (name), std::move (value));
    return reply;
}
}

TEST_F (SFXServiceRequests, ThreePreviewsAskedAtOnceLeaveOnlyTheLastOne)
{
    for (int id = 1; id <= 3; ++id)
    {
        // The length grows with the id: 2205, 4410 and 6615 samples at 22050 Hz, or 0.1, 0.2 and
        // 0.3 s. The duration checked below thus tells which preview came back.
        auto reply = masterReply (wavBody (22050, 1, 2205 * id));
        // Keeps the first preview unanswered while the other two are asked for.
        reply.delayMs = 200;
        web.service.route ("GET", previewPath (id), reply);
    }

    // Filled without a lock, which holds only as long as the callbacks run on the test's own
    // thread.
    std::map<int, juce::String> replies;
    std::map<int, bool> withClip;
    for (int id = 1; id <= 3; ++id)
        service->prepareAudio (id, [&, id] (const juce::var& reply, std::shared_ptr<SFXService::Clip> clip)
        {
            replies[id] = compact (reply);
            withClip[id] = clip != nullptr;
        });

    // Overtaken previews are answered as well, so three replies are due, not one.
    ASSERT_TRUE (waitFor ([&] { return replies.size() == 3; }));

    const juce::String superseded = R"({"ok": false, "error": {"code": "PREVIEW_SUPERSEDED", "message": "A later preview replaced this one"}})";
    EXPECT_EQ (replies[1], superseded);
    EXPECT_EQ (replies[2], superseded);
    EXPECT_FALSE (withClip[1] || withClip[2]);

    const auto last = juce::JSON::parse (replies[3]);
    EXPECT_TRUE ((bool) last["ok"]) << replies[3];
    EXPECT_DOUBLE_EQ ((double) last["data"]["duration"], 0.3);
    ASSERT_EQ (last["data"]["peaks"].size(), 1) << "a mono clip has one array";
    // 6615 samples are more than 2048, so the array is at its full length.
    EXPECT_EQ (last["data"]["peaks"][0].size(), 2048);
    EXPECT_TRUE (withClip[3]);

    EXPECT_EQ (web.service.receivedAt (previewPath (3)).size(), 1u);
    EXPECT_EQ (web.service.receivedAt (previewPath (2)).size(), 0u) << "a job overtaken before it starts asks for nothing";
    // Timing decides whether the first job has sent its request when the second call comes, so
    // none and one are both right.
    EXPECT_LE (web.service.receivedAt (previewPath (1)).size(), 1u);
}

TEST (SFXServicePeaks, PeaksCoverEqualSpansAndAreNotClamped)
{
    // The number of values is the smaller of length and 2048: 1000 samples give 1000 values, 2049
    // give 2048. Zero samples still give one array per channel, each empty.
    struct Case { int channels, length, values; };
    const Case cases[] = { { 1, 1000, 1000 }, { 2, 1000000, 2048 }, { 1, 2048, 2048 }, { 1, 2049, 2048 }, { 2, 0, 0 }, { 1, 1, 1 } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> audio (c.channels, c.length);
        // A new AudioBuffer holds undefined samples until it is cleared.
        audio.clear();
        const auto peaks = SFXService::computePeaks (audio);
        ASSERT_EQ (peaks.size(), c.channels) << c.length;
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (peaks[ch].size(), c.values) << c.length;
    }

    // 1,000,000 samples in 2048 values: the first covers 0..487, the second starts at 488.
    juce::AudioBuffer<float> audio (2, 1000000);
    audio.clear();
    // A peak is the absolute value times 1000, rounded, so -0.25 reads 250. Samples 487 and 488
    // lie on both sides of the first border (1,000,000 / 2048 = 488.28); a span one sample too
    // long would put 500 in the first value.
    audio.setSample (0, 487, -0.25f);
    audio.setSample (0, 488, 0.5f);
    // The very last sample must land in value 2047, so no remainder is cut off the end.
    audio.setSample (1, 999999, 1.5f);
    audio.setSample (1, 0, 0.0004f);
    const auto peaks = SFXService::computePeaks (audio);
    EXPECT_EQ ((int) peaks[0][0], 250);
    EXPECT_EQ ((int) peaks[0][1], 500);
    EXPECT_EQ ((int) peaks[1][2047], 1500) << "beyond full scale is kept";
    EXPECT_EQ ((int) peaks[1][0], 0) << "0.4 rounds to 0";
}

TEST_F (SFXServiceRequests, RefusalsAndFailuresAnswerWithTheirCodesAndTexts)
{
    const std::string undecodable = "RIFF....WAVEjunkjunkjunk";
    // One request and the exact text it must produce; preview picks prepareAudio, otherwise
    // getAssets is called.
    struct Case
    {
        const char* name;
        bool preview;
        FakeWebService::Reply reply;
        juce::String expected;
    };

    const Case cases[] = {
        { "401 after its one refresh", false, FakeWebService::Reply::json (401, "{}"), authRequired },
        { "429 with a wait", false, withHeader (FakeWebService::Reply::json (429, "{}"), "Retry-After", "30"),
          R"({"ok": false, "error": {"code": "RATE_LIMITED", "message": "Too many requests to the SFX library", "details": {"retryAfterSeconds": 30}}})" },
        { "429 without", false, FakeWebService::Reply::json (429, "{}"),
          R"({"ok": false, "error": {"code": "RATE_LIMITED", "message": "Too many requests to the SFX library", "details": {"retryAfterSeconds": 0}}})" },
        { "429 with a date", true, withHeader (FakeWebService::Reply::json (429, "{}"), "Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"),
          R"({"ok": false, "error": {"code": "RATE_LIMITED", "message": "Too many requests to the SFX library", "details": {"retryAfterSeconds": 0}}})" },
        { "500", false, FakeWebService::Reply::json (500, "{}"),
          R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "SFX library request failed: 500"}})" },
        { "a listing that is not JSON", false, FakeWebService::Reply::json (200, "<html>maintenance</html>"),
          R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "Failed to parse the SFX library response"}})" },
        { "a listing of null", false, FakeWebService::Reply::json (200, "null"),
          R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "Failed to parse the SFX library response"}})" },
        { "a listing", false, FakeWebService::Reply::json (200, R"({"results": [{"id": 4, "name": "Rain"}], "next": null})"),
          R"({"ok": true, "data": {"results": [{"id": 4, "name": "Rain"}], "next": null}})" },
        { "an empty preview", true, masterReply (""),
          R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "The SFX API returned no audio"}})" },
        { "an undecodable preview", true, masterReply (undecodable),
          R"({"ok": false, "error": {"code": "PREVIEW_DECODE_FAILED", "message": "The preview couldn't be decoded"}})" },
        { "a preview claiming 4 GiB", true, masterReply (claimingWavBody()),
          R"({"ok": false, "error": {"code": "PREVIEW_DECODE_FAILED", "message": "The preview couldn't be decoded"}})" },
        { "a refused preview", true, FakeWebService::Reply::json (404, R"({"detail": "gone"})"),
          R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "SFX library request failed: 404"}})" },
    };

    for (const auto& c : cases)
    {
        // Starts the request log afresh, so the refresh count at the end of the round belongs to
        // this case alone.
        web.service.clearReceived();
        juce::String reply = "no reply";
        bool clipCame = false;

        if (c.preview)
        {
            // Each preview case uses id 8 again with another reply, so this passes only if the new
            // route wins and no earlier result is reused.
            web.service.route ("GET", previewPath (8), c.reply);
            service->prepareAudio (8, [&] (const juce::var& r, std::shared_ptr<SFXService::Clip> clip) { reply = compact (r); clipCame = clip != nullptr; });
        }
        else
        {
            web.service.route ("GET", "/sfx/api/load-more/", c.reply);
            service->getAssets (1, {}, {}, {}, false, [&] (const juce::var& r) { reply = compact (r); });
        }

        ASSERT_TRUE (waitFor ([&] { return reply != "no reply"; })) << c.name;
        EXPECT_EQ (reply, c.expected) << c.name;
        EXPECT_FALSE (clipCame) << c.name;

        const auto refreshes = web.service.receivedAt ("/api/v1/token/refresh/").size();
        // A 401 leads to one token refresh and, when the answer is still 401, to AUTH_REQUIRED.
        // The other statuses must not trigger a refresh.
        EXPECT_EQ (refreshes, c.reply.status == 401 ? 1u : 0u) << c.name;
    }
}

TEST_F (SFXServiceUnreachable, NothingListeningIsANetworkError)
{
    juce::String listing, preview;
    service->getAssets (1, "rain", {}, {}, false, [&] (const juce::var& r) { listing = compact (r); });
    service->prepareAudio (3, [&] (const juce::var& r, std::shared_ptr<SFXService::Clip>) { preview = compact (r); });

    ASSERT_TRUE (waitFor ([&] { return listing.isNotEmpty() && preview.isNotEmpty(); }, 30000));
    const juce::String expected = R"({"ok": false, "error": {"code": "NETWORK_ERROR", "message": "Failed to connect to the SFX API"}})";
    EXPECT_EQ (listing, expected);
    EXPECT_EQ (preview, expected);
}

TEST_F (SFXServiceRequests, AShutDownDuringRequestsRunsAndPostsNoCallbackLater)
{
    auto slow = FakeWebService::Reply::json (200, R"({"results": []})");
    slow.delayMs = 1500;
    web.service.route ("GET", "/sfx/api/load-more/", slow);
    web.service.route ("GET", previewPath (5), masterReply (wavBody (22050, 1, 1000)));
    // 4 MiB in 64 KiB steps is 64 steps, about 6.4 s at 100 ms each, so the download is still
    // running when the service goes.
    web.service.route ("GET", streamPath (6), masterReply (std::string (4 << 20, 'm'), 100));

    int callbacks = 0;
    // Holds up the preview and the second listing behind it for 1.5 s, while the download runs
    // beside them; the request counts below rely on that.
    service->getAssets (1, {}, {}, {}, false, [&] (const juce::var&) { ++callbacks; });
    service->prepareAudio (5, [&] (const juce::var&, std::shared_ptr<SFXService::Clip>) { ++callbacks; });
    service->getAssets (2, {}, {}, {}, false, [&] (const juce::var&) { ++callbacks; });
    EXPECT_EQ (service->ensureMaster (6, "Long.wav", 0).status, SFXService::MasterStatus::Preparing);

    // The listing waits for its answer, the download is under way.
    ASSERT_TRUE (waitFor ([&] { return service->getMasterStatus (6, "Long.wav", 0).received > 0; }));
    EXPECT_EQ (callbacks, 0);
    // Destroys the service while one listing is waiting, two jobs are queued and a download is
    // running.
    service.reset();

    // Waits a full second so that a callback posted during the shut-down would get its chance to
    // run and be counted.
    waitFor ([] { return false; }, 1000);
    EXPECT_EQ (callbacks, 0) << "the listing that ended during the shut-down posted nothing";
    EXPECT_EQ (web.service.receivedAt ("/sfx/api/load-more/").size(), 1u) << "the queued listing never ran";
    EXPECT_TRUE (web.service.receivedAt (previewPath (5)).empty()) << "the queued preview never ran";
    EXPECT_TRUE (partFiles().isEmpty()) << "the stopped download left its part file";
    EXPECT_FALSE (masters.getChildFile ("6").getChildFile ("Long.wav").exists());
    EXPECT_EQ (analytics.count ("Downloaded Sound"), 0);
}
