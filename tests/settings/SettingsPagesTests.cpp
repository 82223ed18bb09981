/*
 * Drives the account, library, help and about pages of the settings through their buttons and
 * reads back rows, stored state and recorded calls. Dialogs, choosers and opened folders go
 * through recording hooks whose answers are set before a click, and links go to a replaceable
 * function on the page. Clicks are posted, so the message loop is pumped before results are
 * checked. Tests that touch files or settings hold a scoped root, which has to exist before the
 * page is built.
 */
#include "core/DataFolders.h"
#include "onboarding/QuickTipSettings.h"
#include "settings/AboutSettings.h"
#include "settings/HelpSettings.h"
#include "settings/LibrarySettings.h"
#include "settings/UserAccountSettings.h"
#include "settings/SettingsTestSupport.h"
#include "support/AnalyticsRecorder.h"
#include "support/Snapshots.h"
#include "web/User.h"

#include <gtest/gtest.h>

namespace
{
using namespace vardel::test;

// The var takes shared ownership of the new object and frees it with its last reference, so the
// caller must not delete it.
juce::var account (const juce::String& email)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("email", email);
    return juce::var (object);
}

// Gives rows the same width, and a height of 72 if they have not been laid out yet, so that their
// images can be compared pixel by pixel.
juce::Image paintRow (juce::Component& row)
{
    row.setSize (500, row.getHeight() > 0 ? row.getHeight() : 72);
    return row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);
}

TEST (UserAccountPage, ShowsTheSignedInEmailAndItsInitial)
{
    SettingsWebFixture fixture;
    std::function<void()> onLogOut;
    int logOuts = 0;
    onLogOut = [&logOuts] { ++logOuts; };

    // Built without being handed a user, the page starts with the placeholder title.
    UserAccountSettings page (onLogOut);
    EXPECT_EQ (page.getAccountRow().getTitle(), "Unknown");
    EXPECT_EQ (page.getAccountRow().getDescription(), "Signed in");

    auto* user = fixture.web->getUser();
    ASSERT_NE (user, nullptr);

    // A null user is allowed and leaves the placeholder in place.
    page.updateFromUser (nullptr);
    EXPECT_EQ (page.getAccountRow().getTitle(), "Unknown");

    user->setUserData (account ("ann@x.org"));
    page.updateFromUser (user);
    EXPECT_EQ (page.getAccountRow().getTitle(), "ann@x.org");

    // An empty e-mail keeps the last one shown.
    user->setUserData (account ({}));
    page.updateFromUser (user);
    EXPECT_EQ (page.getAccountRow().getTitle(), "ann@x.org");

    page.getLogOutButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_EQ (logOuts, 1);

    juce::Array<juce::URL> opened;
    // Replaces the opening of links, so the test records the address and starts no browser.
    // Returning true reports success to the page.
    page.openLink = [&opened] (const juce::URL& url) { opened.add (url); return true; };
    page.getManageButton().triggerClick();
    pumpMessagesFor (20);
    ASSERT_EQ (opened.size(), 1);
    // Passing true includes the query parameters, so the whole address is compared.
    EXPECT_EQ (opened[0].toString (true), page.getAccountUrl().toString (true));
}

TEST (UserAccountPage, AvatarLetterIsTheTitlesFirstCharacterUpperCased)
{
    // Rows that differ only in their title paint the same pixels outside the disc: the letter
    // is what tells "A" from "U".
    std::function<void()> none;
    // The first page never gets a user and keeps the title "Unknown", which supplies the "U" to
    // compare with.
    UserAccountSettings unknown (none), lower (none), upper (none);

    SettingsWebFixture fixture;
    auto* user = fixture.web->getUser();
    user->setUserData (account ("ann@x.org"));
    lower.updateFromUser (user);
    user->setUserData (account ("Ann@x.org"));
    upper.updateFromUser (user);

    // The page hands out its row as const, but painting has to resize it. The cast is valid
    // because the pages themselves are not const objects.
    auto rowOf = [] (UserAccountSettings& page) -> juce::Component& { return const_cast<UserAccountSettings::AccountRow&> (page.getAccountRow()); };
    const auto letterArea = [] (const juce::Image& image) { return image.getClippedImage ({ 16, (image.getHeight() - 40) / 2, 40, 40 }); };

    const auto a1 = letterArea (paintRow (rowOf (lower)));
    const auto a2 = letterArea (paintRow (rowOf (upper)));
    const auto u = letterArea (paintRow (rowOf (unknown)));

    EXPECT_TRUE (imagesEqual (a1, a2));
    // Without this check, the equality above would also hold if no letter were drawn at all.
    EXPECT_FALSE (imagesEqual (a1, u));
}

