/*
 * Checks how a thumbnail address becomes a local file and a cache entry, and when the service is
 * asked again. The fixture joins a fake service, a temporary cache folder and one shared
 * ThumbnailCacheJson. Most fetch rules are tested by calling the job directly on the test's
 * thread; stopping a job needs a thread pool, and category names go through a whole
 * PresetBrowserData. Results are judged by the files on disk, the JSON cache file and the requests
 * the service received.
 */
#include "web/PresetBrowserData.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;
using Job = PresetBrowserData::ThumbnailCacheJob;

namespace
{
juce::var json (const juce::String& text) { return juce::JSON::parse (text); }

class Thumbnails : public testing::Test
{
protected:
    juce::String address (const char* path) const { return service.getOrigin() + path; }

    // Reads the file anew on each call, so a check sees what was really written and not what the
    // cache holds in memory. An unknown key gives a void value.
    juce::var entry (const juce::String& key) const
    {
        return json (cacheFile.loadFileAsString())["thumbnails"][juce::Identifier (key)];
    }

    // Runs the download without a pool, so the result is there on return. The Value is a throwaway
    // that the job's constructor needs.
    juce::File fetch (const juce::String& url, const juce::String& name = "Wind")
    {
        juce::Value value;
        Job job (name, url, value, cacheFolder, thumbnailsFolder, cache);
        return job.fetchThumbnail (name, url);
    }

    // Members are built in this order and destroyed in reverse: the service must exist before its
    // addresses are taken over, and the folder before the paths and the cache made from it.
    const ScopedStudioRoot root;
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses { service };
    const juce::File cacheFolder = makeTemporaryFolder ("browser-caches-");
    const juce::File thumbnailsFolder = cacheFolder.getChildFile ("Thumbnails");
    const juce::File cacheFile = cacheFolder.getChildFile ("thumbnailCache.json");
    std::shared_ptr<PresetBrowserData::ThumbnailCacheJson> cache = std::make_shared<PresetBrowserData::ThumbnailCacheJson> (cacheFile);
};

FakeWebService::Reply reply (int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {})
{
    FakeWebService::Reply r;
    r.status = status;
    r.body = std::move (body);
    r.contentType = "image/png";
    r.headers = std::move (headers);
    return r;
}
}

