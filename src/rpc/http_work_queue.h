// The bounded FIFO of jobs between the HTTP event loop and the worker threads. A job that does
// not fit is refused at once; workers take jobs in order and run them outside the queue's lock.
#ifndef ZORVANE_RPC_HTTP_WORK_QUEUE_H
#define ZORVANE_RPC_HTTP_WORK_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

// One job of the queue.
class HTTPClosure
{
public:
    virtual void operator()() = 0;
    virtual ~HTTPClosure() = default;
};

class WorkQueue
{
public:
    // maxDepth of at least 1.
    explicit WorkQueue(size_t maxDepthIn);
    // Destroys the jobs still queued (without running them). Requires that no worker is inside
    // Run any more (after Interrupt and WaitExit).
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Takes the job (job becomes null) and wakes one worker; false, leaving the job with the
    // caller, when maxDepth jobs wait already.
    bool Enqueue(std::unique_ptr<HTTPClosure>& job);
    // The body of a worker thread: runs jobs until Interrupt. An exception escaping a job is
    // logged and the job destroyed as if it had returned; the worker goes on. Jobs still queued
    // when the queue is interrupted are not run.
    void Run();
    // Stops the workers after their current job; wakes every waiter.
    void Interrupt();
    // Waits until no worker is inside Run.
    void WaitExit();

private:
    std::mutex csQueue;
    std::condition_variable cvQueue;
    std::deque<std::unique_ptr<HTTPClosure>> dequeJobs; // guarded by csQueue
    bool fRunning = true;                               // guarded by csQueue
    const size_t nMaxDepth;
    int nWorkers = 0;                                   // guarded by csQueue
};

#endif // ZORVANE_RPC_HTTP_WORK_QUEUE_H
