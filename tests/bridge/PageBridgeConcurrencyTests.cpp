/*
 * Puts the page bridge and its worker queue under load from several threads. Pages call the native
 * echo function over HTTP and read the results on their event streams, while the test thread pumps
 * messages so that completions can be delivered. The threads make no gtest checks; they fill a
 * failure slot of their own or an atomic, which the test thread checks. The queue tests hold tasks
 * at a Gate, so the number of busy workers is known when it is checked.
 */
#include "BridgeTestSupport.h"

#include "bridge/BridgeHttpServer.h"
#include "bridge/GrowingTaskQueue.h"
#include "support/TestCorpusAnalysis.h"

#include <thread>

using namespace vardel::test;

namespace
{
// echo completes at once with its first argument, so a call needs at least one. The provider gives
// an empty PageResource, since these tests check no page content.
PageViewOptions echoOptions()
{
    return PageViewOptions()
        .withNativeIntegrationEnabled()
        .withResourceProvider ([] (const juce::String&) { return PageResource(); })
        .withNativeFunction ("echo", [] (const juce::Array<juce::var>& args, NativeCompletion done) { done (args[0]); });
}

/** Holds the tasks that wait on it until it opens. */
class Gate
{
public:
    // The flag is tested under the lock, so a task that comes after release() goes straight
    // through and a spurious wake-up goes back to waiting.
    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        opened.wait (guard, [this] { return open; });
    }

    // The flag changes under the lock, so a waiter cannot miss it between its test and its sleep.
    // The gate then stays open.
    void release()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            open = true;
        }
        opened.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};
}

TEST (PageBridgeConcurrency, CallsOfManyPagesCompleteOnTheirOwnStreamsInOrder)
{
    constexpr int pages = 4, callsPerPage = 100;
    // Filled before the threads start and not resized afterwards, so their references to its
    // elements stay valid.
    std::vector<PageSession> sessions;
    for (int i = 0; i < pages; ++i)
        sessions.push_back (openPageSession (echoOptions()));

    std::atomic<int> finished { 0 };
    // One slot per page, written by that page's thread and read here after the join, so it needs
    // no lock.
    std::vector<std::string> failures (pages);
    std::vector<std::thread> threads;

    for (int p = 0; p < pages; ++p)
    {
        threads.emplace_back ([&, p]
        {
            auto& session = sessions[(size_t) p];
            // Opened before the first call is sent, so a reader is in place for the first
            // completion.
            auto stream = session.openStream();
            if (! stream->isOpen())
            {
                failures[(size_t) p] = "no stream";
                ++finished;
                return;
            }

            // Sends while the outer thread reads. A call waits for its HTTP response before the
            // next one goes out, which fixes the order from 1 to 100.
            std::thread caller ([&session, p]
            {
                for (int i = 1; i <= callsPerPage; ++i)
                    session.call (std::to_string (i), "echo", "[" + std::to_string (p * 1000 + i) + "]");
            });

            for (int i = 1; i <= callsPerPage && failures[(size_t) p].empty(); ++i)
            {
                const auto event = stream->next (10000);
                // Page 2, call 7 must give {"id": 7, "value": 2007}. The page number in the value
                // exposes an event on the wrong stream, and the id one that is out of order.
                const auto expected = R"({"id": )" + std::to_string (i) + R"(, "value": )" + std::to_string (p * 1000 + i) + "}";
                if (! event || event->kind != "complete" || event->data != expected)
                    failures[(size_t) p] = "call " + std::to_string (i) + ": " + (event ? event->data : std::string ("nothing"));
            }

            caller.join();
            ++finished;
        });
    }

    // Joining at once would block the message thread, on which the completions are delivered, so
    // messages are pumped until all pages report.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return finished.load() == pages; }, 60000));
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures)
        EXPECT_EQ (failure, "");
    for (auto& session : sessions)
        session.channel->close();
}

TEST (PageBridgeConcurrency, ClosingAChannelEndsItsStreamWhileCallsKeepComing)
{
    auto session = openPageSession (echoOptions());
    auto other = openPageSession (echoOptions());   // keeps the server running after the close
    auto stream = session.openStream();
    ASSERT_TRUE (stream->isOpen());

    std::atomic<bool> stop { false };
    std::atomic<int> refused { 0 };
    // Calls go on past the close, so some can arrive while the channel is going away. Those
    // answered with 403 are counted and unanswered ones passed over.
    std::thread caller ([&]
    {
        for (int i = 1; ! stop.load(); ++i)
        {
            const auto response = session.call (std::to_string (i), "echo", "[1]");
            if (response && response->status == 403)
                ++refused;
        }
    });

    std::atomic<int> completions { 0 };
    std::atomic<bool> ended { false };
    std::thread reader ([&]
    {
        while (stream->next (10000))
            ++completions;
        ended = true;
    });

    // Waits for 20 completions, so that the close falls in the middle of traffic.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return completions.load() >= 20; }, 20000));
    session.channel->close();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ended.load() && refused.load() > 0; }, 20000));

    // Both threads use locals of this test, so they have to end before it returns.
    stop = true;
    caller.join();
    reader.join();
    other.channel->close();
    pumpMessagesUntil ([] { return false; }, 20);
}

