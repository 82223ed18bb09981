/*
 * Drives SFXService through fetching, storing and pitch-rendering masters against a fake web
 * service. As a rule a test sets up the reply for an id, starts work with prefetchMaster or
 * ensureMaster, then polls getMasterStatus until the state settles. Slow replies hold a download
 * open while a second call replaces it, takes it over or cancels it. The outcome is read from the
 * files on disk, the requests the fake service received and the logged analytics events.
 */
#include "SFXServiceFixture.h"

using namespace vardel::test;
using Status = SFXService::MasterStatus;

namespace
{
class SFXServiceMasters : public SFXServiceFixture
{
protected:
    Status status (int id, int pitch = 0, const juce::String& name = "Rain.wav")
    {
        return service->getMasterStatus (id, name, pitch).status;
    }

    // Waits for exactly one state. A failure is handed out once, so if a fetch fails during a wait
    // for Ready, the poll uses up that report and then sees Idle until the timeout. Tests that
    // need the error poll getMasterStatus themselves.
    bool waitForStatus (int id, int pitch, Status wanted, const juce::String& name = "Rain.wav", int timeoutMs = 20000)
    {
        return waitFor ([&] { return status (id, pitch, name) == wanted; }, timeoutMs);
    }

    /** Stores a master as a finished download would. */
    juce::File storeMaster (int id, const std::string& body, const juce::String& name = "Rain.wav")
    {
        const auto file = masters.getChildFile (juce::String (id)).getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (body.data(), body.size());
        return file;
    }

    size_t requestsFor (int id) const { return web.service.receivedAt (streamPath (id)).size(); }

    /** A WAV master of the length that arrives in 64 KiB steps blockDelayMs apart. */
    void serveSlowMaster (int id, double seconds, int blockDelayMs)
    {
        // Mono, so 30 s make 1,323,000 samples. Even at one byte a sample that is 20 full steps,
        // about 2 s at 100 ms each, which leaves time to act in mid-download.
        web.service.route ("GET", streamPath (id), masterReply (wavBody (44100, 1, (int) (44100 * seconds)), blockDelayMs));
    }
};

int lengthOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr ? (int) reader->lengthInSamples : -1;
}
}

TEST_F (SFXServiceMasters, ALaterPrefetchStopsTheEarlierOneWhichReportsNothing)
{
    serveSlowMaster (1, 30.0, 100);
    web.service.route ("GET", streamPath (2), masterReply (wavBody (44100, 1, 4410)));

    EXPECT_EQ (service->prefetchMaster (1, "A.wav"), 1);
    // Bytes must have arrived first, or the second prefetch might replace one that is still
    // waiting and the stopping of a running transfer would go untested.
    ASSERT_TRUE (waitFor ([&] { return service->getMasterStatus (1, "A.wav", 0).received > 0; }));

    EXPECT_EQ (service->prefetchMaster (2, "B.wav"), 1);
    ASSERT_TRUE (waitForStatus (2, 0, Status::Ready, "B.wav"));
    ASSERT_TRUE (waitForStatus (1, 0, Status::Idle, "A.wav")) << "the stopped prefetch leaves no failure behind";

    EXPECT_FALSE (masters.getChildFile ("1").getChildFile ("A.wav").exists());
    EXPECT_TRUE (waitFor ([&] { return partFiles().isEmpty(); }));
    EXPECT_EQ (service->prefetchMaster (2, "B.wav"), 0) << "stored";
    EXPECT_EQ (analytics.count ("Downloaded Sound"), 0) << "prefetches are not logged";
}

