#include "chain/check_queue.h"
#include "chain/script_check_threads.h"
#include "compat/thread_priority.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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
    // Alone, the master claims in the order of addition: the first check runs first and fails.
    CCheckQueue<CountingCheck> queue(SCRIPT_CHECK_BATCH_SIZE);
    std::atomic<int> runs{0};
    std::vector<CountingCheck> checks = Checks(runs, 1000, 0);
    queue.Add(checks);
    EXPECT_FALSE(queue.Wait());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(queue.IsIdle());
}

// One failing check among 10,000 (first, in the middle, last), added in block-sized groups, at
// every worker count; each failed round is followed at once by a passing round, which must pass
// with every check run exactly once (no worker of the failed round leaks into it).
TEST(CheckQueue, OneFailureAmongTenThousandAndTheRoundAfterIt)
{
    constexpr size_t kChecks = 10000;
    for (int nWorkers : {0, 1, 2, 4, 15}) {
        SCOPED_TRACE(nWorkers);
        QueueWithWorkers q(nWorkers);
        for (size_t nFailAt : {size_t{0}, size_t{4321}, kChecks - 1}) {
            SCOPED_TRACE(nFailAt);
            for (int repeat = 0; repeat < 20; repeat++) {
                std::atomic<int> runs{0};
                {
                    CCheckQueueControl<CountingCheck> control(&q.queue, kChecks);
                    std::vector<CountingCheck> checks = Checks(runs, kChecks, nFailAt);
                    for (size_t from = 0; from < kChecks; from += SCRIPT_CHECK_GROUP_SIZE) {
                        const size_t to = std::min(kChecks, from + SCRIPT_CHECK_GROUP_SIZE);
                        std::vector<CountingCheck> group(checks.begin() + from, checks.begin() + to);
                        control.Add(group);
                    }
                    ASSERT_FALSE(control.Wait());
                }
                EXPECT_GE(runs.load(), 1);
                EXPECT_LE(runs.load(), static_cast<int>(kChecks));
                ASSERT_TRUE(q.queue.IsIdle());

                std::atomic<int> nextRuns{0};
                CCheckQueueControl<CountingCheck> next(&q.queue);
                std::vector<CountingCheck> checks = Checks(nextRuns, 700);
                next.Add(checks);
                ASSERT_TRUE(next.Wait());
                ASSERT_EQ(nextRuns.load(), 700);
            }
        }
    }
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
                // A reservation too small for the round makes the vector grow while workers run.
                CCheckQueueControl<CountingCheck> control(&q.queue, rng() % 200);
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
                    if (fSerialOk) { EXPECT_EQ(n.load(), 1); }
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

// The id of this process's thread named name (as the system keeps it: cut to its first 15
// characters), or 0 while there is none.
static int ThreadIdByName(std::string name)
{
    name.resize(std::min<size_t>(name.size(), 15));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return std::stoi(entry.path().filename().string());
    }
    return 0;
}

// A worker preempting the message handler it serves delays the block it connects: both run at
// one priority (a process already nicer than that keeps its own, as a thread cannot raise it).
TEST(CheckQueue, WorkerThreadRunsAtTheMessageHandlersPriority)
{
    const int nExpected = std::max(::getpriority(PRIO_PROCESS, 0),
                                   NiceValueForThreadPriority(THREAD_PRIORITY_MESSAGE_HANDLER));
    boost::thread worker(&ThreadScriptCheck);
    int tid = 0;
    for (int i = 0; i < 60000 && tid == 0; i++) {
        tid = ThreadIdByName("zorvane-scriptch");
        if (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int nNice = tid != 0 ? ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) : 0;
    worker.interrupt();
    worker.join();
    ASSERT_NE(tid, 0);
    EXPECT_EQ(nNice, nExpected);
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}
