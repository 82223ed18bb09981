/*
 * Exercises a lock that readers enter by name without waiting, while closing it waits for those
 * inside to leave. A reader can be given as a plain name or as a Reader made from one, and both
 * stand for the same entry. The cases go from single-threaded bookkeeping through timed closes to
 * threads that race against repeated closing. getUsers shows who is inside, including a reader
 * that a timed-out close left behind.
 */
#include "core/ResourceLock.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using vardel::ResourceLock;

TEST (ResourceLock, ReadersEnterOnlyWhileOpenAndOncePerName)
{
    ResourceLock lock;
    EXPECT_FALSE (lock.tryEnter ("a")) << "a new lock is closed";
    EXPECT_TRUE (lock.getUsers().isEmpty());

    lock.setOpen (true);
    EXPECT_TRUE (lock.tryEnter ("a"));
    // Entering twice under one name succeeds but isn't counted: the single exit by that name
    // further down empties the list.
    EXPECT_TRUE (lock.tryEnter ("a"));
    EXPECT_EQ (lock.getUsers(), juce::StringArray ("a"));

    lock.exit ("b");
    EXPECT_EQ (lock.getUsers(), juce::StringArray ("a")) << "leaving by another name changes nothing";

    lock.setOpen (true);
    EXPECT_EQ (lock.getUsers(), juce::StringArray ("a")) << "opening keeps the readers inside";

    lock.exit ("a");
    EXPECT_TRUE (lock.getUsers().isEmpty());

    lock.setOpen (false);
    EXPECT_FALSE (lock.tryEnter ("a"));
}

TEST (ResourceLock, AReaderIsTheSameReaderAsItsName)
{
    ResourceLock lock;
    lock.setOpen (true);
    const ResourceLock::Reader first ("CoreEngine::process::Tab1CoreEngine0"), second ("Vehicle::process::Tab1Vehicle0");

    ASSERT_TRUE (lock.tryEnter (first));
    ASSERT_TRUE (lock.tryEnter ("CoreEngine::process::Tab1CoreEngine0"));
    EXPECT_EQ (lock.getUsers(), juce::StringArray (first.getName())) << "one slot for the reader and its name";

    lock.exit ("CoreEngine::process::Tab1CoreEngine0");
    EXPECT_TRUE (lock.getUsers().isEmpty()) << "leaving by name lets the reader out";

    // The slot the first reader left is taken by another, then by the first again: each is
    // listed by its own name.
    ASSERT_TRUE (lock.tryEnter (second));
    EXPECT_EQ (lock.getUsers(), juce::StringArray (second.getName()));
    lock.exit (second);

    ASSERT_TRUE (lock.tryEnter (first));
    EXPECT_EQ (lock.getUsers(), juce::StringArray (first.getName()));
    ASSERT_TRUE (lock.tryEnter (second));
    lock.exit (first);
    EXPECT_EQ (lock.getUsers(), juce::StringArray (second.getName()));
    lock.exit (second);

    lock.setOpen (false);
    EXPECT_FALSE (lock.tryEnter (first));
}

TEST (ResourceLock, CloseReturnsWhenTheLastReaderLeaves)
{
    ResourceLock lock;
    lock.setOpen (true);
    ASSERT_TRUE (lock.tryEnter ("CoreEngine::process::Tab1CoreEngine0"));
    ASSERT_TRUE (lock.tryEnter ("GrainDisplay::update"));

    // The readers leave about 100 ms and 200 ms after the thread starts. A close that returned
    // after the first one would measure near 100 ms and miss the 150 ms bound below.
    std::thread reader ([&] {
        juce::Thread::sleep (100);
        lock.exit ("GrainDisplay::update");
        juce::Thread::sleep (100);
        lock.exit ("CoreEngine::process::Tab1CoreEngine0");
    });

    const auto start = juce::Time::getMillisecondCounter();
    lock.setOpen (false);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    reader.join();

    EXPECT_GE (elapsed, 150u) << "waited for both readers";
    EXPECT_LT (elapsed, 2000u);
    EXPECT_TRUE (lock.getUsers().isEmpty());
}

TEST (ResourceLock, CloseGivesUpAfterThreeSecondsAndKeepsTheReaderListed)
{
    ResourceLock lock;
    lock.setOpen (true);
    ASSERT_TRUE (lock.tryEnter ("stuck"));

    const auto start = juce::Time::getMillisecondCounter();
    lock.setOpen (false);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    // The lower bound sits 10 ms under three seconds to allow for timer rounding; the upper one
    // leaves half a second for a slow machine.
    EXPECT_GE (elapsed, 2990u);
    EXPECT_LT (elapsed, 3500u);
    EXPECT_EQ (lock.getUsers(), juce::StringArray ("stuck"));

    // Closing a closed lock returns at once, readers inside or not.
    const auto again = juce::Time::getMillisecondCounter();
    lock.setOpen (false);
    EXPECT_LT (juce::Time::getMillisecondCounter() - again, 500u);
}

TEST (ResourceLock, EnterAndExitAllocateNothing)
{
    ResourceLock lock;
    lock.setOpen (true);
    // The name and the reader are built before the counter starts, so their own allocations stay
    // out of the count.
    const juce::String name ("CoreEngine::process::Tab2CoreEngine1");
    const ResourceLock::Reader reader (name);

    vardel::test::AllocationCounter counter;
    for (int i = 0; i < 10000; ++i)
    {
        if (lock.tryEnter (name))
            lock.exit (name);

        if (lock.tryEnter (reader))
            lock.exit (reader);
    }
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (ResourceLock, ManyReadersOnManyThreadsNeverOutliveAClose)
{
    ResourceLock lock;
    lock.setOpen (true);
    std::atomic<bool> stop { false };
    std::atomic<int> inside { 0 };
    std::atomic<bool> enteredWhileClosed { false };
    std::atomic<bool> closed { false };

    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back ([&, t] {
            // Each thread needs its own name. With a shared one, the first exit would free the
            // entry while another thread was still inside.
            const juce::String name ("reader" + juce::String (t));
            while (! stop)
            {
                if (lock.tryEnter (name))
                {
                    // closed goes up only after a close has returned and down before the lock
                    // reopens, so a reader that sees it here got in while the lock was shut.
                    if (closed)
                        enteredWhileClosed = true;
                    ++inside;
                    // The count drops before the exit, so once a close has seen the last reader go
                    // it must read 0.
                    --inside;
                    lock.exit (name);
                }
            }
        });

    for (int round = 0; round < 50; ++round)
    {
        lock.setOpen (false);
        closed = true;
        EXPECT_EQ (inside.load(), 0);
        juce::Thread::sleep (1);
        closed = false;
        lock.setOpen (true);
    }

    stop = true;
    for (auto& r : readers)
        r.join();

    EXPECT_FALSE (enteredWhileClosed.load());
}
