/*
 * Checks what the service hands out from its content folder: the package list, archives,
 * thumbnails, the merged preset catalogue and the sound library. The fixture signs in once in
 * SetUp and keeps the access token for the routes that ask for one. Archives work differently:
 * packages() returns addresses that carry an expiry and a signature, and archiveLink() turns one
 * into a path that is fetched without a token. Expected bytes come from ContentFixture, so replies
 * are compared with what the fixture says the files contain.
 */
#include "ServiceTestSupport.h"

#include <regex>

namespace vardel::service::test
{
namespace
{
    /** The path and query of an address of the service. */
    std::string pathOf (const std::string& address)
    {
        const auto start = address.find ('/', address.find ("//") + 2);
        return start == std::string::npos ? std::string() : address.substr (start);
    }

    // Changes the first occurrence and returns the text as it was when there is none. A test row
    // whose pattern no longer fits would thus send the good link and fail on its status.
    std::string replaced (std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    }
}

class ContentRoutes : public ServiceTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because getting a token takes a running service.
        ServiceTest::SetUp();
        access = accessToken();
    }

    nlohmann::json packages()
    {
        const auto reply = client().Get ("/api/v1/packages/", bearer (access));
        EXPECT_TRUE (reply && reply->status == 200);
        // Without an answer this is a null value, which has no entries, so archiveLink() then
        // finds nothing and returns an empty path.
        return reply ? parseJson (reply->body) : nlohmann::json();
    }

    std::string archiveLink (const std::string& slug)
    {
        // Asks for a new list on each call, so the link is signed at the current time of the test
        // clock. A package without an archive gives an empty path, as does an unknown slug.
        for (const auto& entry : packages())
            if (entry["slug"] == slug)
                return pathOf (entry["pkg_url"].get<std::string>());
        return {};
    }

    std::string access;
};

TEST_F (ContentRoutes, PackageListLinksWhatTheContentFolderHolds)
{
    EXPECT_EQ (client().Get ("/api/v1/packages/")->status, 401);

    const auto list = packages();
    // Has to stop the test on a wrong count, since the loop below uses the same index for the
    // three expected rows.
    ASSERT_EQ (list.size(), 3u);
    const auto origin = service->get().getOrigin();

    struct Expected
    {
        const char* slug;
        bool archive, thumbnail;
    };
    // Covers a package with both files, one with an archive alone and one with neither. The order
    // counts too, because rows are compared by position.
    const Expected expected[] = { { "forest", true, true }, { "city", true, false }, { "factory", false, false } };

    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        const auto& e = expected[i];
        EXPECT_EQ (entry["slug"], e.slug);
        // The folder's own archive entry must stay out of the reply; clients get the signed
        // address instead.
        EXPECT_FALSE (entry.contains ("archive"));
        EXPECT_EQ (entry["version"], "1.0.0");
        EXPECT_EQ (entry["desc"].get<std::string>().empty(), false);

        const auto url = entry["pkg_url"].get<std::string>();
        if (e.archive)
            EXPECT_TRUE (std::regex_match (url, std::regex (origin + "/archives/" + e.slug + R"(\.zip\?expires=\d+&signature=[A-Za-z0-9_-]+)"))) << url;
        else
            EXPECT_EQ (url, "");

        EXPECT_EQ (entry["thumbnail"], e.thumbnail ? origin + "/media/" + e.slug + ".png" : "");
    }
}

TEST_F (ContentRoutes, ArchivesAnswerRangesAsTheDownloaderAsks)
{
    const auto link = archiveLink ("forest");
    const auto bytes = ContentFixture::archiveBytes ("forest");

    // The first byte, a resumed download and the last byte. For an archive of 5000 bytes,
    // "bytes=1000-" has to give "bytes 1000-4999/5000" and 4000 bytes. Even a range from 0 is
    // answered with 206. The fixture's archive must be longer than 1000 bytes for the middle case.
    for (const std::size_t start : { (std::size_t) 0, (std::size_t) 1000, bytes.size() - 1 })
    {
        const auto reply = client().Get (link, { { "Range", "bytes=" + std::to_string (start) + "-" } });
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->status, 206) << start;
        EXPECT_EQ (reply->get_header_value ("Content-Range"),
                   "bytes " + std::to_string (start) + "-" + std::to_string (bytes.size() - 1) + "/" + std::to_string (bytes.size()));
        // Compared inside EXPECT_TRUE so that a failure doesn't print the whole binary body.
        EXPECT_TRUE (reply->body == bytes.substr (start)) << start;
    }

    const auto whole = client().Get (link);
    EXPECT_EQ (whole->status, 200);
    EXPECT_TRUE (whole->body == bytes);

    const auto beyond = client().Get (link, { { "Range", "bytes=" + std::to_string (bytes.size() + 10) + "-" } });
    ASSERT_TRUE (beyond) << httplib::to_string (beyond.error());
    EXPECT_EQ (beyond->status, 416);
}

