/*
 * Tests the update page's check for a newer version, from the request to the text and download
 * button it ends with. Each test sets the fake service's answer first, then builds a page, calls
 * refresh and pumps messages until the page stops checking. Counting requests at the version path
 * shows when a refresh asks again and when it is ignored. The results covered are newer, latest
 * and failed, plus a page destroyed during its check.
 */
#include "settings/UpdateSettings.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vardel::test;

constexpr const char* versionPath = "/Version+Files/VS_Version_Number.txt";
constexpr const char* latestText = "You're using the latest version.";
constexpr const char* newerText = "A new version of Vardel Studio is available.";
constexpr const char* failedText = "Unable to check. Check your internet connection or try again later.";

class UpdatePageTest : public ::testing::Test
{
protected:
    bool waitForResult (UpdateSettings& page, int timeoutMs = 5000)
    {
        // A page that is not checking meets the condition, so call refresh first. The result is
        // false on a timeout.
        return pumpMessagesUntil ([&page] { return ! page.isChecking(); }, timeoutMs);
    }

    /** The version file, answered after a delay. */
    void serveLate (const char* version, int delayMs)
    {
        auto reply = FakeWebService::Reply { 200, version, "text/plain" };
        reply.delayMs = delayMs;
        fixture.service.route ("GET", versionPath, reply);
    }

    // Counts what reached the fake service; a check sent to a closed address leaves it unchanged.
    int requests() const { return (int) fixture.service.receivedAt (versionPath).size(); }

    SettingsWebFixture fixture;
};

TEST_F (UpdatePageTest, NewerVersionShowsTheDownloadButton)
{
    serveText (fixture.service, versionPath, "v3.2.2");
    UpdateSettings page (*fixture.web);
    EXPECT_EQ (page.getVersionRow().getTitle(), "Vardel Studio 3.2.1");
    // The row says this even before the first refresh, so the text alone does not prove that a
    // check is under way.
    EXPECT_EQ (page.getVersionRow().getDescription(), "Checking for updates...");
    EXPECT_FALSE (page.getDownloadButton().isVisible());

    page.refresh();
    EXPECT_TRUE (page.isChecking());
    ASSERT_TRUE (waitForResult (page));

    EXPECT_EQ (page.getVersionRow().getDescription(), newerText);
    EXPECT_TRUE (page.getDownloadButton().isVisible());

    juce::Array<juce::URL> opened;
    // Replaced before the click so that the link is recorded instead of opened. triggerClick only
    // posts the click, hence the pump after it.
    fixture.web->openInBrowser = [&opened] (const juce::URL& url) { opened.add (url); return true; };
    page.getDownloadButton().triggerClick();
    pumpMessagesFor (20);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0].toString (false), fixture.service.getOrigin() + "/Version+Files/VS_LatestVersion_WIN.exe");
}

TEST_F (UpdatePageTest, LatestVersionIsNotCheckedAgain)
{
    serveText (fixture.service, versionPath, "v3.2.1");
    UpdateSettings page (*fixture.web);

    page.refresh();
    ASSERT_TRUE (waitForResult (page));
    EXPECT_EQ (page.getVersionRow().getDescription(), latestText);
    EXPECT_FALSE (page.getDownloadButton().isVisible());

    page.refresh();
    // Time for a wrongly sent second request to show up in the count.
    pumpMessagesFor (300);
    EXPECT_FALSE (page.isChecking());
    EXPECT_EQ (requests(), 1);
}

TEST_F (UpdatePageTest, FailedCheckIsTriedAgainAtTheNextShowing)
{
    UpdateSettings page (*fixture.web);
    {
        // Nothing listens at the update files' address.
        const ScopedFakeServiceAddresses closed (fixture.service, { { "VARDEL_UPDATE_FILES_ORIGIN", closedLoopbackOrigin() } });
        page.refresh();
        ASSERT_TRUE (waitForResult (page));
    }

    EXPECT_EQ (page.getVersionRow().getDescription(), failedText);
    EXPECT_FALSE (page.getDownloadButton().isVisible());

    serveText (fixture.service, versionPath, "v3.2.2");
    // The closed address applied only inside the block, so this refresh reaches the service. It is
    // also the only one counted at the end, as the failed check never got there.
    page.refresh();
    EXPECT_EQ (page.getVersionRow().getDescription(), "Checking for updates...");
    ASSERT_TRUE (waitForResult (page));
    EXPECT_EQ (page.getVersionRow().getDescription(), newerText);
    EXPECT_EQ (requests(), 1);
}

TEST_F (UpdatePageTest, ShowingTwiceDuringACheckAsksOnce)
{
    serveLate ("v3.2.1", 2000);

    UpdateSettings page (*fixture.web);
    page.refresh();
    // The answer takes 2000 ms, so a second refresh after about 100 ms falls within the running
    // check.
    pumpMessagesFor (100);
    page.refresh();
    ASSERT_TRUE (waitForResult (page, 8000));

    EXPECT_EQ (page.getVersionRow().getDescription(), latestText);
    EXPECT_EQ (requests(), 1);
}

TEST_F (UpdatePageTest, ResultAfterThePageWentIsDropped)
{
    serveLate ("v3.2.2", 300);

    auto page = std::make_unique<UpdateSettings> (*fixture.web);
    page->refresh();
    // The page goes while its request is still open. The request must reach the service all the
    // same, and pumping for 600 ms outlasts the 300 ms delay, so the late result is delivered with
    // no page left to take it. Getting through that is the test.
    page.reset();

    EXPECT_TRUE (pumpMessagesUntil ([this] { return requests() == 1; }, 3000));
    pumpMessagesFor (600);
}
}
