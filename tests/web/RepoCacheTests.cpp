/*
 * Tests the encrypted package list cache, then the preset and pop-up requests. A load uses the
 * cache file while the expiry moment in the settings lies ahead and the file decrypts; otherwise
 * it asks the service, and writing the cache also stores thumbnails and rewrites their links. Each
 * fixture brings a fake service and a WebManager, and the answers differ from the cached data so
 * that a result shows where it came from. The later tests cover parsing, token refresh and failed
 * requests.
 */
#include "WebClientFixture.h"

#include "core/SettingsStore.h"
#include "web/PresetBrowserData.h"
#include "web/RepoCache.h"

#include <gtest/gtest.h>

#include "support/ToolProcess.h"

#include <sys/stat.h>

#include <thread>

using namespace vardel::test;

namespace
{
    // Sixteen characters four times make the 64 hex digits of a valid key. The digits themselves
    // serve as the 64 key bytes; they are not decoded to 32.
    const juce::String keyA = juce::String::repeatedString ("0123456789abcdef", 4);
    const juce::String keyB = juce::String::repeatedString ("fedcba9876543210", 4);

    // Keeps only the permission bits. If the file is missing, the zeroed struct gives 0, which
    // fails a comparison with 0600.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }

    juce::var list (const char* json) { return juce::JSON::parse (json); }

    // A later call replaces the answer, which lets one test serve several lists in turn.
    void servePackages (FakeWebService& service, std::string body)
    {
        service.route ("GET", "/api/v1/packages/", FakeWebService::Reply::json (200, std::move (body)));
    }
}

TEST (RepoCache, BlocksArePaddedWithTheirCountAndAnotherKeyReadsNothing)
{
    // "abcdefghijklmn" in quotes is 16 bytes: a whole block of padding follows.
    const juce::var text ("abcdefghijklmn");
    ASSERT_EQ (juce::JSON::toString (text).getNumBytesAsUTF8(), 16u);
    auto encrypted = RepoCache::encrypt (text, keyA);
    EXPECT_EQ (encrypted.getSize(), 24u);

    // Decrypting with the library's own class shows that the data is its plain output with nothing
    // added; it takes the padding off again, from 24 bytes to 16.
    juce::BlowFish (keyA.toRawUTF8(), 64).decrypt (encrypted);
    EXPECT_EQ (encrypted.getSize(), 16u);

    const auto packages = list (R"([{"slug":"a","n":1}])");
    EXPECT_EQ (juce::JSON::toString (RepoCache::decrypt (RepoCache::encrypt (packages, keyA), keyA)), juce::JSON::toString (packages));
    // A wrong key must give a void value and not garbage, because the loader takes void as the
    // sign to ask the service.
    EXPECT_TRUE (RepoCache::decrypt (RepoCache::encrypt (packages, keyA), keyB).isVoid());

    // Seven bytes are no whole number of 8-byte blocks, so this cannot be a cache.
    juce::MemoryBlock odd ("1234567", 7);
    EXPECT_TRUE (RepoCache::decrypt (odd, keyA).isVoid());
}

