/*
 * Drives the scheduler through its queue, its servicing loop and its ways of stopping. Tasks are
 * queued with a due time, ServiceQueue runs them on the calling thread or on boost threads, and
 * GetQueueInfo then tells what is left. Many tests record runs in a Journal, which the tasks hold
 * by reference and which is read only after servicing has ended. Due times are real clock times,
 * so the tests check lower bounds and order rather than exact moments.
 */
#include "util/scheduler.h"

#include "util/threads.h"
#include "log_capture.h"

#include <boost/bind/bind.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef boost::chrono::system_clock Clock;
typedef CScheduler::TimePoint TimePoint;

boost::chrono::milliseconds Ms(int n)
{
    return boost::chrono::milliseconds(n);
}

// What the tasks did, in order, with the time each one ran.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<TimePoint> times;

    // The returned task captures this, so the journal must outlive each run of it. The lock keeps
    // names and times in step when several threads record, so index k means the same run in both.
    CScheduler::Task Entry(const std::string& name)
    {
        return [this, name] {
            std::lock_guard<std::mutex> lock(mutex);
            names.push_back(name);
            times.push_back(Clock::now());
        };
    }
};

} // namespace

TEST(Scheduler, RunsTasksInTimeOrderAndTiesInQueueOrder)
{
    CScheduler s;
    Journal j;
    const TimePoint now = Clock::now();
    s.Schedule(j.Entry("late"), now + Ms(60));
    s.Schedule(j.Entry("tie-1"), now + Ms(30));
    s.Schedule(j.Entry("past"), now - boost::chrono::hours(1));
    s.Schedule(j.Entry("tie-2"), now + Ms(30));
    s.Schedule(j.Entry("tie-3"), now + Ms(30));
    // The draining stop is requested before servicing starts; without it ServiceQueue would wait
    // for more work after the last task and this thread would hang.
    s.Stop(true);
    s.ServiceQueue();  // drains: every task at its time, then returns

    EXPECT_EQ(j.names, (std::vector<std::string>{"past", "tie-1", "tie-2", "tie-3", "late"}));
    EXPECT_GE(j.times[1], now + Ms(30)) << "never before its time";
    EXPECT_GE(j.times[4], now + Ms(60));
    TimePoint first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 0u);
}

TEST(Scheduler, StopNowLeavesPendingTasksQueued)
{
    CScheduler s;
    Journal j;
    const TimePoint now = Clock::now();
    s.Schedule(j.Entry("a"), now + boost::chrono::seconds(50));
    s.Schedule(j.Entry("b"), now + boost::chrono::seconds(60));
    s.Schedule(j.Entry("c"), now + boost::chrono::seconds(70));
    boost::thread servicing([&] { s.ServiceQueue(); });
    // The stop may come before or after the new thread enters ServiceQueue. The result is the
    // same, since the earliest task is 50 seconds away.
    s.Stop(false);
    servicing.join();
    EXPECT_TRUE(j.names.empty());
    TimePoint first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 3u);
    EXPECT_EQ(first, now + boost::chrono::seconds(50));
    EXPECT_EQ(last, now + boost::chrono::seconds(70));
}

TEST(Scheduler, AnEarlierTaskWakesTheWaitingThread)
{
    CScheduler s;
    Journal j;
    s.ScheduleFromNow(j.Entry("in a minute"), 60);
    boost::thread servicing([&] { s.ServiceQueue(); });
    boost::this_thread::sleep_for(Ms(20));  // let it start waiting for the minute
    const TimePoint soon = Clock::now() + Ms(30);
    s.Schedule(j.Entry("soon"), soon);
    // Due 1 ms after "soon", so it runs second and ends the loop. The task due in a minute is then
    // the one entry left.
    s.Schedule([&s] { s.Stop(false); }, soon + Ms(1));  // a task may stop its scheduler
    servicing.join();
    EXPECT_EQ(j.names, (std::vector<std::string>{"soon"}));
    EXPECT_GE(j.times[0], soon);
    TimePoint first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 1u);
}

TEST(Scheduler, RepeatingTaskQueuesItsNextRunAfterEachRun)
{
    CScheduler s;
    int runs = 0;
    // Starts at a value the queue cannot have here, so a run that failed to store its reading
    // would not pass as 0.
    size_t queuedDuringRun = 99;
    // deltaSeconds 0: each run is due at once, so the runs follow each other.
    s.ScheduleEvery(
        [&] {
            ++runs;
            TimePoint first, last;
            queuedDuringRun = s.GetQueueInfo(first, last);
            if (runs == 3) throw std::runtime_error("third run fails");
        },
        0);
    EXPECT_THROW(s.ServiceQueue(), std::runtime_error);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(queuedDuringRun, 0u) << "the next run is queued only after the run returns";
    TimePoint first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 0u) << "a failed run ends the repetition";
    // The servicing count went back to 0 on the way out (else the destructor asserts).
}

