/*
 * Follows a master from the first drag or prefetch to the stored file, using the native calls a
 * page makes and a fake web service. The first call starts a fetch and answers at once; the test
 * then pumps messages and polls until the status changes. Slowed replies keep a fetch under way
 * long enough to see its intermediate state. Received requests, files in the masters folder and
 * the service's own status serve as the evidence.
 */
#include "EditorSoundsFixture.h"

#include "platform/ExternalDrag.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
class SoundsMasters : public EditorSoundsFixture
{
protected:
    void serveMaster (int id, int seconds, int blockDelayMs)
    {
        // The length is in samples, so 4 seconds are 176400. The block delay stretches the
        // download, so that calls made right after the first one still meet it running.
        web.service.route ("GET", streamPath (id), audioReply (toneWav (44100, 44100 * seconds), blockDelayMs));
    }

    size_t requestsFor (int id) const { return web.service.receivedAt (streamPath (id)).size(); }
};
}

TEST_F (SoundsMasters, ADragBeforeTheMasterIsStoredPreparesItWithOneDownload)
{
    serveMaster (11, 4, 40);

    // Nothing has arrived and the length isn't known yet, hence 0 and -1. The repeats below
    // compare just the start of the reply, because these numbers may have moved by then.
    EXPECT_EQ (call ("startSFXDrag", { 11, "Rain Heavy.wav" }), R"({"ok": true, "data": {"status": "preparing", "received": 0, "total": -1}})");

    juce::String reply;
    for (int i = 0; i < 5; ++i)
    {
        reply = call ("startSFXDrag", { 11, "Rain Heavy.wav" });
        EXPECT_TRUE (reply.startsWith (R"({"ok": true, "data": {"status": "preparing")")) << reply;
    }

    ASSERT_TRUE (pumpMessagesUntil ([this] { return call ("getSFXMasterStatus", { 11, "Rain Heavy.wav" }).contains ("ready"); }, 20000));
    const auto file = masters.getChildFile ("11").getChildFile ("Rain Heavy.wav");
    EXPECT_EQ (call ("getSFXMasterStatus", { 11, "Rain Heavy.wav" }),
               R"({"ok": true, "data": {"status": "ready", "received": 0, "total": -1, "uri": ")" + platform::toFileUri (file.getFullPathName()) + "\"}}");
    EXPECT_TRUE (masters.getChildFile ("11").getChildFile ("Rain Heavy.wav.unclaimed").existsAsFile()) << "a status asks for no claim";

    // The same call that started the fetch now starts the drag, and it removes the .unclaimed
    // marker that the status call left in place.
    EXPECT_EQ (call ("startSFXDrag", { 11, "Rain Heavy.wav" }), R"({"ok": true, "data": {"status": "dragging"}})");
    EXPECT_FALSE (masters.getChildFile ("11").getChildFile ("Rain Heavy.wav.unclaimed").exists()) << "the dragged file is claimed";
    EXPECT_EQ (requestsFor (11), 1u);
}

TEST_F (SoundsMasters, ThePitchOfADragIsClampedToTwoOctaves)
{
    struct Case { juce::Array<juce::var> arguments; int pitch; };
    // Pitches are in semitones: 30 and -30 stop at 24 and -24, a missing one counts as 0, and 7.6
    // loses its fraction. Each case has its own asset id, so no case meets another's fetch.
    const Case cases[] = {
        { { 21, "Rain.wav", 30 }, 24 },
        { { 22, "Rain.wav", -30 }, -24 },
        { { 23, "Rain.wav" }, 0 },
        { { 24, "Rain.wav", 7.6 }, 7 },
    };

    for (const auto& c : cases)
    {
        const auto id = (int) c.arguments[0];
        serveMaster (id, 20, 200);
        EXPECT_TRUE (call ("startSFXDrag", c.arguments).contains ("preparing")) << id;

        // The fetch carries the pitch it renders afterwards; other pitches see nothing of it.
        EXPECT_EQ (service->getMasterStatus (id, "Rain.wav", c.pitch).status, SFXService::MasterStatus::Preparing) << id;
        // Asks for a neighbouring pitch, such as 23 for 24, or 1 for 0. It must be idle although
        // the same asset is being fetched.
        EXPECT_EQ (service->getMasterStatus (id, "Rain.wav", c.pitch == 0 ? 1 : c.pitch - 1).status, SFXService::MasterStatus::Idle) << id;
        // For the case without a pitch, arguments[2] is out of range and gives a void var, which
        // has to count as 0 too.
        EXPECT_TRUE (call ("getSFXMasterStatus", { id, "Rain.wav", c.arguments[2] }).contains ("preparing")) << id;
    }
    // The 20-second masters are served slowly, so their fetches are stopped here instead of waited
    // for.
    service->cancelPrefetches();
}

TEST_F (SoundsMasters, APrefetchAnswersReadyWithTheFileOnceStored)
{
    web.service.route ("GET", streamPath (12), audioReply (toneWav (44100, 4410)));

    EXPECT_EQ (call ("prefetchSFXMaster", { 12, "Hit, #1 50%.wav" }), R"({"ok": true, "data": {"status": "preparing"}})");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return call ("prefetchSFXMaster", { 12, "Hit, #1 50%.wav" }).contains ("ready"); }, 20000));

    const auto file = service->getMasterFileStore().existingFile (12, "Hit, #1 50%.wav");
    ASSERT_TRUE (file.existsAsFile());
    const auto reply = json (call ("prefetchSFXMaster", { 12, "Hit, #1 50%.wav" }));
    EXPECT_EQ (reply["data"]["status"].toString(), "ready");
    EXPECT_EQ (reply["data"]["uri"].toString(), platform::toFileUri (file.getFullPathName()));
    const auto uri = reply["data"]["uri"].toString();
    // The stored name loses the comma and the hash but keeps spaces and the percent sign. Those
    // must be escaped in the URI, or decoding it wouldn't give the path back.
    EXPECT_EQ (file.getFileName(), "Hit 1 50%.wav");
    EXPECT_FALSE (uri.containsAnyOf (" #,")) << uri;
    EXPECT_TRUE (uri.startsWith ("file:///")) << uri;
    EXPECT_EQ (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)), file.getFullPathName()) << "decodes to the stored file";
    EXPECT_EQ (call ("cancelSFXPrefetch"), R"({"ok": true, "data": null})");
}

TEST_F (SoundsMasters, AFailedDragIsAnsweredOnceThroughTheStatus)
{
    web.service.route ("GET", streamPath (13), FakeWebService::Reply::json (429, "{}"));

    EXPECT_TRUE (call ("startSFXDrag", { 13, "Rain.wav" }).contains ("preparing"));
    juce::String failed;
    // The reply is kept inside the condition because reading the failure uses it up: the next
    // status call already answers idle.
    ASSERT_TRUE (pumpMessagesUntil ([&] { failed = call ("getSFXMasterStatus", { 13, "Rain.wav" }); return ! failed.contains ("preparing"); }, 20000));
    EXPECT_EQ (failed, R"({"ok": false, "error": {"code": "RATE_LIMITED", "message": "Too many requests to the SFX library", "details": {"retryAfterSeconds": 0}}})");
    EXPECT_EQ (call ("getSFXMasterStatus", { 13, "Rain.wav" }), R"({"ok": true, "data": {"status": "idle", "received": 0, "total": -1}})");
}