TEST (RepoCache, TheKeyComesFromTheDeploymentElseFromAPrivateFileOfTheUser)
{
    {
        // A valid key from the environment is used as it is, and no key file is created for the
        // user.
        WebClientFixture f ({ std::pair<juce::String, juce::String> { "VARDEL_REPO_CACHE_KEY", keyB } });
        EXPECT_EQ (f.web->repoCacheKey, keyB);
        EXPECT_FALSE (RepoCache::getUserKeyFile().exists());
    }

    // A malformed key is passed over, not an error: the manager falls back to the user's file and
    // creates it with a new key.
    WebClientFixture f ({ std::pair<juce::String, juce::String> { "VARDEL_REPO_CACHE_KEY", "not-a-key" } });
    const auto key = f.web->repoCacheKey;
    EXPECT_EQ (key.length(), 64);
    EXPECT_TRUE (key.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (modeOf (RepoCache::getUserKeyFile()), 0600);

    // The same user keeps the key; another studio root (another user) gets another.
    juce::AudioProcessorGraph owner;
    EXPECT_EQ (WebManager (owner).repoCacheKey, key);
    WebClientFixture other;
    EXPECT_NE (other.web->repoCacheKey, key);
}

TEST (RepoCache, AValidCacheIsUsedWithoutARequestUntilItsMomentPasses)
{
    WebClientFixture f;
    f.web->writeRepoCache (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1), list (R"([{"slug":"cached"}])"));
    EXPECT_EQ (modeOf (f.web->getRepoCacheFile()), 0600);
    // The service offers a different list, so the slug tells whether the cache or the service
    // answered.
    servePackages (f.service, R"([{"slug":"fresh"}])");

    EXPECT_EQ (f.web->loadPackageList()[0]["slug"].toString(), "cached");
    EXPECT_TRUE (f.service.received().empty());

    // One millisecond past the stored moment: the service is asked.
    SettingsStore::getInstance().setValue (f.web->repoCacheExpiryKey, juce::Time (juce::Time::currentTimeMillis() - 1).toISO8601 (false));
    EXPECT_EQ (f.web->loadPackageList()[0]["slug"].toString(), "fresh");
    // The count covers both loads, so the single request belongs to the second.
    EXPECT_EQ (f.service.receivedAt ("/api/v1/packages/").size(), 1u);
}

TEST (RepoCache, ACacheOfAnotherKeyOrADamagedOneAsksTheService)
{
    for (const bool damaged : { false, true })
    {
        WebClientFixture f;
        // With the moment an hour ahead, only an unreadable file can be the reason for the
        // request.
        const auto ahead = juce::Time::getCurrentTime() + juce::RelativeTime::hours (1);
        f.web->writeRepoCache (ahead, list (R"([{"slug":"cached"}])"));

        // Either the file is spoiled and the key kept, or the file is whole and the manager's key
        // no longer fits it.
        if (damaged)
            f.web->getRepoCacheFile().replaceWithText ("not a cache");
        else
            f.web->repoCacheKey = keyB;

        servePackages (f.service, R"([{"slug":"fresh"}])");
        EXPECT_EQ (f.web->loadPackageList()[0]["slug"].toString(), "fresh") << damaged;
        EXPECT_EQ (f.service.receivedAt ("/api/v1/packages/").size(), 1u);
    }
}

