// A queue of independent checks that worker threads run in parallel while a master thread adds
// more and then joins the work, collecting one combined verdict. Block connection uses it for
// the input script checks of a block.
//
// T is a check: default-constructible, with bool operator()() and swap(T&). Checks move in and out
// only by swapping. One master at a time (block connection holds cs_main); any number of workers.
//
// A round (one block) works on one vector of checks that only the master appends to. The master
// publishes how far the vector is filled (a release store); threads claim batches below that count
// with an atomic compare-exchange on the claimed count, so no lock is taken per check or per
// batch. The claimed and published counts carry the round number in their upper half: a worker
// that read the counts of a finished round can never claim a check of the next one. One atomic
// failed flag per round is read before each check, so after the first failure the rest are
// skipped. The master returns only when every added check has finished.
//
// Workers that find nothing to claim sleep on a Boost.Thread condition, an interruption point:
// interrupting their thread group at shutdown is how they end. Publishing checks (once per call
// of Add) wakes a few, and each that leaves work unclaimed wakes a few more.
#ifndef ZORVANE_CHAIN_CHECK_QUEUE_H
#define ZORVANE_CHAIN_CHECK_QUEUE_H

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

template <typename T>
class CCheckQueue
{
public:
    // nBatchSizeIn: the most checks one thread claims at a time.
    explicit CCheckQueue(unsigned int nBatchSizeIn) : nBatchSize(std::max(1U, nBatchSizeIn)) {}
    CCheckQueue(const CCheckQueue&) = delete;
    CCheckQueue& operator=(const CCheckQueue&) = delete;

    // Runs checks as a worker (fMaster false; never returns, ends by thread interruption while it
    // sleeps) or as the master (true, the same as Wait).
    bool Loop(bool fMaster)
    {
        if (fMaster) return Wait();
        RunAsWorker();
    }

    // Master: takes part until every added check has finished, then returns whether all passed
    // and makes the queue ready for the next round.
    bool Wait()
    {
        // The master must see every check finish: the checks point into the block it connects.
        boost::this_thread::disable_interruption noInterrupt;
        Drain();
        const bool fOk = !fFailed.load();
        EndRound();
        return fOk;
    }

    // Master: room for nChecks checks in this round without moving any (the vector only grows
    // while no thread holds a claim; reserving the block's input count avoids that wait).
    void Reserve(size_t nChecks)
    {
        if (nChecks > checks.capacity()) Grow(nChecks);
    }

    // Master: moves the checks into the round (vChecks keeps empty checks), publishes them and
    // wakes sleeping workers.
    void Add(std::vector<T>& vChecks)
    {
        if (vChecks.empty()) return;
        if (checks.size() + vChecks.size() > checks.capacity()) Grow(checks.size() + vChecks.size());
        for (T& check : vChecks) {
            checks.emplace_back();
            checks.back().swap(check);
        }
        nPublished.store(Pack(nRound, checks.size()));
        WakeSleepers();
    }

    // Master: no round in progress (nothing added since the last Wait) and the verdict reset.
    bool IsIdle() const
    {
        return checks.empty() && !fFailed.load() && nDone.load() == 0 && Index(nPublished.load()) == 0 &&
               Index(nClaimed.load()) == 0;
    }

private:
    // Sleeping workers one thread wakes at a time: the master wakes a few after publishing, and
    // each woken worker that leaves work unclaimed wakes as many more, so that the wake-ups (each a
    // system call) spread as a tree instead of all costing the master.
    static constexpr int kWakePerStep = 2;
    static constexpr uint64_t kNoTarget = std::numeric_limits<uint64_t>::max();

    static uint64_t Pack(uint32_t nRoundIn, size_t nIndex) { return (uint64_t{nRoundIn} << 32) | nIndex; }
    static uint32_t Round(uint64_t nPacked) { return static_cast<uint32_t>(nPacked >> 32); }
    static size_t Index(uint64_t nPacked) { return static_cast<size_t>(nPacked & 0xffffffffU); }

    [[noreturn]] void RunAsWorker()
    {
        nWorkers.fetch_add(1);
        while (true) {
            if (RunBatch()) continue;
            boost::unique_lock<boost::mutex> lock(mutex);
            // Announce the sleep before looking once more, so that a master publishing at the same
            // moment either is seen here or sees this sleeper and wakes it.
            nSleeping.fetch_add(1);
            try {
                while (!HasWork()) condWorker.wait(lock);
            } catch (const boost::thread_interrupted&) {
                nSleeping.fetch_sub(1);
                nWorkers.fetch_sub(1);
                throw;
            }
            nSleeping.fetch_sub(1);
        }
    }

    void WakeSleepers()
    {
        const int nSleepers = nSleeping.load();
        if (nSleepers <= 0) return;
        // Passing the lock once orders the wake-up after a sleeper's last look at the counts.
        { boost::lock_guard<boost::mutex> lock(mutex); }
        for (int i = 0; i < std::min(nSleepers, kWakePerStep); i++) condWorker.notify_one();
    }

    // Whether a published check of the current round is unclaimed.
    bool HasWork() const
    {
        const uint64_t nPub = nPublished.load();
        const uint64_t nClm = nClaimed.load();
        return Round(nPub) == Round(nClm) && Index(nClm) < Index(nPub);
    }

