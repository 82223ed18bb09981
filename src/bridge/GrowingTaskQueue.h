#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

/** The bridge server's connection workers. cpp-httplib runs one connection per worker and a
    page's event stream holds its worker for as long as the page stays open, so a fixed pool
    would run out: this one starts a worker whenever none is idle, up to a limit (further
    connections wait their turn, or are refused by tryEnqueue), and a worker idle for the idle
    time ends. */
class GrowingTaskQueue : public httplib::TaskQueue
{
public:
    explicit GrowingTaskQueue (size_t maximumWorkers = 64, std::chrono::milliseconds idleTime = std::chrono::seconds (30));
    ~GrowingTaskQueue() override;

    void enqueue (std::function<void()> task) override;
    /** Runs the task on an idle worker or a new one; false, with nothing queued, when every
        worker is busy and there are as many as the limit allows. */
    bool tryEnqueue (std::function<void()> task);
    /** Runs what is queued to its end, then joins every worker. */
    void shutdown() override;

    /** Workers that have not ended. */
    size_t getWorkerCount() const;

private:
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };

    bool addLocked (std::unique_lock<std::mutex>&, std::function<void()> task, bool queueWhenBusy);
    void run (Worker& self);
    void joinFinishedLocked (std::unique_lock<std::mutex>&);

    const size_t maximumWorkers;
    const std::chrono::milliseconds idleTime;

    mutable std::mutex lock;
    std::condition_variable work;
    std::deque<std::function<void()>> tasks;
    std::list<Worker> workers;
    size_t idleWorkers = 0;
    bool stopping = false;
};