TEST (RepoCache, TheCacheLastsUntilTwentyMinutesBeforeTheFirstLinkExpires)
{
    WebClientFixture f;
    // Signed at 09:50 UTC for 20 minutes: valid until 10:10, cached until 09:50.
    const auto link = f.service.getOrigin() + "/p.zip?X-Amz-Date=20990301T095000Z&X-Amz-Expires=1200&X-Amz-Signature=s";
    // The second package has no link, which does not keep the list from being cached.
    servePackages (f.service, R"([{"slug":"p","pkg_url":")" + link.toStdString() + R"("},{"slug":"q"}])");

    const auto loaded = f.web->loadPackageList();
    ASSERT_EQ (loaded.size(), 2);
    const auto stored = SettingsStore::getInstance().getValue (f.web->repoCacheExpiryKey).toString();
    // Compared as milliseconds, because the stored text may write the same moment in another ISO
    // form.
    EXPECT_EQ (juce::Time::fromISO8601 (stored).toMilliseconds(), juce::Time::fromISO8601 ("20990301T095000Z").toMilliseconds());
    EXPECT_EQ (f.web->getRepoCacheExpiry().toMilliseconds(), juce::Time::fromISO8601 ("20990301T095000Z").toMilliseconds());
    EXPECT_EQ (juce::JSON::toString (f.web->readRepoCache()), juce::JSON::toString (loaded));

    // A list whose first link tells no expiry is cached for no time at all.
    servePackages (f.service, R"([{"slug":"p","pkg_url":"https://x/p.zip"}])");
    // The moment stored above lies far ahead and would let the cache answer, so it is moved into
    // the past to force a request.
    SettingsStore::getInstance().setValue (f.web->repoCacheExpiryKey, juce::Time (juce::Time::currentTimeMillis() - 1).toISO8601 (false));
    f.web->loadPackageList();
    // Zero is the start of 1970, which is long past, so the next load asks again.
    EXPECT_EQ (f.web->getRepoCacheExpiry().toMilliseconds(), 0);

    // An empty list is kept but not cached.
    servePackages (f.service, "[]");
    // The lists loaded above left a file; without it, the check at the end shows that the empty
    // list wrote none.
    f.web->getRepoCacheFile().deleteFile();
    f.web->fetchPackageList();
    EXPECT_EQ (f.web->getPackageList().size(), 0);
    // A void value also has size 0, so only this tells an empty list from no list.
    EXPECT_TRUE (f.web->getPackageList().isArray());
    EXPECT_FALSE (f.web->getRepoCacheFile().exists());
}

TEST (RepoCache, ThumbnailsAreStoredUnderTheirSlugOnlyFromWebLinks)
{
    WebClientFixture f;
    FakeWebService::Reply png;
    // The length of 17 takes in the literal's closing zero byte, so the comparison below also
    // shows that a zero survives.
    png.body = std::string ("\x89PNG\r\n\x1a\n-picture", 17);
    png.contentType = "image/png";
    f.service.route ("GET", "/thumbs/good.png", png);
    f.service.route ("GET", "/thumbs/missing.png", FakeWebService::Reply::json (404, R"({"detail":"Not found."})"));

    const auto origin = f.service.getOrigin().toStdString();
    // The checks below go by position: 0 succeeds, 1 has no thumbnail, 2 fails to download, 3 to 5
    // have slugs that are refused as file names, and 6 and 7 have links that are not fetched. Dots
    // are allowed inside a slug but not at its start.
    auto packages = list ((R"([
        {"slug":"good-one_1.2", "thumbnail":")" + origin + R"(/thumbs/good.png"},
        {"slug":"none"},
        {"slug":"missing", "thumbnail":")" + origin + R"(/thumbs/missing.png"},
        {"slug":"../escape", "thumbnail":")" + origin + R"(/thumbs/good.png"},
        {"slug":".hidden", "thumbnail":")" + origin + R"(/thumbs/good.png"},
        {"slug":"a/b", "thumbnail":")" + origin + R"(/thumbs/good.png"},
        {"slug":"local", "thumbnail":"file:///etc/hostname"},
        {"slug":"elsewhere", "thumbnail":"http://198.51.100.7/t.png"}
    ])").c_str());

    // Downloads the thumbnails before the list is stored and puts local paths in place of the
    // links. Copies of a juce::var share their objects, so the change also shows in this list.
    f.web->writeRepoCache (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1), packages);

    const auto folder = f.web->getThumbnailCacheFolder();
    EXPECT_EQ (folder.getFullPathName(), f.web->getUserCacheFolder().getChildFile ("ThumbnailCaches").getFullPathName());

    const auto good = folder.getChildFile ("good-one_1.2.png");
    juce::MemoryBlock written;
    ASSERT_TRUE (good.loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock (png.body.data(), png.body.size()));

    // Folders are counted too, so a subfolder made for a/b would show up.
    const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
    EXPECT_EQ (files.size(), 1) << "nothing but the one good picture";
    // From the thumbnail folder, ../escape would lead to this place.
    EXPECT_FALSE (f.web->getUserCacheFolder().getChildFile ("escape.png").exists());

    const auto cached = f.web->readRepoCache();
    EXPECT_EQ (cached[0]["thumbnail"].toString(), good.getFullPathName());
    EXPECT_EQ (packages[0]["thumbnail"].toString(), good.getFullPathName()) << "the caller's list names the file too";
    EXPECT_FALSE (cached[1].hasProperty ("thumbnail"));
    // A failed download still names the file it would have had, unlike a refused slug or link,
    // which reads as empty.
    EXPECT_EQ (cached[2]["thumbnail"].toString(), folder.getChildFile ("missing.png").getFullPathName());
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ (cached[i]["thumbnail"].toString(), "") << cached[i]["slug"].toString();
}