//==============================================================================
class LibraryPageTest : public ::testing::Test
{
protected:
    LibraryPageTest()
    {
        // The library starts in the product data folder.
        getProductDataFolder().getChildFile ("Factory Assets").createDirectory();
        // The file holds the folder above "Factory Assets" as plain text, not the library folder
        // itself.
        getSamplesPathFile().replaceWithText (getProductDataFolder().getFullPathName());
        // The lambda captures the fixture. The pages are locals of the test bodies, so they are
        // gone before the counter it increments.
        onLocationChanged = [this] { ++locationChanges; };
    }

    // Gives an empty string when nothing has been logged, which is what the first case of the
    // alert test expects.
    juce::String lastAction() const
    {
        const auto events = analytics.getEvents();
        return events.empty() ? juce::String() : events.back().parameters["Action"];
    }

    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
    AnalyticsRecorder analytics;
    std::function<void()> onLocationChanged;
    int locationChanges = 0;
};

TEST_F (LibraryPageTest, AlertAnswersDecideWhatIsLoggedAndChosen)
{
    LibrarySettings page (onLocationChanged);
    EXPECT_EQ (page.getFolderRow().getDescription(), readSamplesPath());

    struct Case { int answer; int events; int launches; const char* action; };
    // The counts are running totals over the three passes, so their order matters: answer 0 logs
    // and opens nothing, then 2 and 1 each add one event and one chooser. The event belongs to the
    // choice in the alert, so it is logged even though no folder is picked.
    const Case cases[] = {
        { 0, 0, 0, "" },
        { 2, 1, 1, "Located Existing Factory Assets" },
        { 1, 2, 2, "Moved Factory Assets" },
    };

    // The chooser is cancelled each time: only the event of the choice is logged.
    for (const auto& c : cases)
    {
        hooks.libraryAnswer = c.answer;
        page.getManageButton().triggerClick();
        pumpMessagesFor (20);

        EXPECT_EQ (analytics.count ("Modified Settings"), c.events) << c.answer;
        EXPECT_EQ (hooks.chooserLaunches, c.launches) << c.answer;
        EXPECT_EQ (lastAction(), juce::String (c.action)) << c.answer;
    }

    // The alert came up in all three passes, including the one answered with 0.
    EXPECT_EQ (hooks.libraryAlertRoots.size(), 3);
    EXPECT_EQ (hooks.libraryAlertRoots[0], readSamplesPath());
    EXPECT_TRUE (hooks.messages.empty());
    EXPECT_EQ (locationChanges, 0);
}

