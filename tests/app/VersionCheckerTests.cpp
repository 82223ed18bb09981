/*
 * Checks how versions are parsed and compared, and what a check reports for good, missing,
 * oversized and redirected documents. The fixture serves release notes from a local fake web
 * server, and each test adds the version document it needs. Results are read in two ways:
 * checkForUpdate returns a code on the calling thread, while runAutomaticCheck runs the checker's
 * thread and returns the flag its handler got. Checkers made in one test share a folder, so a
 * dismissal or a local replacement file written there affects those that follow.
 */
#include "app/VersionChecker.h"
#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

using vardel::VersionChecker;
using vardel::test::FakeWebService;

namespace
{
const std::string versionPath = "/Version+Files/VS_Version_Number.txt";
const std::string descriptionPath = "/Version+Files/VS_Version_Description.txt";

class VersionCheckerTest : public ::testing::Test
{
protected:
    VersionCheckerTest()
    {
        // Release notes are served by default because an automatic check announces nothing without
        // them. A test that needs other notes serves the same path again.
        vardel::test::serveText (fake, descriptionPath, "Faster loading.\nNew sounds.");
    }

    std::unique_ptr<VersionChecker> makeChecker (const juce::String& running = "3.2.1")
    {
        return std::make_unique<VersionChecker> (running, juce::URL ((fake.getOrigin() + juce::String (versionPath))),
                                                 juce::URL ((fake.getOrigin() + juce::String (descriptionPath))), folder.getFullPathName());
    }

    /** run on the checker's thread; the flag onCheckFinished got (nothing when not called). */
    std::optional<bool> runAutomaticCheck (VersionChecker& checker)
    {
        // The handler runs on another thread and captures these locals by reference, so they are
        // atomic and must outlive the thread's run.
        std::atomic<int> calls { 0 };
        std::atomic<bool> flag { false };
        std::atomic<bool> onCheckerThread { false };

        checker.onCheckFinished = [&] (bool available)
        {
            flag = available;
            onCheckerThread = juce::Thread::getCurrentThread() == &checker;
            ++calls;
        };
        checker.startThread();
        EXPECT_TRUE (checker.waitForThreadToExit (15000));
        // Drops the handler before the locals it refers to go out of scope, as the caller keeps
        // the checker and may run it again.
        checker.onCheckFinished = nullptr;

        EXPECT_LE (calls.load(), 1);
        // Tells a handler that was not called apart from one that was called with false.
        if (calls == 0)
            return std::nullopt;

        EXPECT_TRUE (onCheckerThread.load());
        return flag.load();
    }

    const juce::File folder = vardel::test::makeTemporaryFolder ("updates-");
    FakeWebService fake;
};
}