TEST_F (SFXServiceMasters, ADragDuringAPrefetchTakesItOverWithOneDownload)
{
    const auto body = wavBody (44100, 1, 44100 * 12);
    web.service.route ("GET", streamPath (3), masterReply (body, 60));

    EXPECT_EQ (service->prefetchMaster (3, "Rain.wav"), 1);
    ASSERT_TRUE (waitFor ([&] { return service->getMasterStatus (3, "Rain.wav", 0).received > 0; }));

    // Joins the running prefetch instead of starting anew: the state carries the bytes that have
    // already come and the total of the whole body.
    const auto taken = service->ensureMaster (3, "Rain.wav", 0);
    EXPECT_EQ (taken.status, Status::Preparing);
    EXPECT_GT (taken.received, 0) << "the running download's counts";
    EXPECT_EQ (taken.total, (juce::int64) body.size());

    // The download now belongs to the drag, so this must leave it alone. If it still counted as a
    // prefetch, it would stop here and Ready would not come.
    service->cancelPrefetches();
    ASSERT_TRUE (waitForStatus (3, 0, Status::Ready));
    EXPECT_EQ (requestsFor (3), 1u);
    EXPECT_EQ (masters.getChildFile ("3").getChildFile ("Rain.wav").getSize(), (juce::int64) body.size());

    ASSERT_TRUE (waitFor ([&] { return analytics.count ("Downloaded Sound") > 0; }));
    // A condition that stays false makes this a plain 200 ms wait, time for a second event to turn
    // up before the count is taken.
    waitFor ([] { return false; }, 200);
    const auto events = analytics.getEvents();
    ASSERT_EQ (analytics.count ("Downloaded Sound"), 1);
    for (const auto& e : events)
    {
        if (e.name != "Downloaded Sound")
            continue;
        EXPECT_EQ (e.parameters["Sound ID"], "3");
        EXPECT_EQ (e.parameters["Megabytes"], juce::String ((double) body.size() / 1048576.0, 1));
        EXPECT_EQ (e.parameters["Route"], "Stream");
        EXPECT_TRUE (e.parameters["Seconds"].containsOnly ("0123456789.")) << e.parameters["Seconds"];
    }
}

TEST_F (SFXServiceMasters, APrefetchOverTheLimitStopsAndARequiredFetchHasNone)
{
    FakeWebService storage;
    const auto body = wavBody (44100, 1, 4410);
    storage.route ("GET", "/bucket/big.wav", masterReply (body));
    // The stream path answers with JSON that names another address and a size of 200 x 1,048,576
    // bytes, while the body there is a short WAV. So the prefetch can be seen to go by the
    // announced size, and the required fetch still finishes quickly.
    web.service.route ("GET", streamPath (4), FakeWebService::Reply::json (200, R"({"url":")" + storage.getOrigin().toStdString()
                                                                                    + R"(/bucket/big.wav","size":209715200})"));

    EXPECT_EQ (service->prefetchMaster (4, "Big.wav"), 1);
    // An id with no work is Idle too; the request count is what shows that the prefetch asked
    // before it stopped.
    ASSERT_TRUE (waitFor ([&] { return requestsFor (4) >= 1 && status (4, 0, "Big.wav") == Status::Idle; }));
    EXPECT_TRUE (storage.received().empty()) << "stopped at the announced size";

    EXPECT_EQ (service->ensureMaster (4, "Big.wav", 0).status, Status::Preparing);
    ASSERT_TRUE (waitForStatus (4, 0, Status::Ready, "Big.wav"));
    EXPECT_EQ (storage.receivedAt ("/bucket/big.wav").size(), 1u);
    EXPECT_EQ (masters.getChildFile ("4").getChildFile ("Big.wav").getSize(), (juce::int64) body.size());
}

TEST_F (SFXServiceMasters, APitchOfAStoredMasterIsRenderedBesideIt)
{
    storeMaster (5, wavBody (44100, 2, 44100 * 20));

    EXPECT_EQ (service->ensureMaster (5, "Rain.wav", 3).status, Status::Preparing);
    EXPECT_EQ (status (5, 3), Status::Preparing);
    EXPECT_EQ (status (5, 0), Status::Ready);

    ASSERT_TRUE (waitForStatus (5, 3, Status::Ready, "Rain.wav", 60000));
    const auto pitched = service->ensureMaster (5, "Rain.wav", 3);
    ASSERT_EQ (pitched.status, Status::Ready);
    // The suffix is the speed ratio in percent, rounded: 2^(3/12) = 1.189 gives 119.
    EXPECT_EQ (pitched.file, masters.getChildFile ("5").getChildFile ("Rain_PITCH119.wav"));
    // A higher pitch shortens the sound by the same ratio: 882,000 / 1.1892 = 741,670.6, cut to
    // 741,670 samples. Rounding to nearest would give one more and fail.
    EXPECT_EQ (lengthOf (pitched.file), (int) std::floor (44100 * 20 / std::exp2 (3.0 / 12.0)));
    EXPECT_EQ (requestsFor (5), 0u) << "no download for a stored master";
    EXPECT_TRUE (partFiles().isEmpty());
}

