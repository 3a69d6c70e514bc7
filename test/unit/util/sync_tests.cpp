/*
 * Pins down the recursive critical section with its lock macros, the counting semaphore with its
 * grants, and the flag that cuts sleeps short. Exclusion is probed from a second thread, because
 * the holding thread could always re-enter. The semaphore tests read the free units through
 * TryWait, which takes a unit when it succeeds, so each successful probe changes the count for the
 * lines after it. The short sleeps only give other threads time to block; the expectations hold
 * whichever thread runs first.
 */
#include "util/sync.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

bool TryLockFromOtherThread(CCriticalSection& cs)
{
    // The async policy forces a new thread; a deferred call would run inside get() on the caller,
    // where re-entry succeeds. The guard is released before the result arrives, so a probe leaves
    // the section as it was.
    return std::async(std::launch::async, [&cs] {
        TRY_LOCK(cs, guard);
        return guard.OwnsLock();
    }).get();
}

} // namespace

TEST(CriticalSection, IsRecursiveAndExclusive)
{
    CCriticalSection cs;
    {
        LOCK(cs);
        {
            LOCK(cs);  // re-entry must not block
            TRY_LOCK(cs, again);
            EXPECT_TRUE(again.OwnsLock());
            EXPECT_FALSE(TryLockFromOtherThread(cs));
        }
        // One guard still holds it.
        EXPECT_FALSE(TryLockFromOtherThread(cs));
    }
    EXPECT_TRUE(TryLockFromOtherThread(cs));
}

TEST(CriticalSection, TwoLocksAndPlainLockUnlock)
{
    CCriticalSection a, b;
    {
        LOCK2(a, b);
        EXPECT_FALSE(TryLockFromOtherThread(a));
        EXPECT_FALSE(TryLockFromOtherThread(b));
    }
    a.lock();
    EXPECT_FALSE(TryLockFromOtherThread(a));
    a.unlock();
    EXPECT_TRUE(TryLockFromOtherThread(a));
}

TEST(CriticalSection, NullSectionThrowsLockError)
{
    CCriticalSection* none = nullptr;
    try {
        CCriticalLock guard(none, "none", __FILE__, __LINE__);
        FAIL() << "no exception";
    } catch (const boost::lock_error& e) {
        // 1 is EPERM, the code Boost gives for locking without a mutex.
        EXPECT_EQ(e.code().value(), 1);
        EXPECT_NE(std::string(e.what()).find("boost unique_lock has no mutex"), std::string::npos);
    }
}

// Every way the code takes a critical section counts for the thread that holds it, and only for
// that thread: a wait on a condition gives it up for the wait's length.
TEST(CriticalSection, TheThreadThatHoldsOneKnowsIt)
{
    CCriticalSection a, b;
    EXPECT_FALSE(HoldsCriticalSection());
    {
        LOCK2(a, b);
        EXPECT_TRUE(HoldsCriticalSection());
        EXPECT_FALSE(std::async(std::launch::async, [] { return HoldsCriticalSection(); }).get());
        {
            // Takes this thread from two held locks to three and back, so a plain flag cleared on
            // release would fail the next check.
            LOCK(a); // re-entered
        }
        EXPECT_TRUE(HoldsCriticalSection());
    }
    EXPECT_FALSE(HoldsCriticalSection());

    {
        TRY_LOCK(a, got);
        EXPECT_TRUE(got.OwnsLock());
        EXPECT_TRUE(HoldsCriticalSection());
    }
    EXPECT_FALSE(HoldsCriticalSection());
    {
        // A try that fails counts nothing.
        LOCK(a);
        // False needs both parts false: the try failed, and it left no count on the trying thread.
        const bool fOtherHolds = std::async(std::launch::async, [&a] {
            TRY_LOCK(a, other);
            return other.OwnsLock() || HoldsCriticalSection();
        }).get();
        EXPECT_FALSE(fOtherHolds);
    }

    {
        // Uses the section's own lock() and unlock() rather than the macros, as the condition does
        // while waiting.
        std::unique_lock<CCriticalSection> held(a);
        EXPECT_TRUE(HoldsCriticalSection());
        boost::condition_variable_any condition;
        bool fWaitedFree = false;
        // Started while this thread holds the section, so the flag cannot be set, nor the
        // notification sent, before the wait releases it.
        std::thread other([&] {
            std::unique_lock<CCriticalSection> reached(a); // only while the waiter gave it up
            fWaitedFree = true;
            condition.notify_all();
        });
        condition.wait(held, [&] { return fWaitedFree; });
        EXPECT_TRUE(HoldsCriticalSection());
        held.unlock();
        other.join();
        EXPECT_FALSE(HoldsCriticalSection());
    }
    a.lock();
    EXPECT_TRUE(HoldsCriticalSection());
    a.unlock();
    EXPECT_FALSE(HoldsCriticalSection());
}