    // Claims one batch and runs it; false when nothing was left to claim.
    bool RunBatch()
    {
        uint64_t nPub = nPublished.load(std::memory_order_acquire);
        uint64_t nClm = nClaimed.load(std::memory_order_relaxed);
        size_t nCount = 0;
        while (true) {
            if (Round(nPub) != Round(nClm) || Index(nClm) >= Index(nPub)) return false;
            // Batches shrink as the published part runs out, so that every thread gets some.
            const size_t nAvail = Index(nPub) - Index(nClm);
            const size_t nShare = nAvail / (static_cast<size_t>(nWorkers.load(std::memory_order_relaxed)) + 1);
            nCount = std::max<size_t>(1, std::min<size_t>(nBatchSize, nShare));
            if (nClaimed.compare_exchange_weak(nClm, nClm + nCount, std::memory_order_acq_rel,
                                               std::memory_order_relaxed)) {
                break;
            }
            nPub = nPublished.load(std::memory_order_acquire);
        }
        if (nCount < Index(nPub) - Index(nClm)) WakeSleepers();
        T* pChecks = pData.load(std::memory_order_acquire) + Index(nClm);
        for (size_t i = 0; i < nCount; i++) {
            if (!fFailed.load(std::memory_order_relaxed) && !pChecks[i]()) {
                fFailed.store(true, std::memory_order_relaxed);
            }
            // Free what the check holds here, in parallel, instead of in the master's clear.
            T spent;
            spent.swap(pChecks[i]);
        }
        const uint64_t nDoneNow = nDone.fetch_add(nCount) + nCount;
        if (nDoneNow == nWaitFor.load()) {
            { boost::lock_guard<boost::mutex> lock(mutex); }
            condMaster.notify_one();
        }
        return true;
    }

    // Master: runs batches until everything published is claimed, then waits until every claimed
    // check has finished. Afterwards no thread touches the vector.
    void Drain()
    {
        while (RunBatch()) {
        }
        const size_t nTarget = Index(nPublished.load());
        if (nDone.load() == nTarget) return;
        boost::unique_lock<boost::mutex> lock(mutex);
        nWaitFor.store(nTarget);
        while (nDone.load() != nTarget) condMaster.wait(lock);
        nWaitFor.store(kNoTarget);
    }

    // Master: a larger vector for this round, moved while no thread holds a claim.
    void Grow(size_t nNeeded)
    {
        Drain();
        checks.reserve(std::max(nNeeded, 2 * checks.capacity()));
        pData.store(checks.data(), std::memory_order_release);
    }

    // Master, after Drain: the next round starts empty, with a new round number in the counts.
    // The claimed count changes before the published count, so that a worker that sees the new
    // published count also sees the new claimed count.
    void EndRound()
    {
        checks.clear();
        fFailed.store(false);
        nDone.store(0);
        nRound++;
        nClaimed.store(Pack(nRound, 0));
        nPublished.store(Pack(nRound, 0));
    }

    const unsigned int nBatchSize;
    std::vector<T> checks;               // this round's checks; the master alone changes the vector
    std::atomic<T*> pData{nullptr};      // checks.data() as the workers read it
    uint32_t nRound = 0;                 // the master's round number
    std::atomic<uint64_t> nPublished{0}; // round, and how many checks are ready to claim
    std::atomic<uint64_t> nClaimed{0};   // round, and how many of them are claimed
    std::atomic<uint64_t> nDone{0};      // checks of this round finished (run or skipped)
    std::atomic<uint64_t> nWaitFor{kNoTarget}; // the done count the sleeping master waits for
    std::atomic<bool> fFailed{false};          // a check of this round failed
    std::atomic<int> nWorkers{0};              // worker threads inside the loop
    std::atomic<int> nSleeping{0};             // of them, asleep or going to sleep
    boost::mutex mutex;                        // guards only the sleeps
    boost::condition_variable condWorker;      // checks were published
    boost::condition_variable condMaster;      // the done count reached nWaitFor
};

// The master's scoped use of a queue for one round (one block). Without a queue every call is a
// no-op that succeeds. The destructor waits when Wait was not called, so no check outlives the
// round.
template <typename T>
class CCheckQueueControl
{
public:
    // A queue must be idle (asserted "isIdle"): a second master or a round left unfinished is a
    // programming error. nExpected: how many checks the round will likely add (room is reserved).
    explicit CCheckQueueControl(CCheckQueue<T>* pqueueIn, size_t nExpected = 0) : pqueue(pqueueIn)
    {
        if (pqueue != nullptr) {
            const bool isIdle = pqueue->IsIdle();
            assert(isIdle);
            (void)isIdle;
            pqueue->Reserve(nExpected);
        }
    }
    CCheckQueueControl(const CCheckQueueControl&) = delete;
    CCheckQueueControl& operator=(const CCheckQueueControl&) = delete;
    ~CCheckQueueControl()
    {
        if (!fDone) Wait();
    }

    // Whether every added check passed; true without a queue.
    bool Wait()
    {
        if (pqueue == nullptr) return true;
        const bool fRet = pqueue->Wait();
        fDone = true;
        return fRet;
    }

    // Takes the checks (vChecks keeps empty checks); they run sooner or later in this round. Each
    // call wakes workers: add in large groups.
    void Add(std::vector<T>& vChecks)
    {
        if (pqueue != nullptr) pqueue->Add(vChecks);
    }

private:
    CCheckQueue<T>* pqueue;
    bool fDone = false;
};

#endif // ZORVANE_CHAIN_CHECK_QUEUE_H
