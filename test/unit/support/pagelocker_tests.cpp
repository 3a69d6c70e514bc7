/*
 * Tests the manager that pins memory by page and counts how many ranges use each page, so that a
 * page is released only with its last range. FakeLocker replaces the system calls and records what
 * the manager asks for, which allows invented addresses and a simulated refusal. The final test
 * uses the real shared manager through LockObject and UnlockObject.
 */
#include "support/pagelocker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Records every call instead of pinning; the manager never touches the addresses it counts, so
// the tests can use made-up ones.
class FakeLocker final : public CPageLocker
{
public:
    // The defaults model an ordinary system; tests pass another page size or a failing result to
    // reach the error paths.
    explicit FakeLocker(size_t page_size_in = 4096, bool succeed_in = true)
        : page_size(page_size_in), succeed(succeed_in)
    {
    }
    bool Lock(const void* addr, size_t len) override
    {
        locks.emplace_back(reinterpret_cast<uintptr_t>(addr), len);
        return succeed;
    }
    bool Unlock(const void* addr, size_t len) override
    {
        unlocks.emplace_back(reinterpret_cast<uintptr_t>(addr), len);
        return succeed;
    }
    size_t GetPageSize() const override { return page_size; }

    size_t page_size;
    bool succeed;
    std::vector<std::pair<uintptr_t, size_t>> locks, unlocks;
};

// Makes a pointer from a bare number. It is only counted, so it must not be dereferenced.
const void* At(uintptr_t addr)
{
    return reinterpret_cast<const void*>(addr);
}

TEST(LockedPageManagerTest, CountsPagesSharedBySeveralRanges)
{
    FakeLocker locker;
    CLockedPageManager manager(locker);
    EXPECT_EQ(manager.GetPageSize(), 4096u);

    manager.LockRange(At(0x10000), 0); // size 0 touches no page
    EXPECT_EQ(manager.GetLockedPageCount(), 0u);

    manager.LockRange(At(0x10010), 32);
    manager.LockRange(At(0x10100), 32);
    ASSERT_EQ(locker.locks.size(), 1u); // the second object shares the page
    // The locker is given the start and the full size of the page, not the caller's 32 bytes at
    // 0x10010.
    EXPECT_EQ(locker.locks[0], std::make_pair(uintptr_t{0x10000}, size_t{4096}));
    EXPECT_EQ(manager.GetPageCount(At(0x10abc)), 2);

    // The count falls from 2 to 1, so the page must stay pinned for the other object; only the
    // second unlock releases it.
    manager.UnlockRange(At(0x10010), 32);
    EXPECT_TRUE(locker.unlocks.empty());
    EXPECT_EQ(manager.GetPageCount(At(0x10000)), 1);
    manager.UnlockRange(At(0x10100), 32);
    ASSERT_EQ(locker.unlocks.size(), 1u);
    EXPECT_EQ(locker.unlocks[0], std::make_pair(uintptr_t{0x10000}, size_t{4096}));
    EXPECT_EQ(manager.GetLockedPageCount(), 0u);
    manager.UnlockRange(At(0x10000), 0);
}

TEST(LockedPageManagerTest, RangeBoundaries)
{
    FakeLocker locker;
    CLockedPageManager manager(locker);

    // The range ends at 0x2100f, so it counts on two pages, and both are released by one unlock.
    manager.LockRange(At(0x20ff0), 32); // straddles 0x21000
    EXPECT_EQ(manager.GetLockedPageCount(), 2u);
    EXPECT_EQ(manager.GetPageCount(At(0x20000)), 1);
    EXPECT_EQ(manager.GetPageCount(At(0x21000)), 1);
    manager.UnlockRange(At(0x20ff0), 32);
    EXPECT_EQ(locker.unlocks.size(), 2u);

    // The last byte is 0x30fff. Using the end address 0x31000 in its place would wrongly count a
    // second page.
    manager.LockRange(At(0x30fe0), 32); // ends on the last byte of its page
    EXPECT_EQ(manager.GetLockedPageCount(), 1u);
    EXPECT_EQ(manager.GetPageCount(At(0x31000)), 0);
    manager.UnlockRange(At(0x30fe0), 32);

    // The one extra byte lies at 0x43000 and brings in a fourth page.
    manager.LockRange(At(0x40000), 3 * 4096 + 1);
    EXPECT_EQ(manager.GetLockedPageCount(), 4u);
    manager.UnlockRange(At(0x40000), 3 * 4096 + 1);
    EXPECT_EQ(manager.GetLockedPageCount(), 0u);
}

TEST(LockedPageManagerTest, RefusedPinIsCountedAllTheSame)
{
    FakeLocker locker(4096, /*succeed=*/false);
    CLockedPageManager manager(locker);
    manager.LockRange(At(0x50000), 10);
    EXPECT_EQ(manager.GetPageCount(At(0x50000)), 1);
    // The page is already counted, so the refused pin isn't tried again, and the later unlocks
    // stay balanced with the locks.
    manager.LockRange(At(0x50010), 10);
    EXPECT_EQ(locker.locks.size(), 1u);
    manager.UnlockRange(At(0x50000), 10);
    manager.UnlockRange(At(0x50010), 10);
    EXPECT_EQ(locker.unlocks.size(), 1u);
    EXPECT_EQ(manager.GetLockedPageCount(), 0u);
}

TEST(LockedPageManagerDeathTest, ProgrammingErrorsStopTheProcess)
{
    // The statement runs in a child process, so the abort doesn't end the test run. 3000 is not a
    // power of two: 3000 & 2999 is non-zero, which trips the assertion named in the pattern.
    EXPECT_DEATH(
        {
            FakeLocker odd(3000);
            CLockedPageManager manager(odd);
        },
        "!\\(page_size & \\(page_size - 1\\)\\)");
    // Unlocking a page that was never locked finds no count to lower, and that stops the process
    // too.
    EXPECT_DEATH(
        {
            FakeLocker locker;
            CLockedPageManager manager(locker);
            manager.UnlockRange(At(0x60000), 8);
        },
        "it != histogram.end\\(\\)");
}

TEST(LockObjectTest, PinsThenWipesAndReleases)
{
    CLockedPageManager& manager = CLockedPageManager::Instance();
    EXPECT_EQ(manager.GetPageSize() & (manager.GetPageSize() - 1), 0u);
    // The alignment keeps the 32 bytes within one page, so a single count describes the whole
    // object.
    alignas(64) unsigned char secret[32];
    for (unsigned char& b : secret) b = 0x5a;
    // The shared manager may already count this stack page, so the checks are relative to this
    // value.
    const int before = manager.GetPageCount(secret);
    LockObject(secret);
    EXPECT_EQ(manager.GetPageCount(secret), before + 1);
    UnlockObject(secret);
    EXPECT_EQ(manager.GetPageCount(secret), before);
    // UnlockObject has zeroed the array as well as unpinning it, so callers must be done with the
    // contents before they call it.
    for (unsigned char b : secret) EXPECT_EQ(b, 0);
}

} // namespace
