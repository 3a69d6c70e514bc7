// A lock held by another thread for the lifetime of the object, for the tests of the paths that
// only try a lock and give up when it is busy.
#ifndef ZORVANE_TEST_UNIT_CLOAKPAY_LOCK_HELD_ELSEWHERE_H
#define ZORVANE_TEST_UNIT_CLOAKPAY_LOCK_HELD_ELSEWHERE_H

#include "util/sync.h"

#include <atomic>
#include <thread>

class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere(CCriticalSection& cs)
        : holder([this, &cs] {
              LOCK(cs);
              fHeld = true;
              while (!fRelease) std::this_thread::yield();
          })
    {
        while (!fHeld) std::this_thread::yield();
    }
    ~LockHeldElsewhere()
    {
        fRelease = true;
        holder.join();
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

private:
    std::atomic<bool> fHeld{false};
    std::atomic<bool> fRelease{false};
    std::thread holder;
};

#endif // ZORVANE_TEST_UNIT_CLOAKPAY_LOCK_HELD_ELSEWHERE_H
