/*
 * Checks the update window from its texts and layout to what its buttons do. A checker reads
 * version and description files from a fake web service, and the window then shows the result and
 * reports whether an update is available. One test runs the check in a separate process, with the
 * service origin passed through the environment; the others use a window in this process with URL
 * opening replaced by a recorder. Button clicks and modal results arrive through the message
 * queue, so the tests pump messages before looking at them.
 */
#include "constants/WebServiceAddresses.h"
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/ThemedSnapshots.h"
#include "support/ToolProcess.h"
#include "views/AutoupdateWindow.h"
#include "UpdateFiles.h"

#include <gtest/gtest.h>

using vardel::AutoupdateWindow;
using vardel::test::FakeWebService;

namespace
{
    const auto& versionPath = vardel::test::updateVersionPath;
    const auto& descriptionPath = vardel::test::updateDescriptionPath;

    /** The window's check in a process of its own against the deployment's update files at the
        origin: the flag, the version label, the download address and the body label's lines. */
    juce::StringArray checkInOwnProcess (const juce::String& origin)
    {
        // Read before it is overwritten, so the value can be put back once the tool has run. The
        // tool inherits the environment, so the new origin must be set before it starts.
        const auto previous = juce::SystemStats::getEnvironmentVariable ("VARDEL_UPDATE_FILES_ORIGIN", {});
        ::setenv ("VARDEL_UPDATE_FILES_ORIGIN", origin.toRawUTF8(), 1);
        const auto output = vardel::test::runTestTool ({ "vardel_update_window_tool" });
        ::setenv ("VARDEL_UPDATE_FILES_ORIGIN", previous.toRawUTF8(), 1);
        return juce::StringArray::fromLines (output);
    }

    juce::StringArray texts (std::initializer_list<juce::String> items)
    {
        juce::StringArray array;
        for (const auto& item : items)
            array.add (item);
        return array;
    }

    // Split the same way as the tool's output, so the body text can be appended to an expected
    // list line by line.
    juce::StringArray instructionLines()
    {
        return juce::StringArray::fromLines (AutoupdateWindow::instructionText);
    }

    /** A window whose checker reads the fake, with every address it opens recorded. */
    struct WindowFixture : ::testing::Test
    {
        WindowFixture()
            : window (vardel::test::makeCheckerFor (fake, folder))
        {
            // Both files are served before any test starts a check.
            vardel::test::serveText (fake, versionPath, "v3.3.0");
            vardel::test::serveText (fake, descriptionPath, "Faster loading.");
            // Stands in for the system browser, so tests can compare the exact addresses and
            // nothing is opened.
            window.openUrl = [this] (const juce::URL& url) { opened.add (url.toString (true)); };
            window.onDismissed = [this] { ++dismissals; };
            window.setSize (400, 418);
        }

        /** Shows the window modally and returns the result it ends with (0 while it has not). */
        void showModally()
        {
            window.setVisible (true);
            // The callback runs from the message queue after the modal state ends, so tests pump
            // until the stored result is no longer 0.
            window.enterModalState (false, juce::ModalCallbackFunction::create ([this] (int result) { modalResult = result; }));
        }

        void click (juce::Button& button)
        {
            // JUCE posts the click as a message instead of running the handler at once, hence the
            // pumping that follows.
            button.triggerClick();
            vardel::test::pumpMessagesUntil ([] { return false; }, 50);
        }

        // The window's checker is built from the service and the folder, so both must be declared
        // before the window; they are then also destroyed after it.
        FakeWebService fake;
        const juce::File folder = vardel::test::makeTemporaryFolder ("update-window-");
        AutoupdateWindow window;
        juce::StringArray opened;
        int dismissals = 0;
        int modalResult = 0;
    };
}

