#include "chain/check_queue.h"
#include "chain/script_check_threads.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <random>
#include <utility>
#include <vector>

namespace {

// Counts its runs; fails when told to.
struct CountingCheck {
    std::atomic<int>* runs = nullptr;
    bool result = true;

    bool operator()()
    {
        runs->fetch_add(1);
        return result;
    }
    void swap(CountingCheck& other)
    {
        std::swap(runs, other.runs);
        std::swap(result, other.result);
    }
};

std::vector<CountingCheck> Checks(std::atomic<int>& runs, size_t n, size_t nFailAt = SIZE_MAX)
{
    std::vector<CountingCheck> checks(n);
    for (size_t i = 0; i < n; i++) checks[i] = CountingCheck{&runs, i != nFailAt};
    return checks;
}

// A queue with worker threads that are interrupted and joined when the object goes.
class QueueWithWorkers
{
public:
    explicit QueueWithWorkers(int nWorkers, unsigned int nBatch = SCRIPT_CHECK_BATCH_SIZE) : queue(nBatch)
    {
        for (int i = 0; i < nWorkers; i++) workers.create_thread([this] { queue.Loop(false); });
    }
    ~QueueWithWorkers()
    {
        workers.interrupt_all();
        workers.join_all();
    }
    CCheckQueue<CountingCheck> queue;
    boost::thread_group workers;
};

} // namespace

TEST(CheckQueue, EveryCheckRunsOnceWhateverTheWorkerCount)
{
    for (int nWorkers : {0, 1, 3, 15}) {
        SCOPED_TRACE(nWorkers);
        QueueWithWorkers q(nWorkers);
        for (int round = 0; round < 5; round++) {
            std::atomic<int> runs{0};
            CCheckQueueControl<CountingCheck> control(&q.queue);
            // Several additions per round, as block connection adds per transaction.
            for (size_t n : {1, 0, 7, 300, 1000}) {
                std::vector<CountingCheck> checks = Checks(runs, n);
                control.Add(checks);
                for (const CountingCheck& moved : checks) EXPECT_EQ(moved.runs, nullptr); // swapped out
            }
            EXPECT_TRUE(control.Wait());
            EXPECT_EQ(runs.load(), 1308);
            EXPECT_TRUE(q.queue.IsIdle());
        }
    }
}

TEST(CheckQueue, FailureIsReportedAndTheNextRoundStartsClean)
{
    for (int nWorkers : {0, 4}) {
        SCOPED_TRACE(nWorkers);
        QueueWithWorkers q(nWorkers);
        std::atomic<int> runs{0};
        {
            CCheckQueueControl<CountingCheck> control(&q.queue);
            std::vector<CountingCheck> checks = Checks(runs, 500, 123);
            control.Add(checks);
            EXPECT_FALSE(control.Wait());
        }
        EXPECT_TRUE(q.queue.IsIdle());
        CCheckQueueControl<CountingCheck> next(&q.queue);
        std::vector<CountingCheck> checks = Checks(runs, 50);
        next.Add(checks);
        EXPECT_TRUE(next.Wait());
    }
}

TEST(CheckQueue, ChecksTakenAfterAFailureAreSkipped)
{
    // Alone, the master takes from the back: the last check added runs first and fails.
    CCheckQueue<CountingCheck> queue(SCRIPT_CHECK_BATCH_SIZE);
    std::atomic<int> runs{0};
    std::vector<CountingCheck> checks = Checks(runs, 1000, 999);
    queue.Add(checks);
    EXPECT_FALSE(queue.Wait());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(queue.IsIdle());
}

TEST(CheckQueue, ControlWaitsInItsDestructorWhenWaitWasNotCalled)
{
    QueueWithWorkers q(3);
    std::atomic<int> runs{0};
    {
        CCheckQueueControl<CountingCheck> control(&q.queue);
        std::vector<CountingCheck> checks = Checks(runs, 2000, 5);
        control.Add(checks);
        // Leaves early, as block connection does after an earlier failure.
    }
    EXPECT_TRUE(q.queue.IsIdle());
    EXPECT_LE(runs.load(), 2000);
}

