#include "rpc/http_work_queue.h"

#include "util/log.h"

#include <cassert>
#include <exception>
#include <utility>

WorkQueue::WorkQueue(size_t maxDepthIn) : nMaxDepth(maxDepthIn)
{
    assert(nMaxDepth >= 1);
}

WorkQueue::~WorkQueue()
{
    // Jobs die outside the lock: destroying a request answers it, which takes the library's locks.
    std::deque<std::unique_ptr<HTTPClosure>> jobs;
    {
        std::lock_guard<std::mutex> lock(csQueue);
        assert(nWorkers == 0);
        jobs.swap(dequeJobs);
    }
}

bool WorkQueue::Enqueue(std::unique_ptr<HTTPClosure>& job)
{
    {
        std::lock_guard<std::mutex> lock(csQueue);
        if (dequeJobs.size() >= nMaxDepth) return false;
        dequeJobs.push_back(std::move(job));
    }
    cvQueue.notify_one();
    return true;
}

void WorkQueue::Run()
{
    {
        std::lock_guard<std::mutex> lock(csQueue);
        ++nWorkers;
    }
    while (true) {
        std::unique_ptr<HTTPClosure> job;
        {
            std::unique_lock<std::mutex> lock(csQueue);
            cvQueue.wait(lock, [this] { return !fRunning || !dequeJobs.empty(); });
            if (!fRunning) break;
            job = std::move(dequeJobs.front());
            dequeJobs.pop_front();
        }
        // Whatever escapes a job ends neither the worker nor the process; the request it leaves
        // unanswered gets its 500 when the job is destroyed.
        try {
            (*job)();
        } catch (const std::exception& e) {
            LogPrintf("HTTP worker: a request handler failed: %s\n", e.what());
        } catch (...) {
            LogPrintf("HTTP worker: a request handler failed with an unknown exception\n");
        }
        job.reset();
    }
    // Woken under the lock: once it is released, the stopper may destroy the queue.
    std::lock_guard<std::mutex> lock(csQueue);
    --nWorkers;
    cvQueue.notify_all();
}

void WorkQueue::Interrupt()
{
    {
        std::lock_guard<std::mutex> lock(csQueue);
        fRunning = false;
    }
    cvQueue.notify_all();
}

void WorkQueue::WaitExit()
{
    std::unique_lock<std::mutex> lock(csQueue);
    cvQueue.wait(lock, [this] { return nWorkers == 0; });
}