TEST (PageBridgeConcurrency, TheWorkerQueueGrowsToItsLimitAndShrinksWhenIdle)
{
    // At most four workers, which leave after 50 ms without a task.
    GrowingTaskQueue queue (4, std::chrono::milliseconds (50));
    Gate gate;
    std::atomic<int> running { 0 }, done { 0 };

    // Ten tasks for four workers: four stop at the gate while six wait in the queue.
    for (int i = 0; i < 10; ++i)
    {
        queue.enqueue ([&]
        {
            ++running;
            gate.wait();
            --running;
            ++done;
        });
    }

    // One deadline serves all the waits below. No messages are pumped, as the queue runs tasks on
    // its own threads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (running.load() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (running.load(), 4);
    EXPECT_EQ (queue.getWorkerCount(), 4u);

    gate.release();

    // Once the gate opens, the workers take the six waiting tasks, then run idle and leave, so the
    // count falls to 0.
    while ((done.load() < 10 || queue.getWorkerCount() > 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (done.load(), 10);
    EXPECT_EQ (queue.getWorkerCount(), 0u);

    // A task after that starts a worker again.
    std::atomic<bool> ranAgain { false };
    queue.enqueue ([&] { ranAgain = true; });
    while (! ranAgain.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (ranAgain.load());

    // The tasks refer to locals declared after the queue, which are destroyed before it, so the
    // workers are ended here.
    queue.shutdown();
    EXPECT_EQ (queue.getWorkerCount(), 0u);
}

TEST (PageBridgeConcurrency, KeepAliveConnectionsPassBetweenThePollerAndTheWorkers)
{
    // Requests back to back stay on a worker; after a pause longer than its wait for the next
    // head the connection goes back to the poller and on to another worker.
    constexpr int clients = 8, requestsPerClient = 30;
    auto session = openPageSession (echoOptions());
    const auto pause = BridgeHttpServer::nextHeadWait * 3;

    std::atomic<int> finished { 0 };
    std::vector<std::string> failures (clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
    {
        threads.emplace_back ([&, c]
        {
            LoopbackConnection connection (session.port);
            const auto request = makeRawRequest ("GET", session.prefix() + "__bridge/client.js", session.getHeaders());
            for (int i = 0; i < requestsPerClient && failures[(size_t) c].empty(); ++i)
            {
                // Requests 1, 3, 5 and so on come after a pause of three waits, while 2, 4, 6
                // follow at once, so a single connection goes through both cases many times.
                if (i % 2 == 1)
                    std::this_thread::sleep_for (pause);
                const auto response = connection.request (request, 10000);
                if (! response || response->status != 200)
                    failures[(size_t) c] = "request " + std::to_string (i) + ": " + (response ? std::to_string (response->status) : std::string ("unanswered"));
            }
            ++finished;
        });
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] { return finished.load() == clients; }, 60000));
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures)
        EXPECT_EQ (failure, "");
    session.channel->close();
    pumpMessagesUntil ([] { return false; }, 20);
}

TEST (PageBridgeConcurrency, TheWorkerQueueRefusesATaskWhenEveryWorkerIsBusy)
{
    // The long idle time keeps workers from leaving in the middle of the test.
    GrowingTaskQueue queue (2, std::chrono::seconds (10));
    Gate gate;
    std::atomic<int> done { 0 };
    const auto blocking = [&]
    {
        gate.wait();
        ++done;
    };

    EXPECT_TRUE (queue.tryEnqueue (blocking));
    EXPECT_TRUE (queue.tryEnqueue (blocking));
    // Both workers are held at the gate, and tryEnqueue refuses where enqueue would let the task
    // wait. Had this one run, the final count would be 100 higher.
    EXPECT_FALSE (queue.tryEnqueue ([&] { done += 100; }));

    gate.release();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (done.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Once idle, the workers take tasks again; the refused one never ran.
    bool accepted = false;
    // done reaches 2 just before the tasks return and their workers are free, so the first tries
    // may still be refused.
    while (! accepted && std::chrono::steady_clock::now() < deadline)
        if (! (accepted = queue.tryEnqueue ([&] { ++done; })))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (accepted);
    // The accepted task has finished once this returns, so the count is exact: 2 from the gate and
    // 1 more.
    queue.shutdown();
    EXPECT_EQ (done.load(), 3);
}
