#include "support/pagelocker.h"

#include <cassert>
#include <sys/mman.h>
#include <unistd.h>

bool CSystemPageLocker::Lock(const void* addr, size_t len)
{
    return mlock(addr, len) == 0;
}

bool CSystemPageLocker::Unlock(const void* addr, size_t len)
{
    return munlock(addr, len) == 0;
}

size_t CSystemPageLocker::GetPageSize() const
{
    const long size = sysconf(_SC_PAGESIZE);
    // POSIX allows sysconf to fail; 4096 is the page size of every platform we build for.
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

namespace {
uint64_t CheckedPageSize(CPageLocker& locker)
{
    const uint64_t page_size = locker.GetPageSize();
    assert(!(page_size & (page_size - 1)));
    return page_size;
}
} // namespace

CLockedPageManager::CLockedPageManager(CPageLocker& locker_in)
    : locker(locker_in), page_size(CheckedPageSize(locker_in)), page_base_mask(~(page_size - 1))
{
}

void CLockedPageManager::LockRange(const void* p, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (size == 0) return;
    const uint64_t base = reinterpret_cast<uintptr_t>(p);
    const uint64_t start_page = base & page_base_mask;
    const uint64_t end_page = (base + size - 1) & page_base_mask;
    for (uint64_t page = start_page; page <= end_page; page += page_size) {
        auto it = histogram.find(page);
        if (it == histogram.end()) {
            // The result is ignored on purpose: an unpinned secret is still wiped on release.
            locker.Lock(reinterpret_cast<const void*>(page), page_size);
            histogram.emplace(page, 1);
        } else {
            it->second += 1;
        }
        if (page == end_page) break; // the last page of the address space has no successor
    }
}

void CLockedPageManager::UnlockRange(const void* p, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (size == 0) return;
    const uint64_t base = reinterpret_cast<uintptr_t>(p);
    const uint64_t start_page = base & page_base_mask;
    const uint64_t end_page = (base + size - 1) & page_base_mask;
    for (uint64_t page = start_page; page <= end_page; page += page_size) {
        auto it = histogram.find(page);
        assert(it != histogram.end());
        it->second -= 1;
        if (it->second == 0) {
            locker.Unlock(reinterpret_cast<const void*>(page), page_size);
            histogram.erase(it);
        }
        if (page == end_page) break;
    }
}

size_t CLockedPageManager::GetLockedPageCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return histogram.size();
}

int CLockedPageManager::GetPageCount(const void* addr)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = histogram.find(reinterpret_cast<uintptr_t>(addr) & page_base_mask);
    return it == histogram.end() ? 0 : it->second;
}

CLockedPageManager& CLockedPageManager::Instance()
{
    // Built exactly once even under concurrent first use, and never destroyed: containers with a
    // secure allocator that are static objects themselves may give their blocks back after this
    // function's statics would have been torn down. Counted pages stay pinned until the process ends.
    static CLockedPageManager* const instance = new CLockedPageManager(*new CSystemPageLocker);
    return *instance;
}
