#include "util/scheduler.h"

#include <boost/bind/bind.hpp>
#include <boost/thread/locks.hpp>

#include <cassert>
#include <utility>

namespace {

typedef boost::chrono::system_clock Clock;

// The wait for a task due at t, rounded up to a whole millisecond so it never ends early.
boost::chrono::milliseconds WaitUntilDue(Clock::time_point t, Clock::time_point now)
{
    const auto remaining = boost::chrono::duration_cast<boost::chrono::microseconds>(t - now).count();
    return boost::chrono::milliseconds((remaining + 999) / 1000);
}

} // namespace

CScheduler::~CScheduler()
{
    assert(nThreadsServicingQueue == 0);
}

void CScheduler::Schedule(Task task, TimePoint when)
{
    {
        boost::unique_lock<boost::mutex> lock(mutexQueue);
        // A multimap inserts after the entries with an equal key, keeping their queue order.
        mapTasksByTime.emplace(when, std::move(task));
    }
    cvQueueChanged.notify_one();
}

void CScheduler::ScheduleFromNow(Task task, int64_t deltaSeconds)
{
    Schedule(std::move(task), Clock::now() + boost::chrono::seconds(deltaSeconds));
}

void CScheduler::RepeatTask(CScheduler* scheduler, Task task, int64_t deltaSeconds)
{
    task();
    scheduler->ScheduleEvery(task, deltaSeconds);
}

void CScheduler::ScheduleEvery(Task task, int64_t deltaSeconds)
{
    ScheduleFromNow(boost::bind(&CScheduler::RepeatTask, this, std::move(task), deltaSeconds), deltaSeconds);
}

void CScheduler::ServiceQueue()
{
    boost::unique_lock<boost::mutex> lock(mutexQueue);
    ++nThreadsServicingQueue;
    try {
        while (!ShouldStop()) {
            while (!ShouldStop() && mapTasksByTime.empty()) cvQueueChanged.wait(lock);

            // Wait until the earliest task is due. The earliest is looked up again after every
            // wake-up: another servicing thread may have taken the one waited for, and the next
            // one must not run before its own time.
            while (!ShouldStop() && !mapTasksByTime.empty()) {
                const TimePoint t = mapTasksByTime.begin()->first;
                const TimePoint now = Clock::now();
                if (now >= t) break;
                cvQueueChanged.wait_for(lock, WaitUntilDue(t, now));
            }
            if (ShouldStop() || mapTasksByTime.empty()) continue;

            Task task = std::move(mapTasksByTime.begin()->second);
            mapTasksByTime.erase(mapTasksByTime.begin());

            lock.unlock();
            task();
            lock.lock();
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        --nThreadsServicingQueue;
        throw;
    }
    --nThreadsServicingQueue;
    lock.unlock();
    cvQueueChanged.notify_one();
}

void CScheduler::Stop(bool drain)
{
    {
        boost::unique_lock<boost::mutex> lock(mutexQueue);
        if (drain) {
            fStopWhenEmpty = true;
        } else {
            fStopNow = true;
        }
    }
    cvQueueChanged.notify_all();
}

size_t CScheduler::GetQueueInfo(TimePoint& first, TimePoint& last) const
{
    boost::unique_lock<boost::mutex> lock(mutexQueue);
    const size_t n = mapTasksByTime.size();
    if (n > 0) {
        first = mapTasksByTime.begin()->first;
        last = mapTasksByTime.rbegin()->first;
    }
    return n;
}
