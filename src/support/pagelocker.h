// Pinning of memory pages that hold secrets, so that they are never written to swap.
//
// CLockedPageManager counts, per page, the live pinned ranges that touch it: a page is pinned by
// the first range that touches it and released by the last. The system call sits behind the
// CPageLocker interface, so that tests can count calls with a fake locker.
#ifndef ZORVANE_SUPPORT_PAGELOCKER_H
#define ZORVANE_SUPPORT_PAGELOCKER_H

#include "support/cleanse.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

// The operating system's page pinning. Implementations hold no state the manager relies on.
class CPageLocker
{
public:
    virtual ~CPageLocker() = default;
    // Pins / releases the whole pages of [addr, addr + len); true when the system reports success.
    virtual bool Lock(const void* addr, size_t len) = 0;
    virtual bool Unlock(const void* addr, size_t len) = 0;
    // The system page size in bytes.
    virtual size_t GetPageSize() const = 0;
};

// The Linux locker: mlock / munlock and sysconf(_SC_PAGESIZE).
class CSystemPageLocker final : public CPageLocker
{
public:
    bool Lock(const void* addr, size_t len) override;
    bool Unlock(const void* addr, size_t len) override;
    size_t GetPageSize() const override;
};

class CLockedPageManager
{
public:
    // Reads the page size from the locker once; the locker must outlive the manager. A page size
    // that is not a power of two stops the process (assertion "!(page_size & (page_size - 1))").
    explicit CLockedPageManager(CPageLocker& locker);
    CLockedPageManager(const CLockedPageManager&) = delete;
    CLockedPageManager& operator=(const CLockedPageManager&) = delete;

    // Counts every page touched by [p, p + size) and pins those not yet counted. A page the system
    // refuses to pin is counted all the same: the failure is neither logged nor returned.
    // Size 0 touches no page.
    void LockRange(const void* p, size_t size);

    // Lowers the count of every page touched by [p, p + size), releasing a page when its count
    // reaches 0. A page that was never counted is a programming error and stops the process
    // (assertion "it != histogram.end()").
    void UnlockRange(const void* p, size_t size);

    // The number of pages currently counted, and the count of the page holding addr (0 if none).
    size_t GetLockedPageCount();
    int GetPageCount(const void* addr);

    size_t GetPageSize() const { return page_size; }

    // The process-wide manager over the system locker, created on first use (thread-safe). It lives
    // until the process ends, so pages still counted at exit stay pinned until then.
    static CLockedPageManager& Instance();

private:
    CPageLocker& locker;
    std::mutex mutex; // guards histogram; no other lock is taken while it is held
    const uint64_t page_size;
    const uint64_t page_base_mask;
    std::map<uint64_t, int32_t> histogram; // page base -> live ranges touching it; never 0
};

// Pins the bytes of a fixed-size object in the process-wide manager for the object's lifetime.
template <typename T>
void LockObject(const T& t)
{
    CLockedPageManager::Instance().LockRange(&t, sizeof(T));
}

// Wipes the object's bytes while they are still pinned, then releases them. Pairs with LockObject.
template <typename T>
void UnlockObject(T& t)
{
    CleanseMemory(&t, sizeof(T));
    CLockedPageManager::Instance().UnlockRange(&t, sizeof(T));
}

#endif // ZORVANE_SUPPORT_PAGELOCKER_H
