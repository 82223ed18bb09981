/*
 * Checks the requests for packages, presets, notices and sounds, first as built values and then as
 * exchanges with a fake service. The value tests compare whole addresses and header blocks, so a
 * change in order fails as surely as a change in content. The exchange tests follow the bytes: a
 * preview is appended to a memory block, while a master goes to a file stream, either through a
 * signed link on a second server or straight from the service. A 401 on either path leads to one
 * token refresh and one repeat, and what a failed attempt left in the file must not stay in front
 * of the real data.
 */
#include "WebClientFixture.h"

#include "web/ContentRequests.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vardel::test;

namespace
{
    // Kept with its line end, since header blocks are built by joining complete lines.
    const juce::String version = "VS-VERSION: 3.2.1\r\n";

    // A temporary file with an open stream on it, for a download to write into. The stream is
    // closed before the file is deleted, because some platforms refuse to delete an open file.
    struct StreamTarget
    {
        ~StreamTarget() { stream.reset(); file.deleteFile(); }

        juce::MemoryBlock written()
        {
            // Bytes still in the stream's buffer are not on disk yet and would be missing from
            // what is loaded.
            stream->flush();
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            return bytes;
        }

        // Must stay above the stream: members are initialised in the order of declaration, and the
        // stream opens this file.
        juce::File file = juce::File::createTempFile ("master");
        std::unique_ptr<juce::FileOutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    };
}

TEST (ContentRequests, EachRequestSendsItsAddressAndHeaderLinesInOrder)
{
    const FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    const auto origin = service.getOrigin();
    const auto client = vsweb::headers::client();

    struct Case { vsweb::Request request; juce::String address; juce::String headers; const char* span; };
    // The order of the lines differs between requests: the package list sends the version before
    // the content type, presets and notices after it. The spelling of the authorization name
    // differs too, in lower case for those three and capitalised for the sound requests. Requests
    // for one sound's preview or stream carry no content type and an empty span name.
    const Case cases[] = {
        { vsweb::requests::getPackageList ("T"), origin + "/api/v1/packages/",
          client + version + "Content-Type: multipart/form-data\r\nauthorization: Bearer T\r\n", "api.getPackageList" },
        { vsweb::requests::getPresets ("T"), origin + "/api/v1/presets/",
          client + "Content-Type: multipart/form-data\r\n" + version + "authorization: Bearer T\r\n", "api.getPresets" },
        { vsweb::requests::getPopup ("T"), origin + "/api/v1/notifications/active/",
          client + "Content-Type: multipart/form-data\r\n" + version + "authorization: Bearer T\r\n", "api.getPopup" },
        { vsweb::requests::getSFXAssets ("T", 3, {}, {}, {}, false), origin + "/sfx/api/load-more/?page=3&page_size=500",
          client + version + "Content-Type: application/json\r\nAuthorization: Bearer T\r\n", "api.getSFXAssets" },
        { vsweb::requests::getSFXPreview ("T", 42, "/sfx/api/preview/"), origin + "/sfx/api/preview/42/",
          client + version + "Authorization: Bearer T\r\n", "" },
        { vsweb::requests::getSFXStream ("T", 42, true), origin + "/sfx/api/stream/42/?presigned=1",
          client + version + "Authorization: Bearer T\r\n", "" },
        { vsweb::requests::getSFXStream ("T", 42, false), origin + "/sfx/api/stream/42/",
          client + version + "Authorization: Bearer T\r\n", "" },
        // Signed out: the line is still sent, with nothing after "Bearer ".
        { vsweb::requests::getPackageList (""), origin + "/api/v1/packages/",
          client + version + "Content-Type: multipart/form-data\r\nauthorization: Bearer \r\n", "api.getPackageList" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.request.method, "GET");
        // Passing true includes the query parameters, without which the page and presigned values
        // would go unchecked.
        EXPECT_EQ (c.request.url.toString (true), c.address);
        EXPECT_EQ (c.request.headers, c.headers) << c.address;
        EXPECT_EQ (c.request.spanName, c.span) << c.address;
        EXPECT_TRUE (c.request.body.isEmpty());
    }
}