TEST(Scheduler, RepetitionIsMeasuredFromTheEndOfARun)
{
    CScheduler s;
    // The due time is computed from a clock reading inside the call, so readings before and after
    // it bracket the result.
    const TimePoint before = Clock::now();
    s.ScheduleEvery([] {}, 900);
    TimePoint first, last;
    ASSERT_EQ(s.GetQueueInfo(first, last), 1u);
    EXPECT_GE(first, before + boost::chrono::seconds(900));
    EXPECT_LE(first, Clock::now() + boost::chrono::seconds(900));

    CScheduler t;
    TimePoint runEnded;
    // Called directly, so the run happens on this thread and the next one is queued before the
    // call returns. Counting from the start of the run would give a time about 50 ms too early and
    // fail the check below.
    CScheduler::RepeatTask(&t, [&] {
        boost::this_thread::sleep_for(Ms(50));
        runEnded = Clock::now();
    }, 900);
    ASSERT_EQ(t.GetQueueInfo(first, last), 1u);
    EXPECT_GE(first, runEnded + boost::chrono::seconds(900));
}

TEST(Scheduler, DrainNeverEndsWhileATaskRepeats)
{
    CScheduler s;
    int runs = 0;
    s.ScheduleEvery([&] {
        if (++runs == 5) s.Stop(false);  // only a hard stop ends it
    }, 0);
    s.Stop(true);
    s.ServiceQueue();
    EXPECT_EQ(runs, 5);
    TimePoint first, last;
    // The fifth run stops the scheduler from inside, yet its repetition still queues a sixth once
    // it returns. The stopped loop leaves that one behind.
    EXPECT_EQ(s.GetQueueInfo(first, last), 1u);
}

TEST(Scheduler, EmptyTaskThrowsLikeAnyFailingTask)
{
    CScheduler s;
    Journal j;
    // A negative delay makes the task due already, so it is taken before "after". It has left the
    // queue by the time it throws, hence the count of 1 below.
    s.ScheduleFromNow(CScheduler::Task(), -1);
    s.ScheduleFromNow(j.Entry("after"), 3600);
    try {
        s.ServiceQueue();
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    TimePoint first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 1u) << "the other tasks stay queued";
}

TEST(Scheduler, EmptyQueueInfoLeavesTheTimesAlone)
{
    CScheduler s;
    // Five hours back, so a stray write of the current time could not be mistaken for the
    // untouched value.
    const TimePoint mark = Clock::now() - boost::chrono::hours(5);
    TimePoint first = mark, last = mark;
    EXPECT_EQ(s.GetQueueInfo(first, last), 0u);
    EXPECT_EQ(first, mark);
    EXPECT_EQ(last, mark);
}

TEST(Scheduler, SeveralServicingThreadsRunEachTaskOnce)
{
    CScheduler s;
    Journal j;
    const TimePoint start = Clock::now();
    std::vector<TimePoint> due;
    for (int i = 0; i < 40; ++i) {
        due.push_back(start + Ms(2 * i));
        s.Schedule(j.Entry(std::to_string(i)), due.back());
    }
    s.Stop(true);
    boost::thread_group group;
    // Four threads compete for tasks due 2 ms apart, the last one 78 ms after the start. The stop
    // above lets them all return once the queue is empty.
    for (int t = 0; t < 4; ++t) group.create_thread([&] { s.ServiceQueue(); });
    group.join_all();
    ASSERT_EQ(j.names.size(), 40u);
    std::vector<bool> seen(40, false);
    for (size_t k = 0; k < j.names.size(); ++k) {
        // Two threads may reach the journal's lock in either order, so the due time is looked up
        // by the recorded name and not by position.
        const int i = std::stoi(j.names[k]);
        EXPECT_FALSE(seen[i]) << i;
        seen[i] = true;
        EXPECT_GE(j.times[k], due[i]) << "task " << i << " ran early";
    }
}

TEST(Scheduler, InterruptedServicingThreadEndsThroughTheTracedWrapper)
{
    LogCapture capture;
    {
        CScheduler s;
        s.ScheduleFromNow([] {}, 3600);
        // Wrapping the inner bind in a Task matters: boost::bind would treat a bare nested bind as
        // an argument to evaluate, calling ServiceQueue before the wrapper instead of handing it
        // over.
        boost::thread servicing(boost::bind(&RunTracedThread<CScheduler::Task>, "scheduler",
                                            CScheduler::Task(boost::bind(&CScheduler::ServiceQueue, &s))));
        boost::this_thread::sleep_for(Ms(20));
        servicing.interrupt();
        servicing.join();
        TimePoint first, last;
        EXPECT_EQ(s.GetQueueInfo(first, last), 1u);
    }  // destroyed after the join: no servicing thread is counted any more
    EXPECT_EQ(capture.Finish(), "scheduler thread start\nscheduler thread interrupt\n");
}
