/*
 * Checks a timer that runs a function on the message thread, above all when it is destroyed while
 * it is running. The plain tests start it and pump messages so that ticks can arrive, and then
 * count the calls. The concurrency tests destroy the timer's owner on a second thread, where
 * destruction must wait for a callback under way and let none follow. The last test lets the
 * callback destroy its own timer.
 */
#include "platform/TimedCallback.h"
#include "support/HostThread.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using vardel::TimedCallback;
using vardel::test::pumpMessagesUntil;
using vardel::test::runOnHostThread;

TEST (TimedCallback, CallsItsFunctionOnTheMessageThreadUntilStopped)
{
    int calls = 0;
    bool onMessageThread = true;
    TimedCallback timer ([&]
    {
        ++calls;
        // Once false, the flag stays false, so a single call on a wrong thread is enough to fail
        // the test.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    });

    EXPECT_FALSE (timer.isTimerRunning());
    timer.startTimer (5);
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 5);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls >= 3; }, 2000));
    EXPECT_TRUE (onMessageThread);

    timer.stopTimer();
    const auto stoppedAt = calls;
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (calls, stoppedAt);
}

TEST (TimedCallback, ACallbackSetAfterConstructionIsUsedAndAnEmptyOneIsSkipped)
{
    TimedCallback timer;
    timer.startTimer (5);
    pumpMessagesUntil ([] { return false; }, 30); // no callback yet: nothing to call

    int calls = 0;
    timer.callback = [&] { ++calls; };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls >= 1; }, 2000));
}

TEST (TimedCallback, DestructionStopsTheTimer)
{
    int calls = 0;

    {
        TimedCallback timer ([&] { ++calls; });
        timer.startTimer (1);
    }

    // No messages were pumped while the timer lived, so a tick already queued by then must be
    // dropped, not delivered.
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (calls, 0);
}

namespace
{
    /** What a timer's owner keeps: state its callback writes, and the timer, which goes first. */
    struct TimerOwner
    {
        // Members are destroyed in reverse order: the timer goes first and its callback can no
        // longer run when drawn is freed. Swapping the two would break that.
        std::vector<int> drawn;
        TimedCallback timer;
    };
}

TEST (TimedCallbackConcurrency, AnOwnerDestroyedOnAnotherThreadWaitsForTheCallbackUnderWay)
{
    auto owner = std::make_unique<TimerOwner>();
    std::atomic<int> calls { 0 };
    std::atomic<bool> entered { false }, returned { false };
    // The callback uses this plain pointer because the other thread resets owner while the
    // callback still runs.
    auto* state = owner.get();

    owner->timer.callback = [&, state]
    {
        // Only the first call takes the slow path; later ones are just counted.
        if (calls++ > 0)
            return;

        entered = true;
        juce::Thread::sleep (100); // the host deletes the owner meanwhile
        state->drawn.push_back (1);
        returned = true;
    };
    owner->timer.startTimer (1);

    bool returnedBeforeDestructionEnded = false;
    // The loop below ends only after the callback has run on the message thread, so
    // runOnHostThread must keep messages moving while it waits.
    ASSERT_TRUE (runOnHostThread ([&]
    {
        while (! entered)
            juce::Thread::sleep (1);

        owner.reset();
        returnedBeforeDestructionEnded = returned.load();
    }));

    EXPECT_TRUE (returnedBeforeDestructionEnded);

    const auto callsAtDestruction = calls.load();
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (calls.load(), callsAtDestruction);
}

TEST (TimedCallbackConcurrency, AnOwnerDestroyedOnAnotherThreadBetweenCallbacksGetsNoMore)
{
    constexpr int rounds = 20;
    std::atomic<int> callsAfterDestruction { 0 };

    for (int round = 0; round < rounds; ++round)
    {
        std::atomic<bool> destroyed { false };
        std::atomic<int> calls { 0 };
        auto owner = std::make_unique<TimerOwner>();
        auto* state = owner.get();
        owner->timer.callback = [&, state]
        {
            callsAfterDestruction += destroyed ? 1 : 0;
            state->drawn.push_back (calls++);
        };
        owner->timer.startTimer (1);

        ASSERT_TRUE (runOnHostThread ([&]
        {
            // Two calls show that the timer is ticking, so the destruction falls somewhere between
            // ticks; twenty rounds vary the moment.
            while (calls < 2)
                juce::Thread::sleep (1);

            owner.reset();
            destroyed = true;
        }));

        // Late calls would have to arrive here, while the round's variables still exist.
        pumpMessagesUntil ([] { return false; }, 10);
    }

    EXPECT_EQ (callsAfterDestruction.load(), 0);
}

TEST (TimedCallback, ACallbackMayDestroyItsOwner)
{
    auto owner = std::make_unique<TimerOwner>();
    int calls = 0;
    owner->timer.callback = [&]
    {
        // The count goes up before the reset, because the reset destroys the member that holds
        // this callback.
        ++calls;
        owner.reset();
    };
    owner->timer.startTimer (1);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner == nullptr; }, 2000));
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (calls, 1);
}