TEST (ContentRequests, TheListingQueryHoldsOnlyWhatWasAskedFor)
{
    const FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);

    struct Case { juce::String search; juce::StringArray ids; juce::Array<int> groups; bool onlyNew; const char* query; };
    // An empty search, an empty list or a false flag leaves its parameter out altogether instead
    // of sending it blank. Lists are joined with commas and then escaped, so the ids 4, 9 and 12
    // become 4%2C9%2C12, and a blank in the search becomes %20.
    const Case cases[] = {
        { {}, {}, {}, false,                              "page=1&page_size=500" },
        { "rain on tin", {}, {}, false,                   "page=1&page_size=500&search=rain%20on%20tin" },
        { {}, { "4", "9", "12" }, { 1, 2 }, false,        "page=1&page_size=500&cat_ids=4%2C9%2C12&cat_id_groups=1%2C2" },
        { {}, { "4" }, {}, false,                         "page=1&page_size=500&cat_ids=4" },
        { {}, {}, { 3 }, true,                            "page=1&page_size=500&new=1" },
    };

    for (const auto& c : cases)
    {
        const auto request = vsweb::requests::getSFXAssets ("T", 1, c.search, c.ids, c.groups, c.onlyNew);
        // Takes what follows the question mark, without the mark itself.
        EXPECT_EQ (request.url.toString (true).fromFirstOccurrenceOf ("?", false, false), c.query);
    }
}

TEST (ContentRequests, APreviewAppendsItsBytesOnlyOnSuccess)
{
    WebClientFixture f;
    // The length is given because the fifth byte is NUL: read as a plain C string the body would
    // end after RIFF. The 8 bytes are RIFF and the four that follow.
    const std::string audio ("RIFF\0\x01\x02\xff", 8);
    FakeWebService::Reply ok;
    ok.body = audio;
    ok.contentType = "audio/mpeg";
    f.service.route ("GET", "/sfx/api/preview/5/", ok);
    f.service.route ("GET", "/sfx/api/preview/6/", FakeWebService::Reply::json (404, R"({"detail":"gone"})"));
    f.service.route ("GET", "/sfx/api/preview/7/", FakeWebService::Reply::json (200, ""));

    // Two bytes are there beforehand, which tells appending from replacing: 2 + 8 gives the 10
    // bytes expected below.
    juce::MemoryBlock block ("ab", 2);
    auto response = f.web->getSFXPreview (5, block);
    EXPECT_TRUE (response.success);
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_EQ (block, juce::MemoryBlock (("ab" + audio).data(), 10));

    // A refused preview hands its error text back in the response body, and none of it may reach
    // the block, which would otherwise mix JSON into audio.
    response = f.web->getSFXPreview (6, block);
    EXPECT_FALSE (response.success);
    EXPECT_EQ (response.body, R"({"detail":"gone"})");
    EXPECT_EQ (block.getSize(), 10u);

    // An empty body under status 200 is still a success and adds nothing.
    response = f.web->getSFXPreview (7, block);
    EXPECT_TRUE (response.success);
    EXPECT_EQ (block.getSize(), 10u);
}

TEST (ContentRequests, A401ForcesOneRefreshAndOneRepeatWhateverTheRefreshDid)
{
    // The request is repeated even when the refresh is refused. It then goes out without a new
    // token, gets a second 401, and that one is returned; another refresh or a third attempt would
    // show in the counts below.
    for (const bool refreshWorks : { true, false })
    {
        WebClientFixture f;
        f.signIn ("old", "r");
        f.service.route ("POST", "/api/v1/token/refresh/", refreshWorks ? FakeWebService::Reply::json (200, R"({"access":"new","refresh":"r2"})")
                                                                        : FakeWebService::Reply::json (401, R"({"detail":"expired"})"));
        f.service.route ("GET", "/sfx/api/load-more/", [] (const FakeWebService::Received& r)
        {
            // The answer depends on the token alone, so a 200 proves that the repeat picked up the
            // refreshed one and did not resend the old header.
            return r.hasLine ("Authorization: Bearer new") ? FakeWebService::Reply::json (200, R"({"assets":[]})")
                                                           : FakeWebService::Reply::json (401, "{}");
        });

        const auto response = f.web->getSFXAssets (1, {}, {}, {}, false);
        EXPECT_EQ (response.statusCode, refreshWorks ? 200 : 401);
        EXPECT_EQ (f.service.receivedAt ("/api/v1/token/refresh/").size(), 1u);
        EXPECT_EQ (f.service.receivedAt ("/sfx/api/load-more/").size(), 2u);
    }
}