TEST (VersionCheckerVersion, ParsesAndCompares)
{
    struct Case { const char* text; bool valid; int major, minor, patch; const char* asText; };
    const Case cases[] = {
        { "v3.2.1",     true,  3, 2, 1, "v3.2.1" },
        { "3.2.1",      true,  3, 2, 1, "v3.2.1" },
        { "V3.2.1",     true,  0, 2, 1, "v0.2.1" },   // only a lower-case v goes; atoi ("V3") is 0
        { " 3.2.1\r\n", true,  3, 2, 1, "v3.2.1" },
        { "3..1",       true,  3, 0, 1, "v3.0.1" },
        { "v3.v2.1rc",  true,  3, 2, 1, "v3.2.1" },
        { "3.2",        false, 0, 0, 0, "" },
        { "3.2.1.0",    false, 0, 0, 0, "" },
        { "",           false, 0, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto version = VersionChecker::Version::parse (c.text);
        EXPECT_EQ (version.valid, c.valid) << c.text;
        EXPECT_EQ (version.major, c.major) << c.text;
        EXPECT_EQ (version.minor, c.minor) << c.text;
        EXPECT_EQ (version.patch, c.patch) << c.text;
        EXPECT_EQ (version.toString(), juce::String (c.asText)) << c.text;
    }

    struct Order { const char* running; const char* other; bool newer; };
    // Parts are compared as numbers from the left: 3.10.0 is newer than 3.9.9 because 10 > 9,
    // though it would sort lower as text. 2.99.99 loses on the first part, whatever follows.
    const Order orders[] = {
        { "3.9.9", "3.10.0", true },
        { "3.2.1", "3.2.1",  false },
        { "3.2.1", "3.2.2",  true },
        { "3.2.1", "4.0.0",  true },
        { "3.2.1", "3.1.9",  false },
        { "3.2.1", "2.99.99", false },
        { "0.0.0", "3.2",    false },   // never newer when not valid
    };

    const auto folder = vardel::test::makeTemporaryFolder ("updates-");
    for (const auto& o : orders)
    {
        // The URLs can be empty since only the comparison is used and no request is made.
        const VersionChecker checker (o.running, {}, {}, folder.getFullPathName());
        EXPECT_EQ (checker.isNewerThanRunning (VersionChecker::Version::parse (o.other)), o.newer) << o.running << " vs " << o.other;
    }
}

TEST_F (VersionCheckerTest, NewerVersionIsAnnouncedWithItsReleaseNotes)
{
    vardel::test::serveText (fake, versionPath, "v3.2.2\n");

    auto checker = makeChecker();
    EXPECT_EQ (runAutomaticCheck (*checker), std::optional<bool> (true));
    EXPECT_TRUE (checker->updateAvailable.load());
    EXPECT_EQ (checker->latestVersion.toString(), "v3.2.2");
    EXPECT_EQ (checker->descriptionText, "Faster loading.\nNew sounds.");

    auto direct = makeChecker();
    EXPECT_EQ (direct->checkForUpdate(), 1);
    EXPECT_EQ (direct->descriptionText, "Faster loading.\nNew sounds.");
    EXPECT_FALSE (direct->updateAvailable.load()) << "the synchronous check sets no flag";
}

TEST_F (VersionCheckerTest, DismissedVersionStopsOnlyTheAutomaticCheck)
{
    vardel::test::serveText (fake, versionPath, "v3.2.2");

    auto first = makeChecker();
    ASSERT_EQ (first->checkForUpdate(), 1);
    // Writes the version found by the check before it, so checkForUpdate has to come first.
    first->dismissVersion();
    EXPECT_EQ (first->dontCheckFile, folder.getChildFile ("DontCheckForUpdates.txt"));
    EXPECT_EQ (first->dontCheckFile.loadFileAsString(), "v3.2.2");

    // A new checker on the same folder, so it can know of the dismissal only through the file.
    auto later = makeChecker();
    EXPECT_EQ (runAutomaticCheck (*later), std::optional<bool> (false));
    EXPECT_EQ (later->checkForUpdate(), 1);

    // The first line counts, ignoring case; another version is announced again.
    folder.getChildFile ("DontCheckForUpdates.txt").replaceWithText ("V3.2.2\r\nv9.9.9");
    // The match is on the text of the line: "v3.2.2" equals "V3.2.2" when case is ignored, whereas
    // parsing the line would give v0.2.2 because of the capital V.
    EXPECT_TRUE (later->isDismissedVersion (VersionChecker::Version::parse ("3.2.2")));
    vardel::test::serveText (fake, versionPath, "v3.2.3");
    EXPECT_EQ (runAutomaticCheck (*makeChecker()), std::optional<bool> (true));
}

TEST_F (VersionCheckerTest, ResultsForSameBrokenAndUnreachableVersions)
{
    // The result is 1 for a newer version, 0 for the same or an older one, and 2 when no valid
    // version could be read. The automatic check still calls its handler for 0 and 2, with false.
    struct Case { const char* served; int result; };
    const Case cases[] = { { "3.2.1", 0 }, { "v3.1.0", 0 }, { "3.2", 2 }, { "", 2 }, { "<html>oops</html>", 2 } };

    for (const auto& c : cases)
    {
        vardel::test::serveText (fake, versionPath, c.served);
        EXPECT_EQ (makeChecker()->checkForUpdate(), c.result) << c.served;
        EXPECT_EQ (runAutomaticCheck (*makeChecker()), std::optional<bool> (false)) << c.served;
    }

    // An error page is no version document, and nothing listening gives nothing.
    vardel::test::serveText (fake, versionPath, "v9.0.0", 404);
    // The body holds a valid and newer version, so only the 404 status can lead to this result.
    EXPECT_EQ (makeChecker()->checkForUpdate(), 2);

    const auto deadOrigin = vardel::test::closedLoopbackOrigin();
    VersionChecker dead ("3.2.1", juce::URL (deadOrigin + juce::String (versionPath)), {}, folder.getFullPathName());
    EXPECT_EQ (dead.checkForUpdate(), 2);
    EXPECT_FALSE (dead.latestVersion.valid);
}

TEST_F (VersionCheckerTest, EmptyReleaseNotesStopOnlyTheAnnouncement)
{
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    vardel::test::serveText (fake, descriptionPath, "");

    // The version is newer, yet the automatic check reports false because there is no text to
    // show. The synchronous check still returns 1.
    EXPECT_EQ (runAutomaticCheck (*makeChecker()), std::optional<bool> (false));
    EXPECT_EQ (makeChecker()->checkForUpdate(), 1);
}

TEST_F (VersionCheckerTest, LocalFilesReplaceBothDocumentsWithoutARequest)
{
    // The served version is newer than 3.2.1 as well, so the result code alone would not tell the
    // two sources apart. The 4.0.0 read below does, together with the empty request list.
    vardel::test::serveText (fake, versionPath, "v3.2.2");
    folder.getChildFile ("UpdaterCustomVersion.txt").replaceWithText ("v4.0.0");
    folder.getChildFile ("UpdaterCustomText.txt").replaceWithText ("Local notes");

    auto checker = makeChecker();
    EXPECT_TRUE (checker->getVersionUrl().isLocalFile());
    EXPECT_EQ (checker->checkForUpdate(), 1);
    EXPECT_EQ (checker->latestVersion.toString(), "v4.0.0");
    EXPECT_EQ (checker->descriptionText, "Local notes");
    EXPECT_EQ (runAutomaticCheck (*checker), std::optional<bool> (true));
    EXPECT_EQ ((int) fake.received().size(), 0);
}

TEST_F (VersionCheckerTest, ProductCheckerReadsTheDeploymentsUpdateFiles)
{
    vardel::test::serveText (fake, versionPath, "v3.2.2");

    const vardel::test::ScopedStudioRoot root;
    // The variable is changed only around the tool's run and put back before the checks, so a
    // failing check cannot leave this server's address for later tests.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("VARDEL_UPDATE_FILES_ORIGIN", {});
    ::setenv ("VARDEL_UPDATE_FILES_ORIGIN", fake.getOrigin().toRawUTF8(), 1);
    const auto output = vardel::test::runTestTool ({ "vardel_update_tool" });
    ::setenv ("VARDEL_UPDATE_FILES_ORIGIN", previous.toRawUTF8(), 1);

    // The tool prints the result code, then the version, then the release notes, whose line break
    // makes two entries.
    EXPECT_EQ (juce::StringArray::fromLines (output), juce::StringArray ({ "1", "v3.2.2", "Faster loading.", "New sounds." }));
    EXPECT_EQ ((int) fake.receivedAt (versionPath).size(), 1);
    EXPECT_EQ ((int) fake.receivedAt (descriptionPath).size(), 1);
}

TEST_F (VersionCheckerTest, TheCheckingThreadsRequestsReadAsTheSynchronousCheckDoes)
{
    FakeWebService::Reply redirect;
    redirect.status = 302;
    redirect.redirectTo = fake.getOrigin().toStdString() + "/moved/version.txt";
    vardel::test::serveText (fake, "/moved/version.txt", "v3.3.0");

    FakeWebService::Reply toFile;
    toFile.status = 302;
    toFile.redirectTo = "file:///etc/hostname";

    // The documents share one path, so each is set up by a function called just before its check
    // instead of all at once.
    struct Case { const char* what; std::function<void()> serve; bool announced; const char* version; };
    // The last body is 6 + 1048576 = 1048582 bytes, six more than 1 MiB, and is refused although
    // it begins with a valid version. In the refused cases latestVersion stays invalid, which
    // toString gives as an empty string.
    const Case cases[] = {
        { "byte-order mark and CRLF", [&] { vardel::test::serveText (fake, versionPath, "\xEF\xBB\xBFv3.3.0\r\n"); }, true, "v3.3.0" },
        { "a redirect on the server", [&] { fake.route ("GET", versionPath, redirect); }, true, "v3.3.0" },
        { "a redirect to a local file", [&] { fake.route ("GET", versionPath, toFile); }, false, "" },
        { "an error status", [&] { vardel::test::serveText (fake, versionPath, "v3.3.0", 500); }, false, "" },
        { "a body past 1 MiB", [&] { vardel::test::serveText (fake, versionPath, "v3.3.0" + std::string (1 << 20, ' ')); }, false, "" },
    };

    for (const auto& c : cases)
    {
        c.serve();
        auto checker = makeChecker();
        EXPECT_EQ (runAutomaticCheck (*checker), std::optional<bool> (c.announced)) << c.what;
        EXPECT_EQ (checker->latestVersion.toString(), juce::String (c.version)) << c.what;
    }
}

TEST_F (VersionCheckerTest, TheSynchronousReadRefusesADocumentPastTheCapAsTheCheckingThreadDoes)
{
    const auto cap = vardel::CancellableRequest::maxBodyBytes;
    // "v3.3.0" takes 6 bytes, so cap - 6 spaces bring the document to exactly the cap. One more
    // space in the next case puts it over.
    const auto atCap = "v3.3.0" + std::string (cap - 6, ' ');

    FakeWebService::Reply lying;
    lying.body = "v3.3.0";
    lying.contentType = "text/plain";
    // Announces 2147483648 bytes while the body has only 6, so the refusal has to come from the
    // announced length. The value is also one more than a signed 32-bit integer can hold.
    lying.declaredLength = 2ll << 30;

    FakeWebService::Reply endless;
    endless.contentType = "text/plain";
    // With no length announced, the reader can only find the excess by counting bytes as they
    // arrive.
    endless.generatedBytes = (size_t) 1 << 30;
    endless.withoutLength = true;

    struct Case { const char* what; std::function<void()> serve; size_t expectedLength; };
    const Case cases[] = {
        { "a document of 1 MiB", [&] { vardel::test::serveText (fake, versionPath, atCap); }, cap },
        { "one byte past 1 MiB", [&] { vardel::test::serveText (fake, versionPath, atCap + " "); }, 0 },
        { "a length of 2 GiB announced", [&] { fake.route ("GET", versionPath, lying); }, 0 },
        { "1 GiB without a length", [&] { fake.route ("GET", versionPath, endless); }, 0 },
    };

    for (const auto& c : cases)
    {
        c.serve();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto text = VersionChecker::readUrlText (juce::URL (fake.getOrigin() + juce::String (versionPath)));
        // The limit of one second shows that reading stops near the cap instead of taking in the
        // whole gigabyte.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.what;
        // A refused document gives an empty string, not its first megabyte. The one at the cap
        // comes back whole, with its trailing spaces.
        EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), c.expectedLength) << c.what;
    }
}
