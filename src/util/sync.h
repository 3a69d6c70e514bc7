// The node's shared synchronisation types: the recursive critical section that every named
// lock is (cs_main, cs_wallet, ...), its scoped guard, a counting semaphore with transferable
// grants, and a stop flag whose sleeps end early when it is raised.
#ifndef ZORVANE_UTIL_SYNC_H
#define ZORVANE_UTIL_SYNC_H

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A recursive mutex: the holder may lock it again; each lock needs one unlock.
// lock()/unlock() are public for the few places that hold a lock across scopes. Every lock is
// counted for the thread that holds it (HoldsCriticalSection), whatever guard took it.
class CCriticalSection : public boost::recursive_mutex
{
public:
    void lock();
    bool try_lock();
    void unlock();
};

// Whether the calling thread holds any critical section now. A thread that does must not wait for
// another one that may need it: the graphical front end's thread, say, which takes cs_main and
// cs_wallet.
bool HoldsCriticalSection();

// Scoped guard over a CCriticalSection. The name, file and line of the call site are
// accepted for the LOCK macros and not used. With tryOnly the constructor makes one
// non-blocking attempt; OwnsLock() tells whether it succeeded.
class CCriticalLock
{
public:
    CCriticalLock(CCriticalSection& cs, const char* name, const char* file, int line, bool tryOnly = false);
    // A null section throws boost::lock_error (operation not permitted).
    CCriticalLock(CCriticalSection* cs, const char* name, const char* file, int line, bool tryOnly = false);
    ~CCriticalLock();
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    bool OwnsLock() const { return owned; }

private:
    CCriticalSection* lock;
    bool owned = false;
};

#define ZORVANE_PASTE_(a, b) a##b
#define ZORVANE_PASTE(a, b) ZORVANE_PASTE_(a, b)
// LOCK(cs): hold cs until the end of the enclosing scope.
#define LOCK(cs) CCriticalLock ZORVANE_PASTE(criticalLock, __LINE__)(cs, #cs, __FILE__, __LINE__)
// LOCK2(a, b): hold a, then b (callers keep one order: cs_main always first).
#define LOCK2(cs1, cs2)                                                              \
    CCriticalLock ZORVANE_PASTE(criticalLock1_, __LINE__)(cs1, #cs1, __FILE__, __LINE__); \
    CCriticalLock ZORVANE_PASTE(criticalLock2_, __LINE__)(cs2, #cs2, __FILE__, __LINE__)
// TRY_LOCK(cs, name): one attempt; test name.OwnsLock().
#define TRY_LOCK(cs, name) CCriticalLock name(cs, #cs, __FILE__, __LINE__, true)

// Counting semaphore without an upper bound. Wait() is a Boost.Thread interruption point.
class CCountingSemaphore
{
public:
    explicit CCountingSemaphore(int initial) : count(initial) {}
    CCountingSemaphore(const CCountingSemaphore&) = delete;
    CCountingSemaphore& operator=(const CCountingSemaphore&) = delete;

    // Takes one unit, blocking while none is free.
    void Wait();
    // Takes one unit if one is free; never blocks.
    bool TryWait();
    // Returns one unit and wakes one waiter.
    void Post();

private:
    boost::condition_variable condition;
    boost::mutex mutex;
    int count;
};

// Holds at most one unit of a semaphore and gives it back on destruction.
class CCountingSemaphoreGrant
{
public:
    CCountingSemaphoreGrant() = default;
    explicit CCountingSemaphoreGrant(CCountingSemaphore& sem, bool tryOnly = false);
    ~CCountingSemaphoreGrant() { GiveBack(); }
    CCountingSemaphoreGrant(const CCountingSemaphoreGrant&) = delete;
    CCountingSemaphoreGrant& operator=(const CCountingSemaphoreGrant&) = delete;

    void Obtain();
    bool TryObtain();
    void GiveBack();
    // Gives back what the destination holds, then moves this grant into it; this one is left empty.
    void TransferTo(CCountingSemaphoreGrant& destination);
    bool IsHeld() const { return held; }

private:
    CCountingSemaphore* semaphore = nullptr;
    bool held = false;
};

// A stop flag with sleeps that end as soon as it is raised. The sleeps measure time on a
// steady clock, so setting the system clock back cannot stall the threads that use them.
class CThreadStopFlag
{
public:
    CThreadStopFlag() = default;
    CThreadStopFlag(const CThreadStopFlag&) = delete;
    CThreadStopFlag& operator=(const CThreadStopFlag&) = delete;

    bool IsSet() const { return flag.load(); }
    // Lowers the flag; only while no thread sleeps on it.
    void Reset() { flag.store(false); }
    // Raises the flag and wakes every sleeper.
    void Raise();

    // True when the whole time passed, false when the flag was raised before or during it.
    bool SleepForMilliseconds(int64_t ms);
    bool SleepForSeconds(int64_t s) { return SleepForMilliseconds(s * 1000); }
    bool SleepForMinutes(int64_t min) { return SleepForMilliseconds(min * 60000); }

private:
    std::condition_variable condition;
    std::mutex mutex;
    std::atomic<bool> flag{false};
};

#endif // ZORVANE_UTIL_SYNC_H