TEST (RepoCache, AWriterKilledMidWriteLeavesTheOldCacheReadable)
{
    WebClientFixture f;
    f.web->writeRepoCache (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1), list (R"([{"slug":"old"}])"));
    const auto target = f.web->getRepoCacheFile();
    ASSERT_EQ (f.web->readRepoCache()[0]["slug"].toString(), "old");

    // A large write in another process, killed while it runs.
    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (juce::StringArray { findTestTool ("vardel_web_tool").getFullPathName(), "write-private",
                                                   target.getFullPathName(), "256" }));
    // Killed once its temporary file exists, while it writes.
    auto writing = [&] { return target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*repo-cache_temp_*").size() > 0; };
    // Looks every millisecond, for at least 20 seconds if need be, so that the kill follows soon
    // after the temporary file appears.
    for (int waited = 0; ! writing() && waited < 20000; ++waited)
        juce::Thread::sleep (1);
    // Looks once more: had the writer already finished with its temporary file, the test would
    // prove nothing, so it fails here.
    ASSERT_TRUE (writing());
    ASSERT_TRUE (writer.kill());
    // The process must be gone before the target is read, or it could still be writing.
    writer.waitForProcessToFinish (10000);

    const auto after = f.web->readRepoCache();
    ASSERT_TRUE (after.isArray()) << target.getSize();
    EXPECT_EQ (after[0]["slug"].toString(), "old");
}

TEST (RepoCache, ConcurrencyLoadsRunOneAtATime)
{
    WebClientFixture f;
    std::atomic<int> inFlight { 0 }, most { 0 };
    // The handler counts the requests inside it at once. If two loads overlapped, the second would
    // raise inFlight to 2 and most would keep that.
    f.service.route ("GET", "/api/v1/packages/", [&] (const FakeWebService::Received&)
    {
        most = std::max (most.load(), ++inFlight);
        // Holds each request open long enough for another load to run into it if nothing kept them
        // apart.
        juce::Thread::sleep (100);
        --inFlight;
        return FakeWebService::Reply::json (200, R"([{"slug":"p"}])");
    });

    std::vector<std::thread> loads;
    for (int i = 0; i < 4; ++i)
        loads.emplace_back ([&] { EXPECT_EQ (f.web->loadPackageList().size(), 1); });
    for (auto& t : loads)
        t.join();

    EXPECT_EQ (most.load(), 1);
    // The list has no link with an expiry, so it is not cached for any time and each of the four
    // loads must ask.
    EXPECT_EQ (f.service.receivedAt ("/api/v1/packages/").size(), 4u);
}

