/*
 * Feeds a bounded job queue with jobs that note their run and their destruction in a shared log,
 * and checks who owns a job at each point. Enqueue takes the pointer by reference and empties it
 * only when it accepts the job, so a null pointer afterwards marks the hand-over. Run is called on
 * separate threads; these are joined after Interrupt and WaitExit, so none of them outlives the
 * queue it uses.
 */
#include "rpc/http_work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A job that records its run and its end in shared counters.
struct Log {
    std::mutex cs;
    std::vector<int> ran;
    // Atomic because the test thread polls it while a worker destroys jobs; ran is guarded by cs
    // instead.
    std::atomic<int> destroyed{0};
};

class RecordingJob : public HTTPClosure
{
public:
    RecordingJob(Log& logIn, int idIn, bool throwsIn = false) : log(logIn), id(idIn), throws(throwsIn) {}
    ~RecordingJob() override { ++log.destroyed; }
    void operator()() override
    {
        {
            std::lock_guard<std::mutex> lock(log.cs);
            log.ran.push_back(id);
        }
        // Thrown after the id is recorded and the lock released, so a failing job still shows in
        // ran.
        if (throws) throw std::runtime_error("job failed");
    }

private:
    Log& log;
    int id;
    bool throws;
};

TEST(WorkQueueTest, RefusesBeyondItsDepthAndLeavesTheJobWithTheCaller)
{
    Log log;
    {
        WorkQueue queue(2);
        std::unique_ptr<HTTPClosure> job = std::make_unique<RecordingJob>(log, 1);
        EXPECT_TRUE(queue.Enqueue(job));
        EXPECT_EQ(job, nullptr);
        job = std::make_unique<RecordingJob>(log, 2);
        EXPECT_TRUE(queue.Enqueue(job));
        job = std::make_unique<RecordingJob>(log, 3);
        EXPECT_FALSE(queue.Enqueue(job));
        EXPECT_NE(job, nullptr);
        job.reset();
        EXPECT_EQ(log.destroyed, 1);
    }
    // Queued jobs die with the queue, unrun.
    EXPECT_EQ(log.destroyed, 3);
    EXPECT_TRUE(log.ran.empty());
}

TEST(WorkQueueTest, WorkersRunJobsInOrderAndSurviveFailingOnes)
{
    Log log;
    WorkQueue queue(10);
    for (int id = 0; id < 5; ++id) {
        std::unique_ptr<HTTPClosure> job = std::make_unique<RecordingJob>(log, id, id == 1);
        ASSERT_TRUE(queue.Enqueue(job));
    }
    std::thread worker([&] { queue.Run(); });
    while (log.destroyed < 5) std::this_thread::yield();
    // A job is destroyed after it has run, so with five destroyed the interrupt cannot cut off a
    // queued one.
    queue.Interrupt();
    queue.WaitExit();
    worker.join();
    EXPECT_EQ(log.ran, (std::vector<int>{0, 1, 2, 3, 4}));

    // After the interrupt nothing more runs.
    std::unique_ptr<HTTPClosure> late = std::make_unique<RecordingJob>(log, 9);
    ASSERT_TRUE(queue.Enqueue(late));
    std::thread again([&] { queue.Run(); });
    queue.WaitExit();
    again.join();
    EXPECT_EQ(log.ran.size(), 5u);
}

TEST(WorkQueueTest, InterruptWakesIdleWorkers)
{
    WorkQueue queue(1);
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) workers.emplace_back([&] { queue.Run(); });
    // Some threads may not have entered Run yet, so waiting and late workers alike must return.
    queue.Interrupt();
    queue.WaitExit();
    for (std::thread& t : workers) t.join();
}

} // namespace