TEST (AutoupdateWindow, ReportsTheDeploymentsUpdateFilesInAProcessOfItsOwn)
{
    FakeWebService fake;
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    vardel::test::serveText (fake, descriptionPath, "Faster loading.\nNew sounds.");
    // Gives the tool a root of its own; the dismissal file written below it further down is what
    // the third run finds.
    const vardel::test::ScopedStudioRoot root;
    const auto installer = fake.getOrigin() + "/Version+Files/VS_LatestVersion_LINUX.tar.gz";

    // One line each for the flag, the version label and the download address, then the body, whose
    // two lines are the release notes.
    EXPECT_EQ (checkInOwnProcess (fake.getOrigin()),
               texts ({ "true", "v3.3.0", installer, "Faster loading.", "New sounds." }));

    // The running version: shown with its v, the body keeps the instructions.
    vardel::test::serveText (fake, versionPath, "3.2.1");
    // Served without a v, the version is shown with one, and an equal version is not an update.
    auto expected = texts ({ "false", "v3.2.1", installer });
    expected.addArray (instructionLines());
    EXPECT_EQ (checkInOwnProcess (fake.getOrigin()), expected);

    // Dismissed in the product data folder: the version shows, no announcement.
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    const auto dataFolder = root.getRoot().getChildFile ("data/Vardel/Vardel Studio");
    ASSERT_TRUE (dataFolder.createDirectory());
    // The file names the version that was dismissed, which matches the one being served, so the
    // flag turns false although v3.3.0 is newer.
    ASSERT_TRUE (dataFolder.getChildFile ("DontCheckForUpdates.txt").replaceWithText ("v3.3.0"));
    expected = texts ({ "false", "v3.3.0", installer });
    expected.addArray (instructionLines());
    EXPECT_EQ (checkInOwnProcess (fake.getOrigin()), expected);
    // Three runs have been made by now, and only the first announced anything.
    EXPECT_EQ ((int) fake.receivedAt (descriptionPath).size(), 1) << "release notes are read only for an announcement";

    // Nothing listening: the running version stays as it was.
    const auto closed = vardel::test::closedLoopbackOrigin();
    // Here the label has no v, because it still holds its initial text and not a version that was
    // read.
    expected = texts ({ "false", "3.2.1", closed + "/Version+Files/VS_LatestVersion_LINUX.tar.gz" });
    expected.addArray (instructionLines());
    EXPECT_EQ (checkInOwnProcess (closed), expected);
}

TEST (AutoupdateWindow, TextsFontsAndColoursAreTheWindowsOwn)
{
    // Without a checker nothing can replace the initial texts, so the labels show their defaults.
    AutoupdateWindow window (nullptr);
    EXPECT_EQ (window.getName(), "Welcome");
    EXPECT_FALSE (window.isOnDesktop());
    EXPECT_FALSE (window.isOpaque());
    EXPECT_TRUE (window.isDropShadowEnabled());
    EXPECT_EQ (window.scaleFactor, 1.0f);

    struct Text { juce::Label* label; const char* text; float height; juce::Justification justification; };
    const Text texts[] = {
        { &window.titleLabel, "NEW VERSION AVAILABLE", 22.0f, juce::Justification::centred },
        { &window.versionLabel, "3.2.1", 16.0f, juce::Justification::centred },
        { &window.bodyLabel, "In order to update click the Download button\nbelow. Then close your DAW and run the\ndownloaded Vardel Studio installer.",
          18.5f, juce::Justification::centredLeft },
    };
    for (const auto& t : texts)
    {
        EXPECT_EQ (t.label->getText(), juce::String (t.text));
        EXPECT_EQ (t.label->getFont().getHeight(), t.height) << t.text;
        EXPECT_FALSE (t.label->getFont().isBold());
        EXPECT_EQ (t.label->getJustificationType(), t.justification) << t.text;
        EXPECT_EQ (t.label->getBorderSize(), juce::BorderSize<int> (0)) << t.text;
    }

    EXPECT_EQ (window.notNowButton.getButtonText(), "Not Now");
    EXPECT_EQ (window.learnMoreButton.getButtonText(), "Learn More");
    EXPECT_EQ (window.downloadButton.getButtonText(), "Download");
    EXPECT_EQ (window.downloadUrl.toString (false), vardel::constants::webServiceAddresses().updateFilesBaseUrl + "VS_LatestVersion_LINUX.tar.gz");

    // Labels and buttons alike carry the full set of colours, including those meant for the other
    // kind of component.
    for (auto* child : std::initializer_list<juce::Component*> { &window.titleLabel, &window.versionLabel, &window.bodyLabel,
                                                                  &window.notNowButton, &window.learnMoreButton, &window.downloadButton })
    {
        EXPECT_EQ (child->findColour (juce::Label::textColourId), juce::Colour (0xffb2b2b2));
        EXPECT_EQ (child->findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));
        EXPECT_EQ (child->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffffffff));
        EXPECT_EQ (child->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00ffffff));
        EXPECT_EQ (child->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (child->findColour (juce::ComboBox::outlineColourId), juce::Colour (0xffffffff));
        EXPECT_TRUE (child->isVisible());
    }
    // The close button keeps its own look.
    EXPECT_FALSE (window.closeButton.isColourSpecified (juce::Label::textColourId));
    // JUCE paints later children on top, so being last keeps the close button above the rest.
    EXPECT_EQ (window.getIndexOfChildComponent (&window.closeButton), window.getNumChildComponents() - 1);

    window.scaleFactor = 0.8f;
    // The window's own factor multiplies the desktop's global one and does not replace it.
    EXPECT_FLOAT_EQ (window.getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor() * 0.8f);
}

