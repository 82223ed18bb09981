/*
 * Checks that destroying a VersionChecker in the middle of a check returns quickly, and that a
 * check left alone completes once on its own thread. The fixture points each checker at a local
 * fake web server and records every onCheckFinished call: the count, the flag and the calling
 * thread. A test sets its routes, starts the thread, usually waits until the server has seen the
 * request, and then destroys the checker against the clock. The records are atomic because the
 * call can come from the checker's thread or from the destroying one.
 */
#include "app/VersionChecker.h"
#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>

using vardel::VersionChecker;
using vardel::test::FakeWebService;

namespace
{
    const std::string versionPath = "/Version+Files/VS_Version_Number.txt";
    const std::string descriptionPath = "/Version+Files/VS_Version_Description.txt";

    struct CheckerConcurrency : ::testing::Test
    {
        std::unique_ptr<VersionChecker> makeChecker()
        {
            auto checker = std::make_unique<VersionChecker> ("3.2.1", juce::URL (fake.getOrigin() + juce::String (versionPath)),
                                                             juce::URL (fake.getOrigin() + juce::String (descriptionPath)),
                                                             folder.getFullPathName());
            // The handler writes to the fixture, so a checker must not outlive it. The tests
            // ensure this by holding each checker in a local variable.
            checker->onCheckFinished = [this] (bool available)
            {
                ++completions;
                lastFlag = available;
                completedOn = juce::Thread::getCurrentThreadId();
            };
            return checker;
        }

        bool waitForRequests (const std::string& path, int count)
        {
            // Polls every 5 ms up to 1000 times, so it gives up after about 5 seconds.
            for (int i = 0; i < 1000; ++i)
            {
                if ((int) fake.receivedAt (path).size() >= count)
                    return true;
                juce::Thread::sleep (5);
            }
            return false;
        }

        /** How long destroying the checker took, in milliseconds. */
        static double destroy (std::unique_ptr<VersionChecker>& checker)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            checker.reset();
            return juce::Time::getMillisecondCounterHiRes() - start;
        }

        FakeWebService fake;
        const juce::File folder = vardel::test::makeTemporaryFolder ("update-stop-");
        std::atomic<int> completions { 0 };
        // Starts as true, so a test that expects false passes only if the handler really delivered
        // false.
        std::atomic<bool> lastFlag { true };
        std::atomic<juce::Thread::ThreadID> completedOn { nullptr };
    };
}

TEST_F (CheckerConcurrency, DestroyedWhileTheVersionRequestWaitsReturnsAtOnce)
{
    FakeWebService::Reply silent;
    silent.silent = true;
    fake.route ("GET", versionPath, silent);

    auto checker = makeChecker();
    checker->startThread();
    ASSERT_TRUE (waitForRequests (versionPath, 1));
    juce::Thread::sleep (50);   // well inside the request

    // The request is cancelled: no wait for the time-out and no forced end of the thread.
    EXPECT_LT (destroy (checker), 100.0);
    EXPECT_EQ (completions.load(), 1);
    EXPECT_FALSE (lastFlag.load());
    // A cancelled check is completed by the thread that destroys the checker, so the handler must
    // stay usable until the destructor returns.
    EXPECT_EQ (completedOn.load(), juce::Thread::getCurrentThreadId());
}

TEST_F (CheckerConcurrency, DestroyedWhileTheReleaseNotesAreReadReturnsAtOnce)
{
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    FakeWebService::Reply slow;
    slow.body = "Faster loading.";
    slow.contentType = "text/plain";
    // Far longer than the 100 ms allowed below, so a destructor that waited for the body would
    // fail.
    slow.blockDelayMs = 20000;
    fake.route ("GET", descriptionPath, slow);

    auto checker = makeChecker();
    checker->startThread();
    // The description is requested after the version has been read, so this places the stop in the
    // second request.
    ASSERT_TRUE (waitForRequests (descriptionPath, 1));
    juce::Thread::sleep (50);

    EXPECT_LT (destroy (checker), 100.0);
    EXPECT_EQ (completions.load(), 1);
    EXPECT_FALSE (lastFlag.load()) << "a cancelled description announces nothing";
}

TEST_F (CheckerConcurrency, StopsRacingTheStartOfTheCheckNeverWaitOut)
{
    FakeWebService::Reply silent;
    silent.silent = true;
    fake.route ("GET", versionPath, silent);

    // The pauses run from 0 to 14 ms, so the stop can fall before, during or after the opening of
    // the request. The seed is fixed.
    juce::Random random (45);
    for (int round = 0; round < 20; ++round)
    {
        completions = 0;
        auto checker = makeChecker();
        checker->startThread();
        juce::Thread::sleep (random.nextInt (15));
        EXPECT_LT (destroy (checker), 100.0) << "round " << round;
        EXPECT_GE (completions.load(), 1) << "round " << round;
    }
}

TEST_F (CheckerConcurrency, AFinishedCheckCompletesOnItsOwnThreadOnce)
{
    vardel::test::serveText (fake, versionPath, "v3.3.0");
    vardel::test::serveText (fake, descriptionPath, "Faster loading.");

    auto checker = makeChecker();
    checker->startThread();
    // Waits for the thread to end by itself, with no stop request. After that, descriptionText can
    // be read without racing the check.
    ASSERT_TRUE (checker->waitForThreadToExit (15000));
    EXPECT_EQ (completions.load(), 1);
    EXPECT_TRUE (lastFlag.load());
    EXPECT_NE (completedOn.load(), juce::Thread::getCurrentThreadId());
    EXPECT_EQ (checker->descriptionText, "Faster loading.");
}