TEST(CheckQueue, ControlWithoutAQueueSucceedsAndRunsNothing)
{
    std::atomic<int> runs{0};
    CCheckQueueControl<CountingCheck> control(nullptr);
    std::vector<CountingCheck> checks = Checks(runs, 3, 0);
    control.Add(checks);
    EXPECT_TRUE(control.Wait());
    EXPECT_EQ(runs.load(), 0);
}

TEST(CheckQueue, WorkersStopAtInterruptionAndLeaveTheQueueUsable)
{
    CCheckQueue<CountingCheck> queue(SCRIPT_CHECK_BATCH_SIZE);
    boost::thread_group workers;
    for (int i = 0; i < 8; i++) workers.create_thread([&] { queue.Loop(false); });
    // Let them do some work first, so they are inside the loop when interrupted.
    {
        std::atomic<int> runs{0};
        CCheckQueueControl<CountingCheck> control(&queue);
        std::vector<CountingCheck> checks = Checks(runs, 5000);
        control.Add(checks);
        EXPECT_TRUE(control.Wait());
    }
    workers.interrupt_all();
    workers.join_all();
    EXPECT_TRUE(queue.IsIdle());

    // The master alone still finishes a round.
    std::atomic<int> runs{0};
    CCheckQueueControl<CountingCheck> control(&queue);
    std::vector<CountingCheck> checks = Checks(runs, 300);
    control.Add(checks);
    EXPECT_TRUE(control.Wait());
    EXPECT_EQ(runs.load(), 300);
}

// A model check: rounds of random additions (sizes 0 to 300, as small and large transactions
// give) with failures at random places, on several worker counts, against the serial verdict.
// Each check runs at most once; when all pass, each ran exactly once.
TEST(CheckQueue, RandomRoundsAgreeWithTheSerialVerdict)
{
    std::mt19937 rng(82);
    for (int nWorkers : {0, 1, 2, 7, 14}) {
        SCOPED_TRACE(nWorkers);
        QueueWithWorkers q(nWorkers, 1 + rng() % 128);
        for (int round = 0; round < 60; round++) {
            const size_t nAdds = rng() % 12;
            const bool fFailing = rng() % 3 == 0;
            std::vector<std::vector<std::atomic<int>>> runs(nAdds);
            bool fSerialOk = true;
            {
                CCheckQueueControl<CountingCheck> control(&q.queue);
                for (size_t a = 0; a < nAdds; a++) {
                    const size_t n = rng() % 4 == 0 ? rng() % 301 : rng() % 11;
                    runs[a] = std::vector<std::atomic<int>>(n);
                    std::vector<CountingCheck> checks(n);
                    for (size_t i = 0; i < n; i++) {
                        checks[i].runs = &runs[a][i];
                        checks[i].result = !(fFailing && rng() % 50 == 0);
                        fSerialOk &= checks[i].result;
                    }
                    control.Add(checks);
                    if (rng() % 5 == 0) boost::this_thread::yield(); // let workers drain the queue
                }
                EXPECT_EQ(control.Wait(), fSerialOk) << "round " << round;
            }
            EXPECT_TRUE(q.queue.IsIdle());
            for (const auto& added : runs) {
                for (const std::atomic<int>& n : added) {
                    EXPECT_LE(n.load(), 1);
                    if (fSerialOk) EXPECT_EQ(n.load(), 1);
                }
            }
        }
    }
}

TEST(CheckQueue, ThreadCountFromTheOption)
{
    struct Case {
        int64_t nPar;
        int nCores;
        int nThreads;
    };
    const Case cases[] = {
        {1, 8, 0}, {0, 1, 0}, {0, 8, 8}, {64, 8, 16}, {16, 2, 16}, {2, 1, 2}, {-1, 8, 7}, {-7, 8, 0}, {-100, 8, 0},
        {0, 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "-par=" << c.nPar << " on " << c.nCores << " cores");
        EXPECT_EQ(ScriptCheckThreadCount(c.nPar, c.nCores), c.nThreads);
    }
}