TEST (AutoupdateWindow, LayoutAtItsSizeAndNarrowerThanItsInsets)
{
    AutoupdateWindow window (nullptr);
    using R = juce::Rectangle<int>;

    // The expected bounds follow from insets of 50 at the sides and 24 at the top and bottom. At
    // 400 x 418 the title ends at 44, the version takes 48 to 63, and the buttons start at 418 -
    // 24 - 20 = 374, which leaves the body 374 - 63 = 311. Buttons are 85 wide and 95 apart,
    // starting at 60. At a width of 320 the content ends at 270, so the download button is cut to
    // 270 - 250 = 20.
    struct Case { int width, height; R title, version, body, notNow, learnMore, download, close; };
    const Case cases[] = {
        { 400, 418, { 50, 24, 300, 20 }, { 50, 48, 300, 15 }, { 50, 63, 300, 311 },
          { 60, 374, 85, 20 }, { 155, 374, 85, 20 }, { 250, 374, 85, 20 }, { 364, 8, 28, 28 } },
        { 320, 334, { 50, 24, 220, 20 }, { 50, 48, 220, 15 }, { 50, 63, 220, 227 },
          { 60, 290, 85, 20 }, { 155, 290, 85, 20 }, { 250, 290, 20, 20 }, { 284, 8, 28, 28 } },
        // Narrower than the two insets, lower than the rows: nothing gets a negative size.
        { 90, 418, { 50, 24, 0, 20 }, { 50, 48, 0, 15 }, { 50, 63, 0, 311 },
          { 50, 374, 0, 20 }, { 50, 374, 0, 20 }, { 50, 374, 0, 20 }, { 54, 8, 28, 28 } },
        { 400, 60, { 50, 24, 300, 12 }, { 50, 36, 300, 0 }, { 50, 36, 300, 0 },
          { 60, 36, 85, 0 }, { 155, 36, 85, 0 }, { 250, 36, 85, 0 }, { 364, 8, 28, 28 } },
    };

    for (const auto& c : cases)
    {
        // The same window goes through all sizes, so its layout must not depend on the size
        // before.
        window.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // At a height of 60 the insets leave 12 pixels; the title takes them all, and the rows
        // after it start at 36 with no height.
        EXPECT_EQ (window.titleLabel.getBounds(), c.title);
        EXPECT_EQ (window.versionLabel.getBounds(), c.version);
        EXPECT_EQ (window.bodyLabel.getBounds(), c.body);
        EXPECT_EQ (window.notNowButton.getBounds(), c.notNow);
        EXPECT_EQ (window.learnMoreButton.getBounds(), c.learnMore);
        EXPECT_EQ (window.downloadButton.getBounds(), c.download);
        // Placed from the top-right corner regardless of the insets: x is the width less 36, so 90
        // gives 54.
        EXPECT_EQ (window.closeButton.getBounds(), c.close);
    }
}

