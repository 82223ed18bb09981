/*
 * Runs tasks on threads that start on demand and end after idling. One mutex guards the task
 * queue, the worker list, the counters and the flags, and is released while a task runs. Ended
 * workers are joined by the next call that adds a task, or by shutdown().
 */
#include "bridge/GrowingTaskQueue.h"

#include <algorithm>

GrowingTaskQueue::GrowingTaskQueue (size_t maximum, std::chrono::milliseconds idle)
    : maximumWorkers (std::max<size_t> (1, maximum)), idleTime (idle)
{
}

GrowingTaskQueue::~GrowingTaskQueue()
{
    shutdown();
}

void GrowingTaskQueue::enqueue (std::function<void()> task)
{
    std::unique_lock<std::mutex> guard (lock);
    addLocked (guard, std::move (task), true);
}

bool GrowingTaskQueue::tryEnqueue (std::function<void()> task)
{
    std::unique_lock<std::mutex> guard (lock);
    return addLocked (guard, std::move (task), false);
}

bool GrowingTaskQueue::addLocked (std::unique_lock<std::mutex>& guard, std::function<void()> task, bool queueWhenBusy)
{
    // Must come first: it may release the lock, so the state below is read only afterwards.
    joinFinishedLocked (guard);
    if (stopping)
        return false;

    // A woken worker counts as idle until it has the lock again, so queued tasks are set against
    // idle workers: one idle and one queued leaves none.
    const bool idleWorkerLeft = idleWorkers > tasks.size();
    const bool canGrow = workers.size() < maximumWorkers;
    if (! idleWorkerLeft && ! canGrow && ! queueWhenBusy)
        return false;

    tasks.push_back (std::move (task));

    if (! idleWorkerLeft && canGrow)
    {
        auto& worker = workers.emplace_back();
        worker.thread = std::thread ([this, &worker] { run (worker); });
    }
    else
    {
        work.notify_one();
    }
    return true;
}

void GrowingTaskQueue::run (Worker& self)
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        ++idleWorkers;
        const bool woken = work.wait_for (guard, idleTime, [this] { return stopping || ! tasks.empty(); });
        --idleWorkers;

        // When stopping, workers leave only once the queue is empty.
        if (tasks.empty() && (stopping || ! woken))
            break;

        auto task = std::move (tasks.front());
        tasks.pop_front();
        guard.unlock();
        task();
        // Destroys the task's captures before the lock is taken again.
        task = nullptr;
        guard.lock();
    }

    self.finished = true;
}

void GrowingTaskQueue::joinFinishedLocked (std::unique_lock<std::mutex>& guard)
{
    std::list<Worker> finished;
    for (auto it = workers.begin(); it != workers.end();)
    {
        const auto next = std::next (it);
        if (it->finished)
            finished.splice (finished.end(), workers, it);
        it = next;
    }

    if (finished.empty())
        return;

    guard.unlock();
    for (auto& worker : finished)
        worker.thread.join();
    guard.lock();
}

void GrowingTaskQueue::shutdown()
{
    std::list<Worker> all;
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        // Splicing moves list nodes, not Workers, so each thread's self stays valid. A second
        // shutdown finds none to join.
        all.splice (all.end(), workers);
    }

    work.notify_all();
    for (auto& worker : all)
        if (worker.thread.joinable())
            worker.thread.join();
}

size_t GrowingTaskQueue::getWorkerCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (size_t) std::count_if (workers.begin(), workers.end(), [] (const Worker& w) { return ! w.finished; });
}
