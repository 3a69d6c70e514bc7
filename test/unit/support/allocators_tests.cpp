/*
 * Checks that memory is zeroed before it goes back to the system, first for CleanseMemory alone
 * and then for the two allocators built for sensitive data. Watch captures a block's bytes at the
 * moment of its release, so the tests never read freed memory. For SecureAllocator,
 * RecordingLocker stands in for the system's page pinning and logs the calls, which lets a test
 * check their order as well as the wipe.
 */
#include "support/allocators.h"
#include "support/cleanse.h"
#include "support/free_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using freewatch::Watch;

// True for an empty vector too, so callers first check that something was captured.
bool AllZero(const std::vector<unsigned char>& bytes)
{
    for (unsigned char b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

TEST(CleanseTest, ZeroesTheRange)
{
    unsigned char buf[16];
    std::memset(buf, 0xee, sizeof(buf));
    CleanseMemory(buf + 4, 8);
    // Bytes 4 to 11 must be zero and both edges untouched, which catches a wipe that is too short
    // as well as one that runs over.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], (i >= 4 && i < 12) ? 0 : 0xee) << i;
    CleanseMemory(nullptr, 0);
}

TEST(ZeroAfterFreeAllocatorTest, WholeCapacityIsWipedBeforeFree)
{
    // Declared outside the block because the copy arrives only when v is destroyed at the closing
    // brace.
    std::vector<unsigned char> seen;
    {
        std::vector<unsigned char, ZeroAfterFreeAllocator<unsigned char>> v(100, 0xcc);
        v.resize(10); // the wipe covers the capacity, not only the size
        Watch(v.data(), 100, seen);
    }
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_TRUE(AllZero(seen));
}

// A page source for SecureAllocator whose locker records what it is asked, with 16-byte "pages"
// so that every block of a test has pages of its own. At each release it checks that the page is
// already wiped (the wipe comes before the release).
struct RecordingLocker final : CPageLocker {
    bool Lock(const void* addr, size_t) override
    {
        // The last field matters only for releases; here it is just filled in.
        events.push_back({'L', reinterpret_cast<uintptr_t>(addr), true});
        return true;
    }
    bool Unlock(const void* addr, size_t len) override
    {
        // Reading the page is valid only while the block is still allocated, so the release must
        // come before the free.
        const auto* bytes = static_cast<const unsigned char*>(addr);
        bool wiped = true;
        for (size_t i = 0; i < len; ++i) wiped &= bytes[i] == 0;
        events.push_back({'U', reinterpret_cast<uintptr_t>(addr), wiped});
        return true;
    }
    size_t GetPageSize() const override { return 16; }

    struct Event {
        char kind;
        uintptr_t page;
        bool wiped;
    };
    std::vector<Event> events;
};

// Gives the allocator under test a page manager of its own, apart from the process-wide one. Get()
// calls Locker() while it builds the manager, so the locker is constructed first and destroyed
// last.
struct RecordingPages {
    static RecordingLocker& Locker()
    {
        static RecordingLocker locker;
        return locker;
    }
    static CLockedPageManager& Get()
    {
        static CLockedPageManager manager(Locker());
        return manager;
    }
};

TEST(SecureAllocatorTest, GrowthPinsTheNewBlockBeforeWipingTheOld)
{
    RecordingLocker& locker = RecordingPages::Locker();
    // The locker is static and keeps its events between uses; the indexes below count from an
    // empty list.
    locker.events.clear();
    {
        std::vector<unsigned char, SecureAllocator<unsigned char, RecordingPages>> v;
        v.reserve(16);
        const uintptr_t old_block = reinterpret_cast<uintptr_t>(v.data());
        ASSERT_EQ(old_block % 16, 0u) << "the test needs blocks aligned to its fake pages";
        // Non-zero contents, without which the wiped flag would prove nothing. The second assign
        // does the same for the new block.
        v.assign(16, 0x77);
        EXPECT_EQ(RecordingPages::Get().GetLockedPageCount(), 1u);

        v.reserve(32);
        const uintptr_t new_block = reinterpret_cast<uintptr_t>(v.data());
        ASSERT_EQ(locker.events.size(), 4u);
        EXPECT_EQ(locker.events[0].kind, 'L');
        EXPECT_EQ(locker.events[0].page, old_block);
        // The two pages of the new block are pinned before the old one is wiped and released.
        EXPECT_EQ(locker.events[1].kind, 'L');
        EXPECT_EQ(locker.events[1].page, new_block);
        EXPECT_EQ(locker.events[2].kind, 'L');
        EXPECT_EQ(locker.events[2].page, new_block + 16);
        EXPECT_EQ(locker.events[3].kind, 'U');
        EXPECT_EQ(locker.events[3].page, old_block);
        EXPECT_TRUE(locker.events[3].wiped);
        EXPECT_EQ(RecordingPages::Get().GetLockedPageCount(), 2u);
        v.assign(32, 0x66);
    }
    ASSERT_EQ(locker.events.size(), 6u);
    EXPECT_EQ(locker.events[4].kind, 'U');
    EXPECT_TRUE(locker.events[4].wiped);
    EXPECT_EQ(locker.events[5].kind, 'U');
    EXPECT_TRUE(locker.events[5].wiped);
    EXPECT_EQ(RecordingPages::Get().GetLockedPageCount(), 0u);
}

TEST(SecureAllocatorTest, SecureStringIsPinnedWhileItLivesAndWipedWhenFreed)
{
    CLockedPageManager& manager = CLockedPageManager::Instance();
    std::vector<unsigned char> seen;
    const void* block = nullptr;
    int pinned_before = 0;
    {
        SecureString pass(100, 'p'); // longer than the in-object buffer: a real block
        block = pass.data();
        // Other objects may have pinned the same page through the shared manager, so the test
        // compares counts and doesn't expect zero at the end.
        pinned_before = manager.GetPageCount(block);
        EXPECT_GE(pinned_before, 1);
        pass.resize(5);
        // The string's block holds one character more than its capacity, for the terminator.
        // Shrinking to 5 keeps the block, so the old characters beyond the new size must be wiped
        // too.
        Watch(pass.data(), pass.capacity() + 1, seen);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(AllZero(seen));
    EXPECT_EQ(manager.GetPageCount(block), pinned_before - 1);
}

} // namespace