TEST(CountingSemaphore, CountsAndBlocks)
{
    CCountingSemaphore sem(0);
    EXPECT_FALSE(sem.TryWait());
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        sem.Wait();
        through = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(through);
    // The waiter consumes this unit, so the count is 0 again before the two posts below.
    sem.Post();
    waiter.join();
    EXPECT_TRUE(through);

    // Posting more often than waiting raises the count beyond its start.
    sem.Post();
    sem.Post();
    EXPECT_TRUE(sem.TryWait());
    EXPECT_TRUE(sem.TryWait());
    EXPECT_FALSE(sem.TryWait());
}

TEST(CountingSemaphore, WaitIsAnInterruptionPoint)
{
    CCountingSemaphore sem(0);
    std::atomic<bool> interrupted{false};
    // A Boost thread, since std::thread has no interrupt().
    boost::thread t([&] {
        try {
            // The exception leaves the constructor, so no grant destructor runs that could post a
            // unit.
            CCountingSemaphoreGrant grant(sem);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t.interrupt();
    t.join();
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(sem.TryWait());  // the count was left unchanged
}

TEST(CountingSemaphoreGrant, TransferGivesBackTheDestinationsUnit)
{
    CCountingSemaphore sem(2);
    CCountingSemaphoreGrant empty;
    EXPECT_FALSE(empty.IsHeld());
    {
        CCountingSemaphoreGrant source(sem);
        // With true the constructor tries instead of blocking; both units are now taken.
        CCountingSemaphoreGrant destination(sem, true);
        EXPECT_TRUE(source.IsHeld());
        EXPECT_TRUE(destination.IsHeld());
        EXPECT_FALSE(sem.TryWait());

        source.TransferTo(destination);  // destination posts its own unit first
        EXPECT_FALSE(source.IsHeld());
        EXPECT_TRUE(destination.IsHeld());
        EXPECT_TRUE(sem.TryWait());
        // Returns the probe's unit, leaving one free for the third grant.
        sem.Post();

        CCountingSemaphoreGrant third(sem, true);
        EXPECT_TRUE(third.IsHeld());
        CCountingSemaphoreGrant fourth(sem, true);
        EXPECT_FALSE(fourth.IsHeld());
        third.GiveBack();
        third.GiveBack();  // a second give-back posts nothing
        EXPECT_TRUE(fourth.TryObtain());
        // The count went 0, 1 by the first give-back, then 0 by the fourth grant; a double post
        // would leave 1 here.
        EXPECT_FALSE(sem.TryWait());
    }
    // Every grant is gone: both units are back (the emptied source posted nothing extra).
    EXPECT_TRUE(sem.TryWait());
    EXPECT_TRUE(sem.TryWait());
    EXPECT_FALSE(sem.TryWait());
}

TEST(ThreadStopFlag, SleepsEndWhenRaised)
{
    CThreadStopFlag stop;
    EXPECT_TRUE(stop.SleepForMilliseconds(0));
    EXPECT_TRUE(stop.SleepForMilliseconds(5));

    std::vector<std::future<bool>> sleepers;
    for (int i = 0; i < 3; ++i) {
        sleepers.push_back(std::async(std::launch::async, [&] { return stop.SleepForMinutes(10); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    stop.Raise();
    for (auto& s : sleepers) EXPECT_FALSE(s.get());
    // Far below the ten minutes asked for, yet generous to a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    EXPECT_TRUE(stop.IsSet());
    EXPECT_FALSE(stop.SleepForSeconds(10));  // returns at once while raised
    // Every sleeper has returned by now, so none can miss the raised state.
    stop.Reset();
    EXPECT_FALSE(stop.IsSet());
    EXPECT_TRUE(stop.SleepForMilliseconds(1));
}
