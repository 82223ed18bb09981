/*
 * Runs installers inside the test process against the fake web service or a local archive, and
 * checks what they leave on disk, what they report and how they resume. The install helper makes
 * an installer, runs its thread to the end and keeps the final state and unpacking error for the
 * checks. Failures are compared as state numbers, such as 14 for a failed download and 15 for
 * failed unpacking. Content folders and caches carry over from one install to the next within a
 * test, so a test clears them or counts on them.
 */
#include "InstallerFixture.h"

#include "support/FileChecks.h"

using namespace vardel::test;

namespace
{
// Adds a one-call install for tests that need just the result. Tests that watch or stop a running
// installer make it themselves.
class PackageInstallerTest : public InstallerFixture
{
protected:
    /** Installs a package whose list entry is given, to the end, and returns the reported failure (0: none). */
    int install (const juce::String& slug, const juce::var& listEntry, const PackageInstaller::FreeSpaceQuery& freeSpace = {})
    {
        auto installer = makeInstaller (slug, listEntry);
        // An empty function leaves the installer's own query in place.
        if (freeSpace)
            installer->setFreeSpaceQuery (freeSpace);
        captureStdout ([&] { runToEnd (*installer); });
        // Read after the thread has ended, and kept here because the installer is destroyed when
        // this method returns.
        lastExtractError = installer->getExtractError();
        lastState = installer->getState();
        const std::lock_guard<std::mutex> guard (outcome->lock);
        // Takes the last failure in the current Outcome, so a failure from an earlier install
        // would be returned again if the Outcome were not replaced in between.
        return outcome->failures.empty() ? 0 : outcome->failures.back();
    }

    juce::String url (const std::string& path) const { return web.getOrigin() + juce::String (path); }

    juce::String lastExtractError;
    int lastState = -1;
};
}

