/*
 * Checks that the update window and its checker thread never wait on each other. The check runs on
 * its own thread and its result reaches the window through the message queue, so the tests decide
 * when it arrives by pumping or withholding messages. They cover a completion that is delivered
 * late, one still queued when the window goes, and a window destroyed during a check.
 */
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "views/AutoupdateWindow.h"
#include "UpdateFiles.h"

#include <gtest/gtest.h>

using vardel::AutoupdateWindow;
using vardel::test::FakeWebService;

namespace
{
    const auto& versionPath = vardel::test::updateVersionPath;
    const auto& descriptionPath = vardel::test::updateDescriptionPath;

    struct WindowConcurrency : ::testing::Test
    {
        std::unique_ptr<AutoupdateWindow> makeWindow()
        {
            auto window = std::make_unique<AutoupdateWindow> (vardel::test::makeCheckerFor (fake, folder));
            window->onUpdateCheckFinished = [this] (bool available) { results.push_back (available); };
            return window;
        }

        // Returns how long the destructor took in milliseconds, which includes any wait for the
        // checker thread.
        static double destroy (std::unique_ptr<AutoupdateWindow>& window)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            window.reset();
            return juce::Time::getMillisecondCounterHiRes() - start;
        }

        static void pump (int milliseconds)
        {
            // The condition is never met, so messages are dispatched for the whole period.
            vardel::test::pumpMessagesUntil ([] { return false; }, milliseconds);
        }

        FakeWebService fake;
        const juce::File folder = vardel::test::makeTemporaryFolder ("update-window-stop-");
        std::vector<bool> results;
    };
}

TEST_F (WindowConcurrency, ACheckEndingWhileTheMessageThreadIsBusyIsReportedLater)
{
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    vardel::test::serveText (fake, descriptionPath, "Faster loading.");

    auto window = makeWindow();
    window->versionChecker->startThread();
    // The message thread is busy for the whole check: the checker must not wait for it.
    ASSERT_TRUE (window->versionChecker->waitForThreadToExit (15000));
    // The thread has ended, but its completion is still queued because no messages have been
    // dispatched.
    EXPECT_TRUE (results.empty());

    ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return ! results.empty(); }, 2000));
    EXPECT_EQ (results, std::vector<bool> ({ true }));
    EXPECT_EQ (window->versionLabel.getText(), "v3.3.0");
    EXPECT_LT (destroy (window), 100.0);
}

TEST_F (WindowConcurrency, DestroyedAfterACheckEndedWhileBusyDoesNotHang)
{
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    vardel::test::serveText (fake, descriptionPath, "Faster loading.");

    auto window = makeWindow();
    window->versionChecker->startThread();
    ASSERT_TRUE (window->versionChecker->waitForThreadToExit (15000));

    EXPECT_LT (destroy (window), 100.0);
    // Gives the queued completion its chance to run; it must notice that the window is gone.
    pump (100);
    EXPECT_TRUE (results.empty()) << "the completion found the window gone";
}

TEST_F (WindowConcurrency, DestroyedMidCheckReturnsAtOnceAndReportsNothing)
{
    FakeWebService::Reply silent;
    silent.silent = true;
    fake.route ("GET", versionPath, silent);

    for (int round = 0; round < 5; ++round)
    {
        auto window = makeWindow();
        window->versionChecker->startThread();
        // Waits of 0, 20, 40, 60 and 80 ms let the destruction fall at different stages of the
        // check.
        juce::Thread::sleep (round * 20);

        EXPECT_LT (destroy (window), 100.0) << "round " << round;
    }

    pump (100);
    EXPECT_TRUE (results.empty());
}