TEST (ContentRequests, TheMasterTakesTheSignedLinkOrFallsBackToTheDirectStream)
{
    // Which link the first answer carries. With none, the answer is used as the row gives it; the
    // other values have a body with a link built for them in the loop, where the storage server's
    // address is known.
    enum class Signed { none, ok, forbidden, unreachable };
    // One master download: what the service answers when asked for a signed link, what that link
    // leads to, and the status, file content and number of direct requests that must result.
    struct Case
    {
        const char* name;
        FakeWebService::Reply first;
        Signed link;
        int status;
        const char* written;
        bool viaSignedLink;
        size_t directRequests;
        /** The fallback must first empty what an earlier attempt may have written. */
        bool emptiedFirst = false;
    };

    auto json = [] (std::string body) { return FakeWebService::Reply::json (200, std::move (body)); };
    auto bytes = [] (int status, std::string body)
    {
        FakeWebService::Reply r;
        r.status = status;
        r.body = std::move (body);
        r.contentType = "application/octet-stream";
        return r;
    };

    // A signed link that is refused or can't be reached, an answer without a usable link and a 503
    // all lead to one direct request. A link with the file scheme counts as unusable, so a local
    // file is never copied into the master. A 404 is final: it is returned with nothing written,
    // as asking again for the same sound is not tried. If the first answer already is the master,
    // it is written as it stands.
    const Case cases[] = {
        { "signed link",               json ({}),                                  Signed::ok,          200, "SIGNED",   true,  0 },
        { "signed link 403",           json ({}),                                  Signed::forbidden,   200, "DIRECT",   false, 1, true },
        { "signed link unreachable",   json ({}),                                  Signed::unreachable, 200, "DIRECT",   false, 1, true },
        { "answer without url",        json (R"({"size":6})"),                     Signed::none,        200, "DIRECT",   false, 1 },
        { "file link",                 json (R"({"url":"file:///etc/hostname"})"), Signed::none,        200, "DIRECT",   false, 1 },
        { "master in the first answer", bytes (200, "INLINE"),                     Signed::none,        200, "INLINE",   false, 0 },
        { "first answer 503",          bytes (503, "busy"),                        Signed::none,        200, "DIRECT",   false, 1, true },
        { "first answer 404",          bytes (404, "no such sound"),               Signed::none,        404, "",         false, 0 },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f;
        f.signIn ("tok", "r");
        FakeWebService storage;

        auto first = c.first;
        if (c.link != Signed::none)
        {
            const auto origin = (c.link == Signed::unreachable ? closedLoopbackOrigin() : storage.getOrigin()).toStdString();
            // Replaces the row's empty body. The size of 6 matches both SIGNED and DIRECT, so the
            // announced length holds whichever way the bytes arrive.
            first.body = R"({"url":")" + origin + R"(/bucket/m.wav?X-Amz-Signature=s","size":6})";
        }
        storage.route ("GET", "/bucket/m.wav", c.link == Signed::forbidden ? bytes (403, "denied") : bytes (200, "SIGNED"));

        f.service.route ("GET", "/sfx/api/stream/9/", [&] (const FakeWebService::Received& r)
        {
            // Both kinds of request share one path and differ in the query, so this parameter
            // decides between the row's first answer and the direct stream.
            return r.queryParameter ("presigned") == "1" ? first : bytes (200, "DIRECT");
        });

        StreamTarget target;
        // Stands for the remains of an earlier attempt. A fallback that wrote on from here would
        // leave STALEDIRECT in the file, where DIRECT alone is expected.
        if (c.emptiedFirst)
            target.stream->write ("STALE", 5);

        const auto result = f.web->downloadSFXMaster (9, *target.stream, {});
        EXPECT_EQ (result.statusCode, c.status) << c.name;
        EXPECT_EQ (target.written().toString(), c.written) << c.name;
        EXPECT_EQ (result.viaSignedLink, c.viaSignedLink) << c.name;

        size_t direct = 0;
        // The request for a signed link has a query and the direct one has none, which is how the
        // two are told apart in the record.
        for (const auto& r : f.service.receivedAt ("/sfx/api/stream/9/"))
            direct += r.query.empty() ? 1 : 0;
        EXPECT_EQ (direct, c.directRequests) << c.name;

        // The signed link carries its own signature: no header of ours goes with it.
        for (const auto& r : storage.receivedAt ("/bucket/m.wav"))
            EXPECT_FALSE (r.header ("Authorization").has_value() || r.header ("VARDEL-CLIENT").has_value()) << c.name;
    }
}

TEST (ContentRequests, AStopAtTheAnnouncedSizeWritesNothingAndReadsAsSuccess)
{
    WebClientFixture f;
    FakeWebService storage;
    storage.route ("GET", "/m.wav", FakeWebService::Reply::json (200, "SIGNED"));
    // The announced size is far from the 6 bytes that storage would send, so the total seen by the
    // callback can only come from this answer.
    f.service.route ("GET", "/sfx/api/stream/9/", FakeWebService::Reply::json (200, R"({"url":")" + storage.getOrigin().toStdString() + R"(/m.wav","size":123456})"));

    StreamTarget target;
    juce::int64 announced = -1;
    // Returning false stops the download. The call made before any byte has arrived has received
    // at 0, so this stops at the announcement.
    const auto result = f.web->downloadSFXMaster (9, *target.stream, [&] (juce::int64 received, juce::int64 total)
    {
        announced = total;
        return received != 0;
    });

    EXPECT_EQ (announced, 123456);
    EXPECT_EQ (result.statusCode, 200);
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.bytesWritten, 0);
    // Success and status 200 don't mean that the file is whole. After a stop, this flag and the
    // byte count are what tell it from a finished download.
    EXPECT_FALSE (result.complete);
    EXPECT_TRUE (result.viaSignedLink);
    // The stop comes before the link is opened, so storage sees no request, although the result
    // still names the signed link as the way chosen.
    EXPECT_TRUE (storage.received().empty());
    EXPECT_EQ (target.written().getSize(), 0u);
}

TEST (ContentRequests, AMaster401RefreshesOnceAndAsksAgainFromAnEmptyFile)
{
    WebClientFixture f;
    f.signIn ("old", "r");
    f.service.route ("POST", "/api/v1/token/refresh/", FakeWebService::Reply::json (200, R"({"access":"new","refresh":"r2"})"));
    f.service.route ("GET", "/sfx/api/stream/9/", [] (const FakeWebService::Received& r)
    {
        // The refused answer has a body of its own. Had it been written to the stream, the file
        // would begin with {} and the comparison with MASTER would fail.
        if (! r.hasLine ("Authorization: Bearer new"))
            return FakeWebService::Reply::json (401, "{}");

        FakeWebService::Reply master;
        master.body = "MASTER";
        master.contentType = "audio/wav";
        return master;
    });

    StreamTarget target;
    const auto result = f.web->downloadSFXMaster (9, *target.stream, {});
    EXPECT_EQ (result.statusCode, 200);
    EXPECT_EQ (target.written().toString(), "MASTER");
    EXPECT_EQ (f.service.receivedAt ("/api/v1/token/refresh/").size(), 1u);
    // One request was refused and one repeated with the new token. The repeat returns the master
    // itself, so no separate direct request follows.
    EXPECT_EQ (f.service.receivedAt ("/sfx/api/stream/9/").size(), 2u);
}
