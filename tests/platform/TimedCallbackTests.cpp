#include "platform/TimedCallback.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

using vardel::TimedCallback;
using vardel::test::pumpMessagesUntil;

TEST (TimedCallback, CallsItsFunctionOnTheMessageThreadUntilStopped)
{
    int calls = 0;
    bool onMessageThread = true;
    TimedCallback timer ([&]
    {
        ++calls;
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

    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (calls, 0);
}