TEST_F (SFXServiceMasters, AFailedFetchIsReportedOnceForItsPitchOnly)
{
    web.service.route ("GET", streamPath (6), FakeWebService::Reply::json (500, "{}"));

    EXPECT_EQ (service->ensureMaster (6, "Rain.wav", 3).status, Status::Preparing);
    EXPECT_EQ (status (6, 0), Status::Idle) << "a fetch for another pitch does not count";

    SFXService::MasterState failed;
    // Keeps the whole state from the poll that sees the change, since that read uses up the
    // failure and a second one would return Idle.
    ASSERT_TRUE (waitFor ([&] { failed = service->getMasterStatus (6, "Rain.wav", 3); return failed.status != Status::Preparing; }));
    EXPECT_EQ (failed.status, Status::Failed);
    EXPECT_EQ (compact (failed.error), R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "SFX library request failed: 500"}})");
    EXPECT_EQ (status (6, 3), Status::Idle) << "reported once";
    EXPECT_TRUE (partFiles().isEmpty());

    EXPECT_EQ (service->ensureMaster (6, "Rain.wav", 3).status, Status::Preparing) << "a new attempt";
}

TEST_F (SFXServiceMasters, TheLatestPitchAskedForDuringAFetchIsTheOneRendered)
{
    serveSlowMaster (7, 10.0, 80);

    EXPECT_EQ (service->ensureMaster (7, "Rain.wav", 2).status, Status::Preparing);
    // With the request out, the pitch asked for next arrives during the fetch and not before it.
    ASSERT_TRUE (waitFor ([&] { return requestsFor (7) >= 1; }));
    EXPECT_EQ (service->ensureMaster (7, "Rain.wav", 5).status, Status::Preparing);
    EXPECT_EQ (status (7, 2), Status::Idle);

    ASSERT_TRUE (waitForStatus (7, 5, Status::Ready, "Rain.wav", 60000));
    EXPECT_EQ (requestsFor (7), 1u);
    EXPECT_TRUE (masters.getChildFile ("7").getChildFile ("Rain_PITCH133.wav").existsAsFile());
    EXPECT_FALSE (masters.getChildFile ("7").getChildFile ("Rain_PITCH112.wav").exists());
}

TEST_F (SFXServiceMasters, CancellingPrefetchesSparesDragsAndPrefetchesADragTookOver)
{
    for (const auto id : { 8, 9, 10 })
        serveSlowMaster (id, 12.0, 60);

    EXPECT_EQ (service->ensureMaster (8, "Rain.wav", 0).status, Status::Preparing);
    EXPECT_EQ (service->prefetchMaster (9, "Rain.wav"), 1);
    // Must come before the prefetch of 10: a new prefetch stops an earlier one, but this call has
    // made 9 a required fetch by then.
    EXPECT_EQ (service->ensureMaster (9, "Rain.wav", 0).status, Status::Preparing);
    EXPECT_EQ (service->prefetchMaster (10, "Rain.wav"), 1);

    // Both fetch threads are taken by the slow downloads of 8 and 9; 10 waits its turn.
    service->cancelPrefetches();

    ASSERT_TRUE (waitForStatus (8, 0, Status::Ready));
    SFXService::MasterState nine;
    // Ends on any state but Preparing, so a failure prints its error below instead of running into
    // the timeout.
    ASSERT_TRUE (waitFor ([&] { nine = service->getMasterStatus (9, "Rain.wav", 0); return nine.status != Status::Preparing; }, 20000));
    EXPECT_EQ (nine.status, Status::Ready) << compact (nine.error) << " " << requestsFor (9);
    ASSERT_TRUE (waitForStatus (10, 0, Status::Idle));
    EXPECT_FALSE (masters.getChildFile ("10").getChildFile ("Rain.wav").exists());
    EXPECT_EQ (requestsFor (10), 0u) << "the cancelled prefetch was dropped before it asked";
    ASSERT_TRUE (waitFor ([&] { return analytics.count ("Downloaded Sound") == 2; }));
}
