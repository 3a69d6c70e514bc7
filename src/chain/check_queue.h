// A queue of independent checks that worker threads run in parallel while a master thread adds
// more and then joins the work, collecting one combined verdict. Block connection uses it for
// the input script checks of a block.
//
// T is a check: default-constructible, with bool operator()() and swap(T&). Checks move in and out
// only by swapping. One master at a time (block connection holds cs_main); any number of workers.
// Workers wait on a Boost.Thread condition, an interruption point: interrupting their thread
// group at shutdown is how they end.
#ifndef ZORVANE_CHAIN_CHECK_QUEUE_H
#define ZORVANE_CHAIN_CHECK_QUEUE_H

#include <boost/optional.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>
#include <vector>

template <typename T>
class CCheckQueue
{
public:
    // nBatchSizeIn: the most checks one thread takes at a time.
    explicit CCheckQueue(unsigned int nBatchSizeIn) : nBatchSize(nBatchSizeIn) {}
    CCheckQueue(const CCheckQueue&) = delete;
    CCheckQueue& operator=(const CCheckQueue&) = delete;

    // Runs checks as a worker (fMaster false; never returns, ends by thread interruption) or as
    // the master (true): takes part until every added check has finished, then returns whether all
    // passed and resets the verdict for the next round. Once a check has failed, the checks taken
    // afterwards are skipped, not run.
    bool Loop(bool fMaster)
    {
        boost::condition_variable& cond = fMaster ? condMaster : condWorker;
        // The master must see every check finish: the checks point into the block it connects.
        boost::optional<boost::this_thread::disable_interruption> noInterrupt;
        if (fMaster) noInterrupt.emplace();

        std::vector<T> vChecks;
        vChecks.reserve(nBatchSize);
        unsigned int nNow = 0;
        bool fOk = true;
        while (true) {
            size_t nWake = 0;
            {
                boost::unique_lock<boost::mutex> lock(mutex);
                if (nNow > 0) {
                    fAllOk &= fOk;
                    nTodo -= nNow;
                    if (nTodo == 0 && !fMaster) condMaster.notify_one();
                } else {
                    nTotal++;
                }
                while (queue.empty()) {
                    if (fMaster && nTodo == 0) {
                        nTotal--;
                        const bool fRet = fAllOk;
                        fAllOk = true;
                        return fRet;
                    }
                    nIdle++;
                    try {
                        cond.wait(lock);
                    } catch (const boost::thread_interrupted&) {
                        // Leave the counts as if this thread had never joined.
                        nIdle--;
                        nTotal--;
                        throw;
                    }
                    nIdle--;
                }
                // Batches shrink as the queue empties; idle threads count as participants.
                nNow = std::max(1U, std::min(nBatchSize, static_cast<unsigned int>(queue.size()) /
                                                             static_cast<unsigned int>(nTotal + nIdle + 1)));
                vChecks.resize(nNow);
                for (unsigned int i = 0; i < nNow; i++) {
                    vChecks[i].swap(queue.back());
                    queue.pop_back();
                }
                fOk = fAllOk;
                nWake = WakeCount(queue.size());
            }
            // Work is left and threads sleep: this thread wakes some of them, so that the master
            // that added the work wakes only the first few.
            for (size_t i = 0; i < nWake; i++) condWorker.notify_one();
            for (T& check : vChecks) {
                if (!fOk) break;
                fOk = check();
            }
            vChecks.clear();
        }
    }

    // Loop as the master.
    bool Wait() { return Loop(true); }

    // Moves the checks into the queue (vChecks keeps empty checks) and wakes at most
    // kWakePerStep idle workers; each worker that takes checks and leaves some wakes as many more,
    // so the wake-ups spread as a tree instead of all costing the master (a wake-up is a system
    // call). They come after the lock is released, so a woken worker does not block on it at once.
    void Add(std::vector<T>& vChecks)
    {
        boost::unique_lock<boost::mutex> lock(mutex);
        AddLocked(vChecks, lock);
    }