// Each case plants an old file and entry or leaves both out, fetches once or twice, then compares
// the file, the entry and the number of requests.
TEST_F (Thumbnails, ACachedThumbnailIsKeptRevalidatedOrReplacedByAWholeSuccessfulBody)
{
    struct Case
    {
        const char* what;
        const char* oldEtag;      // nullptr: no cached file or entry
        // An empty text counts as expired, so the next fetch asks the service.
        const char* oldExpires;
        FakeWebService::Reply answer;
        int runs;
        // The total over all runs: the HTTP date case fetches twice and expects 2, since a date in
        // that form never counts as fresh, even one far ahead.
        size_t requests;
        const char* bodyAfter;    // nullptr: no file
        const char* etagAfter;    // nullptr: no entry
    };

    // Cut after 100 of its 1000 bytes, this body must not replace the old file although the status
    // is 200.
    const std::string big (1000, 'n');
    // Tags are stored without their quotes and compared without regard to case. With abc stored
    // and "ABC" answered, the file stays OLD but the entry takes the new spelling; with "xyz" both
    // file and entry are replaced. A failed answer changes neither, even if it carries a new tag.
    const Case cases[] = {
        { "fresh", "abc", "2099-01-01T00:00:00Z", reply (200, "NEW", { { "ETag", "\"xyz\"" } }), 1, 0, "OLD", "abc" },
        { "stale, the same tag in another case", "abc", "2000-01-01T00:00:00Z",
          reply (200, "NEW", { { "ETag", "\"ABC\"" }, { "Expires", "2099-01-01T00:00:00Z" } }), 1, 1, "OLD", "ABC" },
        { "stale, a new tag", "abc", "", reply (200, "NEW", { { "ETag", "\"xyz\"" } }), 1, 1, "NEW", "xyz" },
        { "not found", "abc", "", reply (404, "gone", { { "ETag", "\"xyz\"" } }), 1, 1, "OLD", "abc" },
        { "server error", "abc", "", reply (500, "oops", { { "ETag", "\"xyz\"" } }), 1, 1, "OLD", "abc" },
        { "an HTTP date revalidates every time", "abc", "Sat, 01 Jan 2099 00:00:00 GMT",
          reply (200, "NEW", { { "ETag", "abc" }, { "Expires", "Sat, 01 Jan 2099 00:00:00 GMT" } }), 2, 2, "OLD", "abc" },
        { "nothing cached", nullptr, nullptr, reply (200, "NEW", { { "ETag", "\"e1\"" } }), 1, 1, "NEW", "e1" },
        { "nothing cached, not found", nullptr, nullptr, reply (404, "gone"), 1, 1, nullptr, nullptr },
        { "cut after 100 bytes", "abc", "", [&] { auto r = reply (200, big, { { "ETag", "\"xyz\"" } }); r.cutAfterBytes = 100; return r; }(),
          1, 1, "OLD", "abc" },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        // A path of its own keeps each case apart, because the folder, the cache and the service's
        // request log are shared by the whole loop.
        const auto path = "/t/" + std::to_string (index++) + ".png";
        const auto url = address (path.c_str());
        // The local file follows from the folder and the address alone, so the old file can be
        // planted just where the job will look.
        const auto local = Job::getLocalFile (thumbnailsFolder, url);
        if (c.oldEtag != nullptr)
        {
            ASSERT_TRUE (thumbnailsFolder.createDirectory());
            ASSERT_TRUE (local.replaceWithText ("OLD"));
            ASSERT_TRUE (cache->setCache (url, local, c.oldEtag, c.oldExpires));
        }
        service.route ("GET", path, c.answer);

        juce::File result;
        for (int run = 0; run < c.runs; ++run)
            result = fetch (url);

        EXPECT_EQ (service.receivedAt (path).size(), c.requests) << c.what;
        if (c.bodyAfter != nullptr)
        {
            // After a 404, a 500 or a cut transfer the old file is still returned, so the caller
            // keeps its picture.
            EXPECT_EQ (result, local) << c.what;
            EXPECT_EQ (local.loadFileAsString(), c.bodyAfter) << c.what;
        }
        else
        {
            EXPECT_EQ (result, juce::File()) << c.what;
            EXPECT_FALSE (local.exists()) << c.what;
        }

        if (c.etagAfter != nullptr)
        {
            EXPECT_EQ (entry (url)["etag"].toString(), c.etagAfter) << c.what;
            EXPECT_EQ (entry (url)["cached_file_path"].toString(), local.getFullPathName()) << c.what;
        }
        else
        {
            EXPECT_TRUE (entry (url).isVoid()) << c.what;
        }
    }

    // No temporary file is left behind in any case.
    for (const auto& file : thumbnailsFolder.findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (file.getFileName().startsWith (".")) << file.getFileName();
}

TEST_F (Thumbnails, AJobStoppedMidDownloadLeavesNoFileNoEntryAndTheValueAlone)
{
    auto slow = reply (200, std::string (1 << 20, 'x'));
    slow.blockDelayMs = 100;
    service.route ("GET", "/t/slow.png", slow);
    const auto url = address ("/t/slow.png");

    juce::Value value ("/before");
    juce::ThreadPool pool (1);
    // The pool owns the job and deletes it when it ends, hence the plain new.
    pool.addJob (new Job ("Slow", url, value, cacheFolder, thumbnailsFolder, cache), true);
    // Once the request has arrived the job is running and not merely queued; the sleep after it
    // gives part of the body time to come in.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! service.receivedAt ("/t/slow.png").empty(); }, 5000));
    juce::Thread::sleep (250);
    // Asks the running job to stop and waits up to five seconds. The result is false if the job
    // does not heed the request in that time.
    EXPECT_TRUE (pool.removeAllJobs (true, 5000));

    // Gives a value change that was already posted the chance to arrive, so that the unchanged
    // value below means something.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (value.toString(), "/before");
    EXPECT_FALSE (Job::getLocalFile (thumbnailsFolder, url).exists());
    EXPECT_TRUE (entry (url).isVoid());
    EXPECT_TRUE (thumbnailsFolder.findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "no temporary file either";
}

TEST_F (Thumbnails, LocalMediaIsAFileBelowTheCacheFolder)
{
    SettingsStore::getInstance().setValue (settings_keys::local_browser_media, true);
    // A plus sign stands for a space. The file is not created here, so the result is a path and no
    // promise that the file exists.
    EXPECT_EQ (fetch ("browser_thumbnails/my+cat.png"), cacheFolder.getChildFile ("media/browser_thumbnails/my cat.png"));
    // From media/browser_thumbnails, the three steps up would lead to media, the cache folder and
    // then its parent.
    EXPECT_EQ (fetch ("browser_thumbnails/../../../x.png"), juce::File()) << "nothing outside the media folder";
    EXPECT_TRUE (service.received().empty());
    // The settings store is shared by the process. The checks above are EXPECTs, which carry on
    // after a failure, so this line is still reached.
    SettingsStore::getInstance().setValue (settings_keys::local_browser_media, false);
}

TEST_F (Thumbnails, MediaAddressesGetTheMediaBase)
{
    EXPECT_EQ (Job::getRequestAddress ("browser_thumbnails/a.png"), vsweb::serviceAddresses().mediaBaseUrl + "browser_thumbnails/a.png");
    EXPECT_EQ (Job::getRequestAddress ("https://cdn/a.png"), "https://cdn/a.png");
}

TEST_F (Thumbnails, CategoryNamesNeverBecomePaths)
{
    PresetBrowserData data (cacheFolder);
    juce::String categories;
    // The first two names would leave the folder or need a subfolder if used as paths. The equal
    // names have different addresses and must not share a file.
    const char* names[] = { "../x", "a/b", "Wind", "Wind" };
    for (int i = 0; i < 4; ++i)
    {
        const auto path = "/t/c" + std::to_string (i) + ".png";
        service.route ("GET", path, reply (200, "image " + std::to_string (i)));
        categories << (i > 0 ? ", " : "") << "{\"c" << i << "\": {\"name\": \"" << names[i] << "\", \"thumbnailUrl\": \"" << address (path.c_str()) << "\"}}";
    }
    // This place lies outside the temporary folder, so a file left there by an earlier run would
    // fail the check below.
    cacheFolder.getSiblingFile ("x.png").deleteFile();
    data.update (json ("{\"version\": \"2\", \"categories\": [" + categories + "]}"));
    ASSERT_TRUE (data.waitForThumbnailJobs (20000));

    // The search is recursive, so a file put in a subfolder by a name such as a/b would be found
    // as well.
    const auto files = thumbnailsFolder.findChildFiles (juce::File::findFiles, true, "*");
    EXPECT_EQ (files.size(), 4) << "one file per address, the two Winds apart; requests: " << service.received().size();
    for (const auto& file : files)
        EXPECT_TRUE (file.isAChildOf (thumbnailsFolder));
    // Used as a path, ../x would land here when taken from the thumbnails folder, and beside the
    // cache folder when taken from there.
    EXPECT_FALSE (cacheFolder.getChildFile ("x.png").exists());
    EXPECT_FALSE (cacheFolder.getSiblingFile ("x.png").exists());

    // Each category's value gets its file on the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        for (const auto* category : data.getCategoryOrder())
            if (! juce::File (category->thumbnailFile.toString()).existsAsFile())
                return false;
        return true;
    }, 5000));
    EXPECT_EQ (juce::File (data.getCategoryOrder()[3]->thumbnailFile.toString()).loadFileAsString(), "image 3");
}

