#include "core/MessageThreadNotifier.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using vardel::MessageThreadNotifier;
using vardel::test::pumpMessagesUntil;

TEST (MessageThreadNotifier, ConcurrencyNotificationsFromAnotherThreadArriveOnceEachAmongManyQuietNotifiers)
{
    std::vector<std::unique_ptr<MessageThreadNotifier>> quiet;
    int quietCalls = 0;
    for (int i = 0; i < 2000; ++i)
        quiet.push_back (std::make_unique<MessageThreadNotifier> ([&quietCalls] { ++quietCalls; }));

    int calls = 0;
    MessageThreadNotifier notifier ([&calls] { ++calls; });

    std::thread sender ([&notifier] { for (int i = 0; i < 100; ++i) notifier.notify(); });
    // Joined before any pumping, so all hundred notifications are in before the first tick is
    // served.
    sender.join();

    EXPECT_TRUE (pumpMessagesUntil ([&calls] { return calls > 0; }, 2000));
    // The condition is never true, so this waits out five poll intervals, in which a surplus call
    // would show.
    pumpMessagesUntil ([] { return false; }, 5 * MessageThreadNotifier::pollIntervalMs);
    EXPECT_EQ (calls, 1) << "a hundred notifications before a tick are one call";
    EXPECT_EQ (quietCalls, 0);

    notifier.notify();
    quiet[1234]->notify();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return calls == 2 && quietCalls == 1; }, 2000));
}

TEST (MessageThreadNotifier, ANotifierRemovedByAnotherOnesFunctionIsNotCalled)
{
    // Served in the order they were made: the first deletes the second before its turn.
    std::unique_ptr<MessageThreadNotifier> second;
    int firstCalls = 0;
    MessageThreadNotifier first ([&] { ++firstCalls; second.reset(); });
    second = std::make_unique<MessageThreadNotifier> ([] { FAIL() << "a deleted notifier was called"; });
    // A notifier made by a function during a tick waits for its own notification.
    std::unique_ptr<MessageThreadNotifier> third;
    int thirdCalls = 0;
    MessageThreadNotifier maker ([&] { third = std::make_unique<MessageThreadNotifier> ([&thirdCalls] { ++thirdCalls; }); });

    first.notify();
    // Notified while it still exists, so its call is pending when the first notifier deletes it.
    second->notify();
    maker.notify();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return firstCalls == 1 && third != nullptr; }, 2000));
    // Further ticks pass here, so a call to the new notifier without a notification would be
    // counted.
    pumpMessagesUntil ([] { return false; }, 5 * MessageThreadNotifier::pollIntervalMs);
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (thirdCalls, 0);

    third->notify();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return thirdCalls == 1; }, 2000));
}

TEST (MessageThreadNotifier, WhileADisplaysFramesComeTheyServeTheNotifiersAndTheTimerDoesNotPoll)
{
    EXPECT_FALSE (MessageThreadNotifier::isPollTimerRunning()) << "no notifier, no timer";

    int calls = 0;
    MessageThreadNotifier notifier ([&calls] { ++calls; });
    EXPECT_TRUE (MessageThreadNotifier::isPollTimerRunning());

    {
        MessageThreadNotifier::FrameDrive frames;
        EXPECT_TRUE (MessageThreadNotifier::isPollTimerRunning()) << "until a frame comes";
        frames.frame();
        EXPECT_FALSE (MessageThreadNotifier::isPollTimerRunning());

        std::thread sender ([&notifier] { notifier.notify(); });
        sender.join();
        frames.frame();
        EXPECT_EQ (calls, 1) << "the frame delivered it";
        frames.frame();
        EXPECT_EQ (calls, 1) << "a frame without a notification calls nothing";

        notifier.notify();
    }

    // The drive gone, the timer serves what the frames left.
    EXPECT_TRUE (MessageThreadNotifier::isPollTimerRunning());
    EXPECT_TRUE (pumpMessagesUntil ([&calls] { return calls == 2; }, 2000));
}

TEST (MessageThreadNotifier, FramesThatStopWhileTheirDriveLastsLeaveTheNotifiersToTheTimer)
{
    int calls = 0;
    MessageThreadNotifier notifier ([&calls] { ++calls; });
    MessageThreadNotifier::FrameDrive frames;
    frames.frame();
    ASSERT_FALSE (MessageThreadNotifier::isPollTimerRunning());

    // No frame comes any more (a window deleted without its drive knowing).
    EXPECT_TRUE (pumpMessagesUntil ([] { return MessageThreadNotifier::isPollTimerRunning(); }, 10 * MessageThreadNotifier::frameWatchIntervalMs));
    notifier.notify();
    EXPECT_TRUE (pumpMessagesUntil ([&calls] { return calls == 1; }, 2000));

    frames.frame();
    EXPECT_FALSE (MessageThreadNotifier::isPollTimerRunning()) << "frames again";
}
