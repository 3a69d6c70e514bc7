/*
 * Builds scoped locks, semaphore grants and sleeps that can end early on Boost and standard
 * primitives. Critical sections keep a per-thread entry count, so a thread can ask about its own
 * locks without synchronising with others. Guards and grants remember whether they own something
 * and release only then.
 */
#include "util/sync.h"

#include <boost/thread/exceptions.hpp>

#include <cerrno>
#include <chrono>

namespace {

// The critical sections the thread holds, each recursive entry counted.
thread_local int nCriticalSectionsHeld = 0;

} // namespace

void CCriticalSection::lock()
{
    boost::recursive_mutex::lock();
    // Counted only once acquired: two nested locks give 2, and HoldsCriticalSection stays true
    // until the second unlock.
    ++nCriticalSectionsHeld;
}

bool CCriticalSection::try_lock()
{
    if (!boost::recursive_mutex::try_lock()) return false;
    ++nCriticalSectionsHeld;
    return true;
}

void CCriticalSection::unlock()
{
    --nCriticalSectionsHeld;
    boost::recursive_mutex::unlock();
}

bool HoldsCriticalSection()
{
    return nCriticalSectionsHeld > 0;
}

CCriticalLock::CCriticalLock(CCriticalSection& cs, const char* name, const char* file, int line, bool tryOnly)
    : CCriticalLock(&cs, name, file, line, tryOnly)
{
}

CCriticalLock::CCriticalLock(CCriticalSection* cs, const char*, const char*, int, bool tryOnly) : lock(cs)
{
    if (lock == nullptr) {
        boost::throw_exception(boost::lock_error(EPERM, "boost unique_lock has no mutex"));
    }
    if (tryOnly) {
        owned = lock->try_lock();
    } else {
        lock->lock();
        owned = true;
    }
}

CCriticalLock::~CCriticalLock()
{
    // After a failed attempt owned is false, and unlocking would release a mutex this guard never
    // took.
    if (owned) lock->unlock();
}

void CCountingSemaphore::Wait()
{
    boost::unique_lock<boost::mutex> guard(mutex);
    while (count < 1) {
        condition.wait(guard);
    }
    --count;
}

bool CCountingSemaphore::TryWait()
{
    boost::unique_lock<boost::mutex> guard(mutex);
    if (count < 1) return false;
    --count;
    return true;
}

void CCountingSemaphore::Post()
{
    {
        boost::unique_lock<boost::mutex> guard(mutex);
        ++count;
    }
    condition.notify_one();
}

CCountingSemaphoreGrant::CCountingSemaphoreGrant(CCountingSemaphore& sem, bool tryOnly) : semaphore(&sem)
{
    if (tryOnly) {
        TryObtain();
    } else {
        Obtain();
    }
}

void CCountingSemaphoreGrant::Obtain()
{
    if (held) return;
    semaphore->Wait();
    // Set only after Wait returns, so an interruption thrown there leaves nothing to give back.
    held = true;
}

bool CCountingSemaphoreGrant::TryObtain()
{
    if (!held && semaphore->TryWait()) held = true;
    return held;
}

void CCountingSemaphoreGrant::GiveBack()
{
    if (!held) return;
    semaphore->Post();
    held = false;
}

void CCountingSemaphoreGrant::TransferTo(CCountingSemaphoreGrant& destination)
{
    destination.GiveBack();
    destination.semaphore = semaphore;
    destination.held = held;
    // The unit now belongs to destination; this grant has no semaphore, so it must not Obtain
    // until another transfer supplies one.
    semaphore = nullptr;
    held = false;
}

void CThreadStopFlag::Raise()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Set under the mutex so that a sleeper cannot miss the notification between testing flag
        // and starting to wait.
        flag = true;
    }
    condition.notify_all();
}

bool CThreadStopFlag::SleepForMilliseconds(int64_t ms)
{
    std::unique_lock<std::mutex> guard(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        if (flag) return false;
        condition.wait_until(guard, deadline);
        // A spurious wake-up loops with the same deadline, so the total sleep does not grow.
        if (std::chrono::steady_clock::now() >= deadline) return !flag;
    }
}