TEST_F (PackageInstallerTest, InstallsFromTheWebIntoTheFourFoldersAndLeavesNoCache)
{
    // Level 0 keeps the archive at a little over 12 MiB. Together with the delayed reply, this
    // gives the poller time to see the download advance.
    const auto archive = makeArchive (packageEntries ("forest", "forest", "1.0.0", 12 * 1024 * 1024), 0);
    FakeWebService::Reply slow;
    slow.blockDelayMs = 2;
    serveArchive ("/dl/pack.zip", archive, slow);

    // The route is registered without the query, while the installer gets the full link. The
    // checks below need both: the query must reach the server but must not be kept in the package.
    auto installer = makeInstaller ("forest", entry ("forest", url ("/dl/pack.zip?Expires=99999999999&Signature=abc"), md5Of (archive)));

    // What a poller on another thread sees.
    std::vector<int> states;
    // The poller alone writes both lists while it runs, and the test reads them after join, so
    // they need no lock. The polling flag is shared while both threads run and is therefore
    // atomic.
    std::vector<double> progress;
    std::atomic<bool> polling { true };
    std::thread poller ([&]
    {
        // One more read once the install has ended, so that its last state is always seen.
        for (bool last = false; ! last;)
        {
            // The flag is read before the state. Read after it, the flag could turn false between
            // the two, and the loop would end without having seen the final state.
            last = ! polling;
            const auto state = (int) installer->getState();
            // Repeats are dropped, so the list holds just the changes; progress keeps each sample.
            if (states.empty() || states.back() != state)
                states.push_back (state);
            progress.push_back (installer->getProgress());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    captureStdout ([&] { runToEnd (*installer); });
    polling = false;
    // The join comes before the first ASSERT, which may return from the test: destroying a thread
    // that was not joined ends the whole program.
    poller.join();

    ASSERT_EQ (installer->getState(), PackageInstaller::Installed);
    {
        const std::lock_guard<std::mutex> guard (outcome->lock);
        EXPECT_EQ (outcome->completions, 1);
        EXPECT_TRUE (outcome->failures.empty());
        ASSERT_NE (outcome->package, nullptr);
        // The query carries the signature, so the stored address has to stop at the path.
        EXPECT_EQ (outcome->package->downloadUrl, url ("/dl/pack.zip")) << "the link's query is never kept";
    }

    const auto f = folders();
    EXPECT_EQ (f.presets.getChildFile ("Wind/Gust.vsp").loadFileAsString(), "<PLUGIN version=\"1.0.0\"/>");
    EXPECT_TRUE (f.thumbnails.getChildFile ("Gust.png").existsAsFile());
    EXPECT_EQ (f.factoryAssets.getChildFile ("forest/Wind/gust.wav").getSize(), 12 * 1024 * 1024);
    EXPECT_TRUE (f.manifests.getChildFile ("forest/1.0.0/manifest.json").existsAsFile());
    EXPECT_TRUE (listTree (caches()).empty()) << listTree (caches()).size();
    EXPECT_TRUE (listTree (stateFolder()).empty());

    // The request asked for the whole archive as a range, with the signed link.
    const auto requests = web.receivedAt ("/dl/pack.zip");
    ASSERT_FALSE (requests.empty());
    EXPECT_TRUE (requests.back().hasLine ("Range: bytes=0-")) << "sent as Range:bytes=0-, read back as name and value";
    EXPECT_EQ (requests.back().queryParameter ("Signature"), "abc");

    // States keep the install's order, and progress never falls, moves in steps of at most 4 MiB and ends at 1.
    const std::vector<int> order { 0, 5, 6, 2, 4, 3, 9, 10, 7, 8, 11, 23 };
    // The position moves forward alone, so each seen state must stand at or after the one before
    // it. States 0, 5, 2, 23 move it to 0, 1, 3 and 11; the skipped 6 is allowed, as the poller
    // can miss a short state. A state that comes too late runs the position to 12, and the check
    // fails.
    size_t at = 0;
    for (const auto state : states)
    {
        while (at < order.size() && order[at] != state)
            ++at;
        EXPECT_LT (at, order.size()) << "state " << state << " out of order";
    }
    // Other states may slip between two polls, but this one has to be seen.
    EXPECT_NE (std::find (states.begin(), states.end(), 2), states.end());
    EXPECT_EQ (states.back(), 23);

    // The poller may miss the short last read, never a whole chunk.
    const double step = (4.0 * 1024 * 1024 + 65536.0) / (double) archive.getSize();
    // For this archive the allowed step is just under 0.339: 4 MiB plus 64 KiB, divided by a
    // little over 12 MiB. The tiny extra term absorbs rounding in the subtraction.
    for (size_t i = 1; i < progress.size(); ++i)
    {
        EXPECT_GE (progress[i], progress[i - 1]);
        EXPECT_LE (progress[i] - progress[i - 1], step + 1e-9);
    }
    EXPECT_EQ (progress.back(), 1.0);

    // The new presets are marked once the message arrives.
    EXPECT_TRUE (pumpMessagesUntil ([this] { const std::lock_guard<std::mutex> guard (outcome->lock); return outcome->presetMarks > 0; }, 5000));
    const std::lock_guard<std::mutex> guard (outcome->lock);
    // The preset is named without its folder and extension: Wind/Gust.vsp becomes Gust.
    EXPECT_EQ (outcome->newPresets, juce::StringArray ({ "Gust" }));
}

TEST_F (PackageInstallerTest, EachFailingStepReportsItsStateOnceWithBothTags)
{
    const auto good = makeArchive (packageEntries ("forest", "forest", "1.0.0"));
    serveArchive ("/good.zip", good);
    // The top folder is other, while the manifest inside still says forest.
    const auto wrongTop = makeArchive (packageEntries ("other", "forest", "1.0.0"));
    serveArchive ("/wrong-top.zip", wrongTop);
    auto missingAssetEntries = packageEntries ("forest", "forest", "1.0.0");
    // Drops the asset, which the manifest still lists.
    missingAssetEntries.pop_back();
    const auto missingAsset = makeArchive (missingAssetEntries);
    serveArchive ("/missing-asset.zip", missingAsset);
    FakeWebService::Reply forbidden;
    // serveArchive leaves this status alone, so the full archive body arrives under a 403.
    forbidden.status = 403;
    serveArchive ("/forbidden.zip", good, forbidden);
    FakeWebService::Reply refused;
    refused.status = 416;
    serveArchive ("/refused.zip", good, refused);
    FakeWebService::Reply whole;   // a server that ignores the range: 200 and the whole archive
    whole.body.assign (static_cast<const char*> (good.getData()), good.getSize());
    // Routed directly, because serveArchive would turn the 200 into a 206.
    web.route ("GET", "/whole.zip", whole);
    // The reverse mismatch: the top folder is right, but the manifest names woods.
    const auto otherSlug = makeArchive (packageEntries ("forest", "woods", "1.0.0"));
    serveArchive ("/other-slug.zip", otherSlug);

    // Reports room for exactly four archives, which the case below expects to be too little, so
    // the installer must ask for more than that. The size is copied into the function.
    const auto good4x = [size = good.getSize()] (const juce::File&) { return (juce::int64) size * 4; };

    // failure is the expected state number. http is the status expected in the report's tag, with
    // 0 for a case that ends without an answer from a server.
    struct Case { const char* name; juce::String path; juce::String checksum; juce::String requirements; int failure; int http; };
    const auto md5 = md5Of (good);
    // Requirement failures expect status 0, as they come before any request, while the space case
    // expects 206 because the server has answered by then. The minimum 3.10.0 must be refused for
    // program 3.2.1, so versions are compared number by number: 10 is above 2, although as text
    // "3.10.0" sorts before "3.2.1".
    const Case cases[] = {
        { "checksum", "/good.zip", "0123456789abcdef0123456789abcdef", "{}", 16, 206 },
        { "ignored range", "/whole.zip", md5, "{}", 14, 200 },
        { "forbidden", "/forbidden.zip?Expires=1&Signature=s3cr3t", md5, "{}", 14, 403 },
        { "range refused", "/refused.zip", md5, "{}", 14, 416 },
        { "newer program needed", "/good.zip", md5, R"({"vs_minimum_version": "3.10.0"})", 17, 0 },
        { "older program needed", "/good.zip", md5, R"({"vs_maximum_version": "4"})", 17, 0 },
        { "space for exactly four archives", "/good.zip", md5, "{}", 13, 206 },
        { "top folder is not the slug", "/wrong-top.zip", md5Of (wrongTop), "{}", 20, 206 },
        { "manifest of another slug", "/other-slug.zip", md5Of (otherSlug), "{}", 20, 206 },
        { "missing asset", "/missing-asset.zip", md5Of (missingAsset), "{}", 21, 206 },
        { "not a web address", "file:///etc/passwd", md5, "{}", 1, 0 },
        { "nothing listening", closedLoopbackOrigin() + "/x.zip", md5, "{}", 1, 0 },
    };

    for (const auto& c : cases)
    {
        outcome = std::make_shared<Outcome>();
        // Every case uses the slug forest and so the same cache file. An archive or state left by
        // one case would let the next resume instead of starting fresh.
        for (const auto& folder : { caches(), stateFolder() })
            folder.deleteRecursively();
        // The recorder keeps the events of earlier cases, so the count is taken first and exactly
        // one more is expected afterwards.
        const auto events = reports.withLogger ("package.executeInstallStep").size();
        reporting.restart();
        // Paths starting with a slash belong to the fake server; the others are complete addresses
        // already.
        const auto address = c.path.startsWith ("/") ? url (c.path.toStdString()) : c.path;
        // The limited query is picked by the start of the case's name, so renaming that case would
        // run it with the real free space.
        const auto failure = install ("forest", entry ("forest", address, c.checksum, c.requirements),
                                      juce::String (c.name).startsWith ("space") ? PackageInstaller::FreeSpaceQuery (good4x) : nullptr);

        EXPECT_EQ (failure, c.failure) << c.name;
        EXPECT_EQ (lastState, c.failure) << c.name;
        {
            // The braces release the lock before the remaining checks.
            const std::lock_guard<std::mutex> guard (outcome->lock);
            EXPECT_EQ (outcome->failures.size(), 1u) << c.name;
            EXPECT_EQ (outcome->completions, 0) << c.name;
        }

        const auto reported = reports.withLogger ("package.executeInstallStep");
        // This has to be an ASSERT, since back() below needs at least one event.
        ASSERT_EQ (reported.size(), events + 1) << c.name;
        const auto& event = reported.back();
        EXPECT_EQ (event.message, juce::String (PackageInstaller::getStateName (c.failure))) << c.name;
        EXPECT_EQ (event.contexts.at ("tags").at ("package.install_state"), event.message) << c.name;
        EXPECT_EQ (event.contexts.at ("tags").at ("package.http_status"), juce::String (c.http)) << c.name;
        EXPECT_EQ (event.contexts.at ("package_info").at ("package_slug"), "forest") << c.name;
        EXPECT_TRUE (getSentryTags().empty()) << c.name << ": the tags go with the report";

        const auto crumbs = getSentryBreadcrumbs();
        ASSERT_FALSE (crumbs.empty()) << c.name;
        // The first crumb must come from the requirements check of this very case, even where that
        // check is what fails.
        EXPECT_EQ (crumbs.front().message, "Checking package requirements") << c.name;
        EXPECT_EQ (crumbs.front().type, "info") << c.name;
        EXPECT_EQ (crumbs.front().data["Plugin Version"], "3.2.1") << c.name;
        for (const auto& crumb : crumbs)
        {
            EXPECT_EQ (crumb.category, "Package Install") << c.name;
            EXPECT_EQ (crumb.data["Package Name"], "Forest Pack") << c.name;
            EXPECT_FALSE (crumb.data["url"].contains ("?")) << c.name << ": no signed part";
        }
        // Whenever a server answered, its crumb stays the last one, even if a later step such as
        // the checksum or the unpacking failed.
        if (c.http != 0)
        {
            EXPECT_EQ (crumbs.back().type, "http") << c.name;
            EXPECT_EQ (crumbs.back().data["status_code"], juce::String (c.http)) << c.name;
        }
        EXPECT_TRUE (folders().presets.getChildFile ("Wind/Gust.vsp").existsAsFile() == false) << c.name << ": nothing installed";
    }

    // Checksums compare without regard to case; three dotted limits around the program's 3.2.1.
    outcome = std::make_shared<Outcome>();
    caches().deleteRecursively();
    // A minimum with two parts works as well: 3.2.1 meets 3.2.
    EXPECT_EQ (install ("forest", entry ("forest", url ("/good.zip"), md5.toUpperCase(), R"({"vs_minimum_version": "3.2"})")), 0);
    EXPECT_EQ (lastState, PackageInstaller::Installed);
}

TEST_F (PackageInstallerTest, HostileArchivesFailUnpackingWithTheirTextAndChangeNoContentFolder)
{
    const auto outside = work.getChildFile ("secret.txt");
    juce::File (outside).replaceWithText ("secret");
    const auto link = work.getChildFile ("link.wav");
    // The link points to a file outside the content folders; its text is read again after each
    // case to show that nothing was written through it.
    ASSERT_TRUE (juce::File::createSymbolicLink (link, outside.getFullPathName(), true));

    // An earlier install whose files must stay as they are.
    const auto earlier = makeArchive (packageEntries ("forest", "forest", "1.0.0"));
    serveArchive ("/earlier.zip", earlier);
    ASSERT_EQ (install ("forest", entry ("forest", url ("/earlier.zip"), md5Of (earlier))), 0);
    // The paths of the 1.0.0 install, which every failed case must leave as they are.
    const auto before = contentTree();

    // Describes a change to one entry's recorded values; an unset value is left as written.
    struct Patch { int index; std::optional<juce::uint32> crc; std::optional<juce::uint32> size; };
    struct Case { const char* name; ZipFixtureEntry extra; std::vector<Patch> patches; juce::String text; };
    // Index 4 is the extra entry, after the four of packageEntries. The bomb holds 4 MiB of zeros
    // but is patched to claim 100 bytes, and the bad crc entry gets a checksum that does not match
    // its text; both must be called damaged.
    const Case cases[] = {
        { "link", { "forest/Factory Assets/forest/link.wav", {}, link }, {}, "Entry forest/Factory Assets/forest/link.wav is a symbolic link" },
        { "parent", ZipFixtureEntry::text ("forest/../../escape.txt", "x"), {}, "Entry forest/../../escape.txt is outside the target directory" },
        { "absolute", ZipFixtureEntry::text ("/tmp/escape.txt", "x"), {}, "Entry /tmp/escape.txt is outside the target directory" },
        { "bad crc", ZipFixtureEntry::text ("forest/Presets/Wind/Extra.vsp", "extra"), { { 4, 0x1234u, {} } }, "Entry forest/Presets/Wind/Extra.vsp is damaged" },
        { "bomb", { "forest/Factory Assets/forest/bomb.wav", juce::MemoryBlock (4 << 20, true) }, { { 4, {}, 100u } }, "Entry forest/Factory Assets/forest/bomb.wav is damaged" },
    };

    for (const auto& c : cases)
    {
        outcome = std::make_shared<Outcome>();
        // Version 2.0.0 gives the preset a different text, so a file that slipped into the content
        // folder would show up even under an unchanged path.
        auto entries = packageEntries ("forest", "forest", "2.0.0");
        // The bad entry goes last, behind four good ones, so the archive is valid up to that
        // point.
        entries.push_back (c.extra);
        const auto file = work.getChildFile (juce::String (c.name) + ".zip");
        writeZipFixture (file, entries, 9);
        // Patched before the bytes are loaded and hashed, so the MD5 matches the damaged archive
        // and the install gets past the checksum to the unpacking.
        for (const auto& patch : c.patches)
            patchZipEntry (file, patch.index, patch.crc, patch.size);
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        serveArchive ("/hostile.zip", data);

        EXPECT_EQ (install ("forest", entry ("forest", url ("/hostile.zip"), md5Of (data))), 15) << c.name;
        EXPECT_EQ (lastExtractError, c.text) << c.name;
        EXPECT_EQ (contentTree(), before) << c.name;
        EXPECT_EQ (folders().presets.getChildFile ("Wind/Gust.vsp").loadFileAsString(), "<PLUGIN version=\"1.0.0\"/>") << c.name;
        EXPECT_EQ (outside.loadFileAsString(), "secret");
        EXPECT_FALSE (juce::File ("/tmp/escape.txt").exists());
        EXPECT_EQ (listTree (caches()), std::vector<juce::String> { "forest.zip" }) << c.name << ": the archive stays, nothing unpacked";
        // The next case uses the same cache file, and a complete archive left there would be taken
        // for its download.
        caches().getChildFile ("forest.zip").deleteFile();
    }
}

TEST_F (PackageInstallerTest, InterruptedDownloadResumesFromTheBytesOnDisk)
{
    const auto archive = makeArchive (packageEntries ("forest", "forest", "1.0.0", 8 * 1024 * 1024), 0);
    // 5 MiB, or 5242880 bytes, of an archive a little over 8 MiB. The resumed request has to name
    // exactly this offset.
    constexpr int cut = 5 * 1024 * 1024;
    FakeWebService::Reply cutReply;
    cutReply.cutAfterBytes = cut;
    serveArchive ("/pack.zip", archive, cutReply);

    const auto listEntry = entry ("forest", url ("/pack.zip"), md5Of (archive));
    EXPECT_EQ (install ("forest", listEntry), 14);
    const auto stateFile = PackageInstaller::getDownloadStateFileFor ("forest");
    EXPECT_EQ ((juce::int64) juce::JSON::parse (stateFile)["bytesDownloaded"], cut);
    EXPECT_EQ (PackageInstaller::getArchiveFileFor ("forest").getSize(), cut);

    // Replaces the cut reply with a complete one at the same address, as an interrupted download
    // is picked up again under an unchanged link.
    serveArchive ("/pack.zip", archive);
    web.clearReceived();
    // Without a new Outcome, install would return the 14 of the first attempt again.
    outcome = std::make_shared<Outcome>();
    EXPECT_EQ (install ("forest", listEntry), 0);
    EXPECT_EQ (lastState, PackageInstaller::Installed);
    const auto requests = web.receivedAt ("/pack.zip");
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.back().header ("Range").value_or (""), "bytes=5242880-");
    // Once the install is complete the state file has to go, or a later download would start from
    // an old offset.
    EXPECT_FALSE (stateFile.exists());
    EXPECT_EQ (folders().factoryAssets.getChildFile ("forest/Wind/gust.wav").getSize(), 8 * 1024 * 1024);
}

TEST_F (PackageInstallerTest, UnreadableDownloadStateAndChangedArchivesStartAgainFromZero)
{
    const auto archive = makeArchive (packageEntries ("forest", "forest", "1.0.0"));
    serveArchive ("/pack.zip", archive);
    const auto listEntry = entry ("forest", url ("/pack.zip"), md5Of (archive));
    // Both files are written by hand below, to look like the remains of an earlier attempt.
    const auto partial = PackageInstaller::getArchiveFileFor ("forest");
    const auto stateFile = PackageInstaller::getDownloadStateFileFor ("forest");

    // firstRange is the range expected in the second request of the install, where the download
    // starts or resumes.
    struct Case { const char* name; const char* state; juce::String stored; juce::String firstRange; };
    const Case cases[] = {
        { "broken state", "{ nope", "garbage that is not the archive", "bytes=0-" },
        { "array state", "[]", "garbage", "bytes=0-" },
        // Bytes that are not the archive's: the range is refused (416) or the checksum fails later.
        { "longer than the archive", R"({"bytesDownloaded": 1})", juce::String::repeatedString ("x", (int) archive.getSize() + 10), "bytes=" + juce::String ((int) archive.getSize() + 10) + "-" },
    };

    for (const auto& c : cases)
    {
        outcome = std::make_shared<Outcome>();
        // The state and the partial archive must both exist before the installer starts. In the
        // last case the state claims 1 byte while the file is 10 bytes longer than the archive,
        // and the expected range follows the file's length, not the state.
        writeRawFile (stateFile, c.state);
        writeRawFile (partial, c.stored);
        web.clearReceived();

        EXPECT_EQ (install ("forest", listEntry), 0) << c.name;
        EXPECT_EQ (lastState, PackageInstaller::Installed) << c.name;
        const auto requests = web.receivedAt ("/pack.zip");
        // Two requests are the minimum: one that comes before the download, and the download
        // itself. The last case needs a further one, as its range past the end has to be followed
        // by a new start from zero.
        ASSERT_GE (requests.size(), 2u) << c.name;
        EXPECT_EQ (requests[1].header ("Range").value_or (""), c.firstRange) << c.name;
        EXPECT_EQ (requests.back().header ("Range").value_or (""), "bytes=0-") << c.name;
        EXPECT_FALSE (stateFile.exists()) << c.name;
        EXPECT_FALSE (partial.exists()) << c.name;
    }
}

TEST_F (PackageInstallerTest, PartialAnswerWithoutLengthTakesTheTotalOfItsRangeAndCompletesNextTime)
{
    const auto archive = makeArchive (packageEntries ("forest", "forest", "1.0.0", 300000));
    const auto size = (int) archive.getSize();
    // The handler below captures this copy, the size and the counter by reference, so they must
    // live until the last install has ended.
    const std::string bytes (static_cast<const char*> (archive.getData()), archive.getSize());
    // Atomic, because the server's handler changes it while the test's own thread runs.
    std::atomic<int> rangeRequests { 0 };

    // Ranges are answered without a length, the first one ending early but cleanly.
    web.route ("GET", "/pack.zip", [&] (const FakeWebService::Received& request)
    {
        FakeWebService::Reply reply;
        reply.status = 206;
        const auto range = request.header ("Range");
        // A request without a range gets the whole archive and is not counted.
        if (! range)
        {
            reply.body = bytes;
            return reply;
        }

        // Takes the number after the equals sign: "bytes=500-" gives 500.
        const auto start = (int) juce::String (*range).fromFirstOccurrenceOf ("=", false, false).getIntValue();
        // The first range stops halfway and later ones run to the end. With 1000 bytes, the first
        // answer carries bytes 0 to 499, and the next, asked from 500, carries 500 to 999.
        const auto end = rangeRequests++ == 0 ? size / 2 : size;
        // With no length to go by, the installer can notice the short body just from the total in
        // Content-Range, which names the full size both times.
        reply.withoutLength = true;
        reply.body = bytes.substr ((size_t) start, (size_t) (end - start));
        // JUCE on curl drops the first header line; a real server's Accept-Ranges comes first here.
        reply.headers = { { "Accept-Ranges", "bytes" }, { "Content-Range", "bytes " + std::to_string (start) + "-" + std::to_string (size - 1) + "/" + std::to_string (size) } };
        return reply;
    });

    const auto listEntry = entry ("forest", url ("/pack.zip"), md5Of (archive));
    EXPECT_EQ (install ("forest", listEntry), 14);
    // The half that arrived is kept, even though the connection ended cleanly.
    EXPECT_EQ ((int) juce::JSON::parse (PackageInstaller::getDownloadStateFileFor ("forest"))["bytesDownloaded"], size / 2);

    outcome = std::make_shared<Outcome>();
    EXPECT_EQ (install ("forest", listEntry), 0);
    EXPECT_EQ (lastState, PackageInstaller::Installed);
    // One range for each install: the short answer ends the first attempt and is not asked for
    // again within it.
    EXPECT_EQ (rangeRequests.load(), 2);
}

TEST_F (PackageInstallerTest, LocalArchiveStaysOnDiskAndOnlyItsUnpackedFolderGoes)
{
    const auto archive = work.getChildFile ("downloads/forest-ambience.zip");
    writeZipFixture (archive, packageEntries ("forest-ambience", "forest-ambience", "1.0.0"));

    PackageInstaller installer (archive, markPresets(), folders());
    connect (installer);
    // Slug and checksum are known before the thread starts.
    EXPECT_EQ (installer.getInfo().slug, "forest-ambience");
    EXPECT_EQ (installer.getInfo().checksum, md5OfFile (archive));
    captureStdout ([&] { runToEnd (installer); });

    EXPECT_EQ (installer.getState(), PackageInstaller::Installed);
    EXPECT_TRUE (archive.existsAsFile());
    // The unpacked folder lies in the caches and has to go, while the archive belongs to the user
    // and stays where it was.
    EXPECT_TRUE (listTree (caches()).empty());
    EXPECT_EQ (installer.getInfo().name, "Forest Pack") << "the manifest names the package once it is read";
    EXPECT_TRUE (folders().presets.getChildFile ("Wind/Gust.vsp").existsAsFile());

    // A second install of the same version replaces every file.
    writeZipFixture (archive, packageEntries ("forest-ambience", "forest-ambience", "1.0.0", 2000, 7));
    // A new installer is needed, as the first one holds the checksum of the earlier file.
    PackageInstaller again (archive, markPresets(), folders());
    connect (again);
    captureStdout ([&] { runToEnd (again); });
    EXPECT_EQ (again.getState(), PackageInstaller::Installed);
    EXPECT_EQ (folders().factoryAssets.getChildFile ("forest-ambience/Wind/gust.wav").getSize(), 2000);
}

TEST_F (PackageInstallerTest, StateNamesAndPermissionFailure)
{
    // These are the states that are no failure, seen in the order of a good install, and two
    // numbers outside the range.
    for (const int state : { 0, 2, 11, 23, 24, -1 })
        EXPECT_EQ (PackageInstaller::getStateName (state), "UnknownState") << state;
    EXPECT_EQ (PackageInstaller::getStateName (17), "FailedCheckingRequirements");
    EXPECT_EQ (PackageInstaller::getStateName (1), "NetworkError");

    // A content folder whose parent is no folder cannot be made.
    auto blocked = folders();
    // A plain file takes the place of the parent folder, so creating Presets below it fails
    // whatever rights the user has.
    writeRawFile (getProductDataFolder().getChildFile ("blocker"), "file");
    blocked.presets = getProductDataFolder().getChildFile ("blocker/Presets");
    // Address and checksum are mere fillers: the folder check has to fail before either is used.
    PackageInstaller installer ("forest", entry ("forest", url ("/x.zip"), "x"), markPresets(), blocked);
    connect (installer);
    captureStdout ([&] { runToEnd (installer); });

    EXPECT_EQ (installer.getState(), PackageInstaller::FailedPermissionCheck);
    const auto permission = reports.withLogger ("package.permissionCheck");
    ASSERT_EQ (permission.size(), 1u);
    EXPECT_EQ (permission[0].message, "Cannot create directory");
    // The failure is reported twice on purpose of detail: once with the folder problem and once as
    // the failed install step.
    EXPECT_EQ (reports.withLogger ("package.executeInstallStep").size(), 1u);
}

TEST_F (PackageInstallerTest, ConcurrencyStoppingMidTransferOrInTheRetryWaitReturnsAtOnce)
{
    const auto archive = makeArchive (packageEntries ("forest", "forest", "1.0.0", 8 * 1024 * 1024), 0);
    FakeWebService::Reply slow;
    // A long delay for each block keeps the transfer running well past the moment it is stopped.
    slow.blockDelayMs = 50;
    serveArchive ("/slow.zip", archive, slow);

    // reached tells when the installer is at the point where it should be stopped, and boundMs
    // limits how long the stop may take.
    struct Case { const char* name; juce::String url; std::function<bool (PackageInstaller&)> reached; double boundMs; };
    // In the second case the comma expression sleeps 300 ms once the state is reached and then
    // gives true. About 700 ms of the one-second wait are left by then, more than the 500 ms
    // allowed, so the stop must cut the wait short.
    const Case cases[] = {
        { "mid-transfer", url ("/slow.zip"), [] (PackageInstaller& i) { return i.getProgress() > 0.0; }, 2500.0 },
        // Nothing listens: the installer waits a second between connection attempts.
        { "retry wait", closedLoopbackOrigin() + "/x.zip",
          [] (PackageInstaller& i) { return i.getState() == PackageInstaller::CheckingDiskSpace && (juce::Thread::sleep (300), true); }, 500.0 },
    };

    for (const auto& c : cases)
    {
        outcome = std::make_shared<Outcome>();
        auto installer = makeInstaller ("forest", entry ("forest", c.url, md5Of (archive)));
        captureStdout ([&]
        {
            installer->startThread();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return c.reached (*installer); }, 20000)) << c.name;
            const auto started = juce::Time::getMillisecondCounterHiRes();
            // Destroying the installer is what stops it, so the time measured includes the end of
            // its thread.
            installer.reset();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, c.boundMs) << c.name;
        });

        const std::lock_guard<std::mutex> guard (outcome->lock);
        // A stop is neither a failure nor a completion, so neither callback may have run.
        EXPECT_TRUE (outcome->failures.empty()) << c.name;
        EXPECT_EQ (outcome->completions, 0) << c.name;
    }

    EXPECT_TRUE (reports.withLogger ("package.executeInstallStep").empty());
    // Both cases share the slug, so this is the archive from the mid-transfer case, which the
    // second one must not have removed. The state has to name its exact length for a later resume.
    const auto kept = PackageInstaller::getArchiveFileFor ("forest").getSize();
    EXPECT_GT (kept, 0) << "the partial archive stays for the next attempt";
    EXPECT_EQ ((juce::int64) juce::JSON::parse (PackageInstaller::getDownloadStateFileFor ("forest"))["bytesDownloaded"], kept);
}