TEST_F (ContentRoutes, ArchiveLinksMustBeSignedAndCurrent)
{
    const auto link = archiveLink ("forest");
    // The pattern matches the whole link and keeps its one group, which leaves the digits of the
    // expiry.
    const auto expires = std::regex_replace (link, std::regex (R"(.*expires=(\d+).*)"), "$1");
    const auto signature = std::regex_replace (link, std::regex (R"(.*signature=)"), "");
    auto flipped = signature;
    // Swaps one letter for another, so the signature keeps its length and its alphabet and is
    // wrong in value alone.
    flipped[0] = flipped[0] == 'A' ? 'B' : 'A';

    struct Case
    {
        const char* what;
        std::string path;
        int status;
    };
    // The last three rows carry forest's signature, which doesn't fit their names, yet they expect
    // 404 and not 403: the name is looked up before the signature is checked. "%2F" is an encoded
    // slash, which has to be refused as well once it is decoded.
    const Case cases[] = {
        { "as listed", link, 200 },
        { "signature changed", replaced (link, signature, flipped), 403 },
        { "no signature", replaced (link, "&signature=" + signature, ""), 403 },
        { "expiry moved", replaced (link, expires, std::to_string (std::stoll (expires) + 1)), 403 },
        { "another package's name", replaced (link, "/forest.zip", "/city.zip"), 403 },
        { "not listed", replaced (link, "/forest.zip", "/unknown.zip"), 404 },
        { "shipped by the program", replaced (link, "/forest.zip", "/factory.zip"), 404 },
        { "out of the folder", replaced (link, "/forest.zip", "/..%2Fpackages.json"), 404 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (client().Get (c.path)->status, c.status) << c.what << ": " << c.path;

    // Six hours are 21,600 seconds. The link is the one that gave 200 above, so its age is what
    // changed.
    clock.advance (6 * 60 * 60);
    EXPECT_EQ (client().Get (link)->status, 403) << "expired";
}

TEST_F (ContentRoutes, ListedFilePathsStayInsideTheContentFolder)
{
    // The file is really there, so the empty address below comes from the refusal to leave the
    // folder and not from a missing file.
    writeFile (folder.path / "outside.zip", "secret");
    writeFile (content / "packages.json", nlohmann::json::array ({ { { "slug", "escape" }, { "name", "Escape" }, { "archive", "../outside.zip" },
                                                                   { "thumbnail", "/etc/passwd" } } }).dump());
    // The running service is destroyed before its successor is built. Assigning the new one
    // directly would construct it while the old one still had the same data folder open.
    service.reset();
    ServiceOptions options;
    options.contentFolder = content;
    options.dataFolder = data;
    options.clock = clock.clock();
    service = std::make_unique<RunningService> (options);
    access = accessToken();

    const auto list = packages();
    // The package stays in the list; it merely loses the addresses of files it may not offer.
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]["pkg_url"], "");
    EXPECT_EQ (list[0]["thumbnail"], "");
    EXPECT_EQ (client().Get ("/media/escape.png")->status, 404);
}

TEST_F (ContentRoutes, ThumbnailsOfListedPackagesOnly)
{
    const auto thumbnail = client().Get ("/media/forest.png");
    ASSERT_TRUE (thumbnail);
    EXPECT_EQ (thumbnail->status, 200);
    EXPECT_EQ (thumbnail->body, "\x89PNG forest thumbnail");
    EXPECT_EQ (thumbnail->get_header_value ("Content-Type"), "image/png");
    // city is a listed package but has no thumbnail, so being listed isn't enough.
    EXPECT_EQ (client().Get ("/media/city.png")->status, 404);
    EXPECT_EQ (client().Get ("/media/nothing.png")->status, 404);
}