//==============================================================================
TEST (PresetLists, ThePresetAnswerGivesTheCatalogueWithItsSynonyms)
{
    struct Case { bool success; const char* body; const char* expected; };
    // An empty expected text stands for a void result. Synonyms are added only to a catalogue that
    // is an object; a list has no place for them. An unsuccessful response gives nothing even when
    // its body is good.
    const Case cases[] = {
        { true,  R"({"preset_browser":{"version":3},"synonyms":{"big":["huge"]}})", R"({"version":3,"synonyms":{"big":["huge"]}})" },
        { true,  R"({"preset_browser":{"version":3}})",                             R"({"version":3})" },
        { true,  R"({"preset_browser":[1,2],"synonyms":{}})",                       "[1,2]" },
        { true,  "not json",                                                        "" },
        { false, R"({"preset_browser":{"version":3}})",                             "" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parsePresetsResponse (makeResponse (c.success, c.body));
        // Both sides are printed again in one-line form, so spacing in the table does not matter.
        const auto expected = juce::String (c.expected).isEmpty() ? juce::String() : juce::JSON::toString (juce::JSON::parse (c.expected), true);
        EXPECT_EQ (parsed.isVoid() ? juce::String() : juce::JSON::toString (parsed, true), expected) << c.body;
    }
}

TEST (PresetLists, PresetsAreFetchedOnceWhileAllowedAndRepeatedOnlyAfterARefresh)
{
    {
        WebClientFixture f;
        f.signIn ("a", "r");
        // With this setting off, a signed-in user still sends no request.
        SettingsStore::getInstance().setValue (settings_keys::enable_vswpb, false);
        f.service.route ("GET", "/api/v1/presets/", FakeWebService::Reply::json (200, R"({"preset_browser":{"version":1}})"));
        EXPECT_FALSE (f.web->fetchPresets());
        EXPECT_TRUE (f.service.received().empty());
    }

    WebClientFixture f;
    f.signIn ("a", "r");
    EXPECT_TRUE (f.web->setUpPresetBrowserData());
    // Only the refreshed token a2 is accepted. The user signs in with a, so the first attempt gets
    // a 401.
    f.service.route ("GET", "/api/v1/presets/", [] (const FakeWebService::Received& r)
    {
        return r.hasLine ("authorization: Bearer a2") ? FakeWebService::Reply::json (200, R"({"preset_browser":{"version":1}})")
                                                      : FakeWebService::Reply::json (401, "{}");
    });

    // A busy refresh gives no repeat.
    {
        // The load runs on another thread because a JUCE lock can be entered again by the thread
        // that holds it, and would not look busy from here.
        const juce::ScopedLock refreshing (f.user().getRefreshLock());
        std::thread other ([&] { EXPECT_TRUE (f.web->loadPresetsList().isVoid()); });
        other.join();
    }
    EXPECT_EQ (f.service.receivedAt ("/api/v1/presets/").size(), 1u);

    f.service.route ("POST", "/api/v1/token/refresh/", FakeWebService::Reply::json (200, R"({"access":"a2","refresh":"r2"})"));
    EXPECT_TRUE (f.web->fetchPresets());
    EXPECT_EQ (f.web->getPresets()["version"], juce::var (1));
    EXPECT_FALSE (f.web->fetchPresets()) << "a catalogue is fetched once";
    // One request came from the load during the busy refresh and two from the first fetch, the 401
    // and its repeat. The second fetch added none.
    EXPECT_EQ (f.service.receivedAt ("/api/v1/presets/").size(), 3u);
}

TEST (PresetLists, ThePopUpIsTheParsedAnswerOrNothing)
{
    WebClientFixture f;
    f.signIn ("a", "r");
    f.service.route ("GET", "/api/v1/notifications/active/", FakeWebService::Reply::json (200, R"({"slug":"spring","url":"https://x/p"})"));
    f.web->fetchPopups();
    EXPECT_EQ (f.web->getPopups()["slug"].toString(), "spring");

    // A failed answer must also clear the pop-up that the first fetch left.
    f.service.route ("GET", "/api/v1/notifications/active/", FakeWebService::Reply::json (401, "{}"));
    f.web->fetchPopups();
    EXPECT_TRUE (f.web->getPopups().isVoid());
    EXPECT_TRUE (f.service.receivedAt ("/api/v1/token/refresh/").empty()) << "no refresh for the pop-up";

    // Nothing listens at this origin, so the request fails without any status; that gives no
    // pop-up and exactly one report.
    WebClientFixture closed ({ { "VARDEL_WEB_SERVICE_ORIGIN", closedLoopbackOrigin() } });
    closed.web->fetchPopups();
    EXPECT_TRUE (closed.web->getPopups().isVoid());
    EXPECT_EQ (closed.reportsOf ("webManager.getPopupData").size(), 1);
}