TEST_F (LibraryPageTest, LocatedFolderIsShownAsPicked)
{
    LibrarySettings page (onLocationChanged);
    const auto library = root.getRoot().getChildFile ("Elsewhere").getChildFile ("Factory Assets");
    ASSERT_TRUE (library.createDirectory().wasOk());

    hooks.libraryAnswer = 2;
    hooks.chosenFolder = library;
    page.getManageButton().triggerClick();
    pumpMessagesFor (20);

    // Stored as the folder above Factory Assets, shown as picked.
    EXPECT_EQ (readSamplesPath().trimCharactersAtEnd ("/"), library.getParentDirectory().getFullPathName());
    EXPECT_EQ (page.getFolderRow().getDescription(), library.getFullPathName());
    EXPECT_EQ (locationChanges, 1);
    ASSERT_EQ (hooks.messages.size(), 1u);
    EXPECT_EQ (hooks.messages[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (hooks.messages[0].title, "Vardel Studio");
    EXPECT_EQ (hooks.messages[0].text, "Factory Assets location set to:\n" + library.getFullPathName());
}

TEST_F (LibraryPageTest, FailedMoveShowsTheReasonAndChangesNothing)
{
    LibrarySettings page (onLocationChanged);
    const auto before = page.getFolderRow().getDescription();

    hooks.libraryAnswer = 1;
    // This folder is never created, so the move has to stop with an error before it changes the
    // location.
    hooks.chosenFolder = root.getRoot().getChildFile ("missing");
    page.getManageButton().triggerClick();
    pumpMessagesFor (20);

    ASSERT_EQ (hooks.messages.size(), 1u);
    EXPECT_EQ (hooks.messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (hooks.messages[0].text, "Error: Missing source or destination asset directory");
    EXPECT_EQ (page.getFolderRow().getDescription(), before);
    EXPECT_EQ (locationChanges, 0);
}

TEST_F (LibraryPageTest, ManageIsOffWhileDownloadsRun)
{
    LibrarySettings page (onLocationChanged);
    // An answer is ready in advance, and no folder is chosen, so the click that does get through
    // ends in a cancelled chooser and moves nothing.
    hooks.libraryAnswer = 2;

    page.setManageButtonEnabled (false);
    page.getManageButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_TRUE (hooks.libraryAlertRoots.isEmpty());

    page.setManageButtonEnabled (true);
    page.getManageButton().triggerClick();
    pumpMessagesFor (20);
    // Exactly one alert: the click made while the button was off was dropped and not kept for
    // later.
    EXPECT_EQ (hooks.libraryAlertRoots.size(), 1);
}

//==============================================================================
TEST (HelpPage, SwitchFollowsAndWritesTheQuickTipsSetting)
{
    ScopedStudioRoot root;
    vardel::setQuickTipsEnabled (false);

    HelpSettings page;
    auto& toggle = page.getQuickTipsSwitch();
    EXPECT_FALSE (toggle.getToggleState());

    // Changing the setting from outside doesn't move the switch of an open page. It follows once
    // refresh() reads the setting again.
    vardel::setQuickTipsEnabled (true);
    EXPECT_FALSE (toggle.getToggleState());
    page.refresh();
    EXPECT_TRUE (toggle.getToggleState());

    // Marks all tips as seen, so that the reset further down has something to undo.
    for (const auto& name : vardel::getQuickTipNames())
        vardel::setQuickTipSeen (name, true);

    toggle.triggerClick();
    pumpMessagesFor (20);
    // Switching the tips off keeps the record of which were seen; the record is cleared when they
    // are switched on again.
    EXPECT_FALSE (vardel::isQuickTipsEnabled());
    EXPECT_TRUE (vardel::hasSeenQuickTip ("Footsteps"));

    // On again: every tip shows again.
    toggle.triggerClick();
    pumpMessagesFor (20);
    EXPECT_TRUE (vardel::isQuickTipsEnabled());
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_EQ (vardel::getQuickTipNames().size(), 4);
    for (const auto& name : vardel::getQuickTipNames())
        EXPECT_FALSE (vardel::hasSeenQuickTip (name)) << name;
}

//==============================================================================
TEST (AboutPage, BuildInformationRows)
{
    ScopedStudioRoot root;
    AboutSettings page;
    // 120 characters, enough to make the label wider than its limit.
    const auto longValue = juce::String::repeatedString ("abcdefghij", 12);

    // A line is split into title and value at a colon followed by a space. "Odd:line" and the time
    // in the "Built on" line have no such space, so they stay whole as titles without a value.
    // Empty and blank lines make no row, which leaves seven lines plus the copy row: eight.
    page.setBuildInformation ("Plugin version: 3.2.1+abc123\n\nHash: abc123\nBranch: main\nBuilt on Nov 24 2026 at 14:52:27\n\n"
                              "Odd:line\n   \nUser System OS: Linux\nLong: " + longValue + "\n");

    const auto& rows = page.getBuildSection().getRows();
    ASSERT_EQ (rows.size(), 8u);
    EXPECT_EQ (rows[0]->getTitle(), "Copy build information");

    struct Expected { const char* title; const char* value; };
    const Expected expected[] = {
        { "Plugin version", "3.2.1+abc123" }, { "Hash", "abc123" }, { "Branch", "main" },
        { "Built on Nov 24 2026 at 14:52:27", nullptr }, { "Odd:line", nullptr }, { "User System OS", "Linux" },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        // Row 0 holds the copy button, so the first line of the text is in row 1.
        const auto* row = rows[i + 1];
        EXPECT_EQ (row->getTitle(), expected[i].title);
        EXPECT_TRUE (row->getDescription().isEmpty());

        // The cast also gives null when the row has no control, which is the expected result for
        // lines without a value.
        auto* label = dynamic_cast<juce::Label*> (row->getControl());
        if (expected[i].value == nullptr)
        {
            EXPECT_EQ (label, nullptr) << expected[i].title;
            continue;
        }

        ASSERT_NE (label, nullptr) << expected[i].title;
        EXPECT_EQ (label->getText(), expected[i].value);
        EXPECT_EQ (label->getHeight(), 16);
        // The label is as wide as its text, rounded, plus one spare pixel, so that rounding down
        // can't cut the last character.
        EXPECT_EQ (label->getWidth(), juce::roundToInt (label->getFont().getStringWidthFloat (label->getText())) + 1);
    }

    // Wider than 320: cut to 320 and drawn with an ellipsis, not squeezed.
    auto* longLabel = dynamic_cast<juce::Label*> (rows[7]->getControl());
    ASSERT_NE (longLabel, nullptr);
    EXPECT_EQ (longLabel->getWidth(), AboutSettings::widestValue);
    EXPECT_EQ (longLabel->getMinimumHorizontalScale(), 1.0f);

    // A second call replaces the rows.
    page.setBuildInformation ("Hash: def");
    // The copy row and the one new line; nothing is left of the seven rows before.
    ASSERT_EQ (page.getBuildSection().getRows().size(), 2u);
    EXPECT_EQ (page.getBuildSection().getRows()[1]->getTitle(), "Hash");
}

TEST (AboutPage, CopyPutsTheTextOnTheClipboard)
{
    // On Linux the clipboard belongs to the X server, so without a display there is nothing to
    // copy to. GTEST_SKIP() returns from the test at once.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    ScopedStudioRoot root;
    AboutSettings page;
    const juce::String text ("Plugin version: 3.2.1\nHash: 0f0f");
    page.setBuildInformation (text);

    // Puts a known text there first, so that a click that copies nothing can't pass on what an
    // earlier run left behind.
    juce::SystemClipboard::copyTextToClipboard ("before");
    page.getCopyButton().triggerClick();
    pumpMessagesFor (50);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), text);
}

TEST (AboutPage, DocumentationFoldersOpenOnlyWhenTheyExist)
{
    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
    AboutSettings page;

    // The folders don't exist yet: the clicks must open nothing and must not show a message
    // either.
    page.getManualButton().triggerClick();
    page.getLicenceButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_TRUE (hooks.openedFolders.isEmpty());
    EXPECT_TRUE (hooks.messages.empty());

    // Made after the page was built, so the page has to look for the folders at the time of the
    // click and not just once at the start.
    const auto documentation = getProductDataFolder().getChildFile ("Documentation");
    ASSERT_TRUE (documentation.getChildFile ("Manual").createDirectory().wasOk());
    ASSERT_TRUE (documentation.getChildFile ("EULA").createDirectory().wasOk());

    page.getManualButton().triggerClick();
    page.getLicenceButton().triggerClick();
    pumpMessagesFor (20);
    ASSERT_EQ (hooks.openedFolders.size(), 2);
    EXPECT_EQ (hooks.openedFolders[0], documentation.getChildFile ("Manual"));
    EXPECT_EQ (hooks.openedFolders[1], documentation.getChildFile ("EULA"));

    juce::Array<juce::URL> links;
    page.openLink = [&links] (const juce::URL& url) { links.add (url); return true; };
    page.getWebsiteButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_EQ (links.size(), 1);
}
}