TEST_F (WindowFixture, ACheckFillsTheLabelsOnTheMessageThread)
{
    std::vector<bool> results;
    bool onMessageThread = false;
    window.onUpdateCheckFinished = [&] (bool available)
    {
        results.push_back (available);
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    };

    window.versionChecker->startThread();
    ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return ! results.empty(); }, 15000));
    // Comparing the whole list also shows that one check reports exactly once.
    EXPECT_EQ (results, std::vector<bool> ({ true }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (window.versionLabel.getText(), "v3.3.0");
    EXPECT_EQ (window.bodyLabel.getText(), "Faster loading.");
}

TEST_F (WindowFixture, NotNowDismissesTheVersionAndEndsTheModalState)
{
    // Runs the check on this thread, so the remote version is known before the button is clicked;
    // that is the version the button writes to the file.
    window.versionChecker->checkForUpdate();
    showModally();
    click (window.notNowButton);

    EXPECT_EQ (folder.getChildFile ("DontCheckForUpdates.txt").loadFileAsString(), "v3.3.0");
    // Closing hides the window at once, but the modal result is delivered by a later message.
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return modalResult != 0; }, 2000));
    EXPECT_EQ (modalResult, 1234);
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (window.isCurrentlyModal());
    EXPECT_EQ (dismissals, 1);

    // Hidden: a further "Not Now" still dismisses (the version file is written again), but
    // nothing closes twice.
    folder.getChildFile ("DontCheckForUpdates.txt").deleteFile();
    // A triggered click reaches the handler without needing a visible button, which makes this
    // second dismissal possible.
    click (window.notNowButton);
    EXPECT_TRUE (folder.getChildFile ("DontCheckForUpdates.txt").existsAsFile());
    EXPECT_EQ (dismissals, 1);
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (WindowFixture, LearnMoreStaysOpenAndDownloadOpensTheInstallerAndCloses)
{
    const auto& addresses = vardel::constants::webServiceAddresses();
    showModally();

    click (window.learnMoreButton);
    // Comparing the whole list shows that one click opened one address.
    EXPECT_EQ (opened, texts ({ addresses.latestNewsUrl }));
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isCurrentlyModal());
    EXPECT_EQ (dismissals, 0);

    click (window.downloadButton);
    EXPECT_EQ (opened, texts ({ addresses.latestNewsUrl, addresses.installerUrl }));
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return modalResult != 0; }, 2000));
    EXPECT_EQ (modalResult, 1234);
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (dismissals, 1);

    // Shown again, the close button closes too: once per close.
    showModally();
    // The previous close left its result here, and without the reset the wait below would end at
    // once.
    modalResult = 0;
    click (window.closeButton);
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return modalResult != 0; }, 2000));
    EXPECT_EQ (dismissals, 2);
    // Neither downloading nor closing counts as a dismissal, so the version will be announced
    // again.
    EXPECT_FALSE (folder.getChildFile ("DontCheckForUpdates.txt").exists());
}

TEST (AutoupdateWindow, ProductWebPageOpensThroughTheOpener)
{
    juce::StringArray opened;
    // The opener is called directly, so the address can be checked without pumping messages.
    vardel::openProductWebPage ([&] (const juce::URL& url) { opened.add (url.toString (true)); });
    EXPECT_EQ (opened, texts ({ vardel::constants::webServiceAddresses().productWebPageUrl }));
}

TEST_F (WindowFixture, SnapshotWithANewVersion)
{
    // The check is called directly and not through the thread, so the two calls after it fill the
    // labels by hand.
    window.versionChecker->checkForUpdate();
    window.showRemoteVersion();
    window.showDescription();
    window.setOpaque (true);
    const auto images = vardel::test::writeThemedSnapshots (window, "update-window");
    // Stops the test if the number is wrong, since the lines below index into the list.
    ASSERT_EQ (images.size(), 2);
    EXPECT_EQ (images[0].getWidth(), 400);
    EXPECT_EQ (images[0].getHeight(), 418);
}