TEST_F (Thumbnails, TheCacheKeepsFlagsAndWritesOnlyChanges)
{
    // Setting the flag on an unknown key creates an entry with empty texts, ready for a later
    // download to fill.
    cache->setNewStatus ({ "u" }, true);
    EXPECT_EQ (juce::JSON::toString (entry ("u"), true), R"({"cached_file_path": "", "etag": "", "expires": "", "is_new": true})");
    const auto stamp = cacheFile.getLastModificationTime();
    const auto text = cacheFile.loadFileAsString();

    // The three calls that change nothing: a flag already set, a false flag for an unknown key,
    // which adds no entry, and empty keys, which are skipped.
    cache->setNewStatus ({ "u" }, true);
    cache->setNewStatus ({ "v" }, false);
    cache->setNewStatus ({ "", "" }, true);
    EXPECT_EQ (cacheFile.loadFileAsString(), text) << "nothing to change: nothing written";

    // Storing a download fills in path, tag and expiry but must carry over the flag set earlier.
    ASSERT_TRUE (cache->setCache ("u", cacheFolder.getChildFile ("u.png"), "e", "x"));
    EXPECT_EQ (juce::JSON::toString (entry ("u"), true),
               R"({"cached_file_path": ")" + cacheFolder.getChildFile ("u.png").getFullPathName() + R"(", "etag": "e", "expires": "x", "is_new": true})");
    juce::ignoreUnused (stamp);
}
