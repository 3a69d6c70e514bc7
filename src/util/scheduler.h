// A queue of tasks to run at points of the system (wall) clock, served by one or more threads
// that call ServiceQueue. Tasks run without the queue's lock, so a task may queue tasks or stop
// the scheduler.
#ifndef ZORVANE_UTIL_SCHEDULER_H
#define ZORVANE_UTIL_SCHEDULER_H

#include <boost/chrono/system_clocks.hpp>
#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <map>

class CScheduler
{
public:
    typedef boost::function<void()> Task;
    typedef boost::chrono::system_clock::time_point TimePoint;

    CScheduler() = default;
    // Requires that no thread services the queue any more (asserted); queued tasks are dropped.
    ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Queues task for when, after every task queued for the same time. An empty task is
    // accepted; running it throws boost::bad_function_call.
    void Schedule(Task task, TimePoint when);
    // Schedule(task, now + deltaSeconds).
    void ScheduleFromNow(Task task, int64_t deltaSeconds);
    // Runs task deltaSeconds from now, and again deltaSeconds after the end of each run that
    // returns normally; a run that throws ends the repetition.
    void ScheduleEvery(Task task, int64_t deltaSeconds);
    // Runs task once, then queues the same repetition deltaSeconds from the end of the run.
    static void RepeatTask(CScheduler* scheduler, Task task, int64_t deltaSeconds);

    // The body of a servicing thread: runs each task when it is due, until a stop condition
    // holds. Its waits are Boost.Thread interruption points. An exception from a task or a wait
    // leaves it (the task is gone from the queue); the other tasks stay queued.
    void ServiceQueue();

    // drain false: servicing threads leave at their next look, leaving tasks queued.
    // drain true: they run every task at its time and leave once the queue is empty.
    // A running task is not interrupted.
    void Stop(bool drain);

    // The number of queued tasks; when there is one or more, first and last receive the
    // earliest and latest time, otherwise they are left unchanged.
    size_t GetQueueInfo(TimePoint& first, TimePoint& last) const;

private:
    // Requires mutexQueue.
    bool ShouldStop() const { return fStopNow || (fStopWhenEmpty && mapTasksByTime.empty()); }

    std::multimap<TimePoint, Task> mapTasksByTime;
    boost::condition_variable cvQueueChanged;
    mutable boost::mutex mutexQueue;
    int nThreadsServicingQueue = 0;
    bool fStopNow = false;
    bool fStopWhenEmpty = false;
};

#endif // ZORVANE_UTIL_SCHEDULER_H