TEST_F (ContentRoutes, PresetCatalogueMergesEveryPackagesCatalogue)
{
    EXPECT_EQ (client().Get ("/api/v1/presets/")->status, 401);

    const auto reply = client().Get ("/api/v1/presets/", bearer (access));
    ASSERT_TRUE (reply);
    ASSERT_EQ (reply->status, 200);
    const auto catalogue = parseJson (reply->body);
    EXPECT_EQ (catalogue["version"], "2");

    std::vector<std::string> categoryIds;
    // Each category is an object with a single key, and that key is its id.
    for (const auto& category : catalogue["categories"])
        categoryIds.push_back (category.begin().key());
    // The shared category appears once, at the place where it was first met, although its fields
    // come from the last package that has it. The categories of one package follow in package
    // order.
    EXPECT_EQ (categoryIds, (std::vector<std::string> { "ambience", "forest-own", "city-own", "factory-own" }));
    EXPECT_EQ (catalogue["categories"][0]["ambience"]["description"], "from factory") << "the later package's fields";

    std::vector<std::string> shared;
    for (const auto& preset : catalogue["presets"]["ambience"])
        shared.push_back (preset["name"]);
    // Presets of a shared category are joined and not replaced: two from each of the three
    // packages, in package order.
    EXPECT_EQ (shared, (std::vector<std::string> { "forest 0", "forest 1", "city 0", "city 1", "factory 0", "factory 1" }));
    EXPECT_EQ (catalogue["presets"]["city-own"].size(), 2u);
}

//==============================================================================
using SoundLibrary = ContentRoutes;

TEST_F (SoundLibrary, PagesAndFiltersTheListing)
{
    struct Case
    {
        std::string query;
        std::vector<int> ids;
        bool hasMore;
    };
    // With three sounds and a page size of 2, the first page has more to come, the second holds
    // the last one, and a third is empty but still a 200. Search and category names ignore case,
    // several cat_ids without groups match any of them, and "new" narrows a category further.
    const Case cases[] = {
        { "page=1&page_size=500", { 101, 102, 103 }, false },
        { "page=1&page_size=2", { 101, 102 }, true },
        { "page=2&page_size=2", { 103 }, false },
        { "page=3&page_size=2", {}, false },
        { "page=1&page_size=500&search=rain", { 101 }, false },
        { "page=1&page_size=500&search=WOOD", { 103 }, false },
        { "page=1&page_size=500&new=1", { 101, 103 }, false },
        { "page=1&page_size=500&cat_ids=Wind,Foley", { 102, 103 }, false },
        { "page=1&page_size=500&cat_ids=Weather,Rain&cat_id_groups=1,1", { 101 }, false },
        { "page=1&page_size=500&cat_ids=weather&new=1", { 101 }, false },
    };

    for (const auto& c : cases)
    {
        const auto reply = client().Get ("/sfx/api/load-more/?" + c.query, bearer (access));
        ASSERT_TRUE (reply);
        ASSERT_EQ (reply->status, 200) << c.query;
        const auto listing = parseJson (reply->body);
        std::vector<int> ids;
        for (const auto& sound : listing["results"])
            ids.push_back (sound["id"]);
        EXPECT_EQ (ids, c.ids) << c.query;
        EXPECT_EQ (listing["has_more"].get<bool>(), c.hasMore) << c.query;
    }

    // No page_size is sent here, so the route has to supply one by itself.
    const auto first = parseJson (client().Get ("/sfx/api/load-more/?page=1", bearer (access))->body)["results"][0];
    EXPECT_EQ (first["name"], "Rain Heavy");
    EXPECT_EQ (first["file_name"], "Rain Heavy.wav");
    EXPECT_EQ (first["duration"], 2.0);
    EXPECT_EQ (first["is_new"], true);
    EXPECT_EQ (first["categories"], nlohmann::json ({ "Rain", "Weather" }));

    // Pages count from 1, and a page size of 501 is refused rather than cut down to the 500
    // accepted above.
    for (const auto* bad : { "page=0", "page=x", "page_size=501", "page=1&cat_ids=a&cat_id_groups=x" })
        EXPECT_EQ (client().Get (std::string ("/sfx/api/load-more/?") + bad, bearer (access))->status, 400) << bad;
    EXPECT_EQ (client().Get ("/sfx/api/load-more/?page=1")->status, 401);
}

TEST_F (SoundLibrary, PreviewsAndMastersOfListedSounds)
{
    // One loop covers both routes, and the flag also picks the bytes to expect, so a route that
    // served the other kind of file would fail wherever the two differ.
    for (const auto master : { false, true })
    {
        const std::string route = master ? "/sfx/api/stream/" : "/sfx/api/preview/";
        const auto reply = client().Get (route + "102/", bearer (access));
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->status, 200);
        EXPECT_EQ (reply->get_header_value ("Content-Type"), "audio/wav");
        EXPECT_TRUE (reply->body == ContentFixture::soundBytes (102, master)) << route;

        EXPECT_EQ (client().Get (route + "102/")->status, 401);
        EXPECT_EQ (client().Get (route + "999/", bearer (access))->status, 404);
    }
    // The extra parameter changes nothing in the status: the answer is a direct 200 and not a
    // redirect.
    EXPECT_EQ (client().Get ("/sfx/api/stream/101/?presigned=1", bearer (access))->status, 200);
}
}