    // Add when the lock is free at once; otherwise returns false and leaves vChecks as it was, so
    // that a busy queue never holds up the master.
    bool TryAdd(std::vector<T>& vChecks)
    {
        boost::unique_lock<boost::mutex> lock(mutex, boost::try_to_lock);
        if (!lock.owns_lock()) return false;
        AddLocked(vChecks, lock);
        return true;
    }

    // No master inside, nothing outstanding and the verdict reset: ready for the next round.
    bool IsIdle()
    {
        boost::unique_lock<boost::mutex> lock(mutex);
        return nTotal == nIdle && nTodo == 0 && fAllOk;
    }

private:
    // Requires lock to hold mutex; releases it.
    void AddLocked(std::vector<T>& vChecks, boost::unique_lock<boost::mutex>& lock)
    {
        for (T& check : vChecks) {
            queue.emplace_back();
            check.swap(queue.back());
        }
        nTodo += static_cast<unsigned int>(vChecks.size());
        const size_t nWake = WakeCount(queue.size());
        lock.unlock();
        for (size_t i = 0; i < nWake; i++) condWorker.notify_one();
    }

    // How many idle threads to wake for nQueued waiting checks. Requires mutex.
    size_t WakeCount(size_t nQueued) const
    {
        return std::min({kWakePerStep, nQueued, static_cast<size_t>(std::max(nIdle, 0))});
    }

    static constexpr size_t kWakePerStep = 2;

    boost::mutex mutex;
    boost::condition_variable condWorker; // work was added
    boost::condition_variable condMaster; // the last outstanding check finished
    std::vector<T> queue;                 // taken from the back
    int nIdle = 0;                        // threads waiting for work
    int nTotal = 0;                       // threads inside Loop, workers and the master
    bool fAllOk = true;                   // false once a check of this round failed
    unsigned int nTodo = 0;               // added and not yet finished
    const unsigned int nBatchSize;
};

// The master's scoped use of a queue for one round (one block). Without a queue every call is a
// no-op that succeeds. The destructor waits when Wait was not called, so no check outlives the
// round. Checks added while the workers hold the queue's lock wait in the control and go in with
// the next addition that finds the lock free (at the latest with Wait, or once kMaxPending have
// gathered): the master connecting a block goes on with its own work instead of queueing behind
// the workers.
template <typename T>
class CCheckQueueControl
{
public:
    // A queue must be idle (asserted "isIdle"): a second master or a round left unfinished is a
    // programming error.
    explicit CCheckQueueControl(CCheckQueue<T>* pqueueIn) : pqueue(pqueueIn)
    {
        if (pqueue != nullptr) {
            const bool isIdle = pqueue->IsIdle();
            assert(isIdle);
            (void)isIdle;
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
        if (!pending.empty()) pqueue->Add(pending);
        pending.clear();
        const bool fRet = pqueue->Wait();
        fDone = true;
        return fRet;
    }

    // Takes the checks (vChecks keeps empty checks); they run sooner or later in this round.
    void Add(std::vector<T>& vChecks)
    {
        if (pqueue == nullptr || vChecks.empty()) return;
        if (pending.empty() && pqueue->TryAdd(vChecks)) return;
        for (T& check : vChecks) {
            pending.emplace_back();
            check.swap(pending.back());
        }
        if (pending.size() >= kMaxPending) {
            pqueue->Add(pending);
        } else if (!pqueue->TryAdd(pending)) {
            return;
        }
        pending.clear();
    }

private:
    // Past this many waiting checks the master takes the lock however busy it is, so the workers
    // never run dry for long.
    static constexpr size_t kMaxPending = 256;

    CCheckQueue<T>* pqueue;
    std::vector<T> pending; // added, not yet in the queue
    bool fDone = false;
};

#endif // ZORVANE_CHAIN_CHECK_QUEUE_H
