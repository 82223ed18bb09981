/*
 * Checks how ThreadedTimer pairs ticks on the message loop with a job on a thread: onTimer is
 * called even while a job is running, but onThreadRun does not start again until the earlier run
 * has ended. The tests let the timer go out of scope at the end of an inner block, because its
 * destructor has to cancel an open request and wait for the job, and the checks after the block
 * rely on that. The lambdas use locals declared outside the block, so these outlive the job.
 */
#include "support/CapturingLogger.h"
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "web/AccountRequests.h"
#include "web/ThreadedTimer.h"

#include <gtest/gtest.h>

#include <atomic>

TEST (ThreadedTimer, ConcurrencyALongJobNeverOverlapsAndEveryTickCallsOnTimer)
{
    std::atomic<int> active { 0 }, mostActive { 0 }, runs { 0 };
    int ticks = 0;

    {
        vardel::ThreadedTimer timer;
        timer.onThreadRun = [&]
        {
            const int now = ++active;
            mostActive = juce::jmax (mostActive.load(), now);
            juce::Thread::sleep (350);
            ++runs;
            --active;
        };
        timer.onTimer = [&] { ++ticks; };
        timer.startTimer (100);

        // The condition is not met, so this pumps for the full 1300 ms: about 13 ticks of 100 ms,
        // while a 350 ms job leaves room for at most four runs.
        vardel::test::pumpMessagesUntil ([] { return false; }, 1300);
    }

    EXPECT_EQ (mostActive.load(), 1);
    EXPECT_GE (runs.load(), 2);
    EXPECT_LE (runs.load(), 4);
    EXPECT_GE (ticks, 8) << "ticks that find the job running still call onTimer";
    EXPECT_GT (ticks, runs.load() + 3);
}

TEST (ThreadedTimer, DestructionWaitsForTheJobAndKillsNoThread)
{
    const vardel::test::CapturingLogger logger;
    std::atomic<bool> started { false }, finished { false };

    {
        vardel::ThreadedTimer timer;
        timer.onThreadRun = [&]
        {
            started = true;
            juce::Thread::sleep (1500);
            finished = true;
        };
        timer.startTimer (10);
        ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return started.load(); }, 5000));
    }

    EXPECT_TRUE (finished.load()) << "the job ran to its end before the timer went";
    EXPECT_FALSE (logger.getText().contains ("killing thread by force"));
}

TEST (ThreadedTimer, StoppingCancelsTheJobsRequest)
{
    using vardel::test::FakeWebService;
    FakeWebService service;
    const vardel::test::ScopedFakeServiceAddresses addresses (service);
    auto silent = FakeWebService::Reply::json (200, "{}");
    silent.silent = true;
    service.route ("GET", "/api/v1/user/", silent);

    std::atomic<bool> threw { false }, finished { false };
    double stopped = 0.0;

    {
        vardel::ThreadedTimer timer;
        timer.onThreadRun = [&]
        {
            try { vsweb::getUser ("a"); }
            catch (const vsweb::BadWebRequestException&) { threw = true; }
            finished = true;
        };
        timer.startTimer (10);
        // Leaving the block once the request has reached the service makes sure that the job is
        // waiting for the answer.
        ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return ! service.received().empty(); }, 5000));
        stopped = juce::Time::getMillisecondCounterHiRes();
    }

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - stopped, 3000.0) << "well before the 10 s time-out";
    EXPECT_TRUE (finished.load());
    EXPECT_TRUE (threw.load()) << "a cancelled request is no answer";
}
